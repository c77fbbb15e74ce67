/*
 * Copies text byte by byte: what standsInUri accepts passes as it is, and other bytes become a
 * percent sign and two hex digits.
 */
#include "platform/UriEscape.h"

#include <cctype>

namespace qm {
namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool standsInUri(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Refused before isalnum, whose answer for these bytes depends on the locale.
  if (u >= 0x80) return false;
  if (std::isalnum(u)) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}

}  // namespace

std::string escapeUriString(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must lie inside the text: "%41" passes whole, but "100%" becomes "100%25".
    const bool escape = c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2]);
    if (standsInUri(c) || escape) {
      out += c;
      continue;
    }
    const auto u = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[u >> 4];
    out += kHex[u & 0xF];
  }
  return out;
}

}  // namespace qm
