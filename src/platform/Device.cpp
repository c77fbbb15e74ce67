/*
 * Checks and names that need no device: a platform's name, the reason a URL may not be opened, and
 * the orientation that fits a screen size. Nothing is stored between calls. The URL check stops at
 * the first rule broken and returns its text; an empty result means every rule held.
 */
#include "platform/Device.h"

#include <cctype>

namespace qm {
namespace {

bool validScheme(const std::string& s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Cuts long URLs to 77 bytes plus "...", so at most 80 reach the message.
std::string shown(const std::string& url) { return url.size() <= 80 ? url : url.substr(0, 77) + "..."; }

}  // namespace

const char* platformKindName(PlatformKind kind) {
  switch (kind) {
    case PlatformKind::Android: return "Android";
    case PlatformKind::IOS: return "iOS";
    case PlatformKind::WindowsEditor: return "WindowsEditor";
    case PlatformKind::MacEditor: return "MacEditor";
    case PlatformKind::Linux: return "Linux";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "Unknown";
}

std::string urlRefusal(const std::string& url) {
  if (url.empty()) return "Refused to open an empty URL";
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return "Refused to open a URL containing control characters";
  }
  const auto colon = url.find(':');
  const std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
  // A valid scheme starts with a letter, so the URL can never pass for an option of a
  // launcher either.
  if (!validScheme(scheme)) return "Refused to open a URL without a scheme: '" + shown(url) + "'";
  const std::string s = lowered(scheme);
  if (s != "http" && s != "https" && s != "mailto") return "Refused to open a URL with scheme '" + scheme + "'";
  if (colon + 1 == url.size()) return "Refused to open a URL with nothing after '" + scheme + ":'";
  return {};
}

ScreenOrientation orientationOfScreen(ScreenSize size) {
  if (size.width <= 0 || size.height <= 0) return ScreenOrientation::Unknown;
  // A square screen counts as landscape: 500 by 500 gives LandscapeLeft.
  return size.height > size.width ? ScreenOrientation::Portrait : ScreenOrientation::LandscapeLeft;
}

}  // namespace qm
