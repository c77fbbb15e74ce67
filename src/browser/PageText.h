#pragma once
// A text the page's JavaScript holds, taken into C++: length is its size in UTF-8 bytes,
// and fill(buffer, size) writes it there with its terminating zero (stringToUTF8).

#include <string>

namespace qm {

template <typename Fill>
std::string textFromPage(int length, Fill fill) {
  if (length < 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  fill(text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace qm
