#include "platform/FileUrl.h"

#include <cctype>

namespace qm {

std::string urlScheme(std::string_view url) {
  const auto colon = url.find(':');
  // The cast matters: isalpha is undefined for a negative char, which a UTF-8 byte can be.
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
    scheme += static_cast<char>(std::tolower(u));
  }
  return scheme;
}

std::string fileUrl(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                            b == '-' || b == '.' || b == '_' || b == '~' || b == '/';
    if (unreserved) {
      url += c;
    } else {
      url += '%';
      // High four bits first, then the low: a space, 0x20, becomes "%20".
      url += kHex[b >> 4];
      url += kHex[b & 0xF];
    }
  }
  return url;
}

std::string filePathOfUrl(std::string_view url) {
  // The scheme is matched in any case, as every URL's is; "file:" must lead to "//".
  constexpr std::string_view kScheme = "file:";
  // The scheme test runs first, so url holds at least five characters and substr cannot throw.
  if (urlScheme(url) != "file" || url.substr(kScheme.size(), 2) != "//") return {};
  std::string_view rest = url.substr(kScheme.size() + 2);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return {};
  if (const std::string_view host = rest.substr(0, slash); !host.empty() && host != "localhost") return {};
  // The host check has ruled out a '?' or '#' before the slash, so the subtraction cannot wrap;
  // with neither present, the huge count from npos takes everything.
  rest = rest.substr(slash, rest.find_first_of("?#") - slash);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // A malformed or cut-off escape such as "%zz" stays as written. Decoded output is not scanned
    // again: "%2541" gives "%41", not "A".
    if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
      path += static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

}  // namespace qm
