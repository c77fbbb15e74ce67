#include "services/net/HttpRules.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace qm {

std::string refusalOfUrl(std::string_view url, bool allowFileUrl) {
  const std::string scheme = urlScheme(url);
  if (scheme == "http" || scheme == "https" || (scheme == "file" && allowFileUrl)) return {};
  if (scheme.empty()) return "Refused URL without a scheme: \"" + std::string(url) + "\"";
  return "Refused URL scheme \"" + scheme + "\": " +
         (allowFileUrl ? "only http, https and file are allowed" : "only http and https are allowed");
}

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

std::string cannotConnectText(const std::string& destination) { return "Cannot connect to destination host " + destination; }

std::string connectionLostText(std::uint64_t received, std::int64_t length, const std::string& detail) {
  return "Connection lost after " + std::to_string(received) + (length >= 0 ? " of " + std::to_string(length) : "") +
         " bytes: " + detail;
}

std::string stalledText(double stallTimeout) { return "Request timed out: no data for " + secondsText(stallTimeout); }

std::string tooLargeText(std::uint64_t maxBytes) {
  return "Response too large: more than " + std::to_string(maxBytes) + " bytes";
}

std::string tooSlowText(std::uint64_t bytes, double window, double minimumRate) {
  return "Transfer too slow: " + std::to_string(bytes) + " bytes in the last " + secondsText(window) + ", less than " +
         std::to_string(std::llround(minimumRate)) + " bytes a second";
}

}  // namespace qm
