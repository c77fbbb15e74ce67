/*
 * Decides whether a URL may be requested and words the failures of a transfer. refusalOfUrl picks
 * by scheme and sends http and https URLs through whyUnparseable, whose reason it joins to the URL
 * as shownUrl prints it; in both, an empty string means accepted. The remaining functions only
 * format their arguments, and nothing here keeps state.
 */
#include "services/net/HttpRules.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace qm {

namespace {

// url as a message shows it: line breaks and other control bytes spelled out.
std::string shownUrl(std::string_view url) {
  std::string shown = "\"";
  for (const char c : url) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control bytes; the
    // cast lets UTF-8 through unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') shown += "\\n";
    else if (c == '\r') shown += "\\r";
    else if (c == '\t') shown += "\\t";
    else if (u < 0x20 || u == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      shown += hex;
    } else {
      shown += c;
    }
  }
  return shown + "\"";
}

// Why an http or https URL cannot be asked for as it stands; empty when it can. A space
// or a line break is what a careless cell brings; a browser would quietly escape it and a
// desktop client refuse it, and the two must agree.
std::string whyUnparseable(std::string_view url) {
  for (const char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ' ') return "it holds a space (write it as %20)";
    if (c == '\n' || c == '\r') return "it holds a line break";
    if (u < 0x20 || u == 0x7f) return "it holds a control character";
  }
  const std::size_t colon = url.find(':');
  if (url.substr(colon + 1, 2) != "//") return "no \"//\" after the scheme";
  const std::size_t start = colon + 3;
  std::string_view authority = url.substr(start, url.find_first_of("/?#", start) - start);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view port;
  // Brackets come first because an IPv6 address has colons of its own: "[::1]:8080" gives close 4
  // and port "8080".
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return "the host's '[' has no ']'";
    if (close == 1 || authority.substr(1, close - 1).find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
      return "no IPv6 address between '[' and ']'";
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return "text after the host's ']'";
    if (!after.empty()) port = after.substr(1);
  } else {
    const std::size_t portColon = authority.find(':');
    const std::string_view host = authority.substr(0, portColon);
    if (host.empty()) return "no host";
    if (host.find_first_of("[]\"<>\\^`{|}") != std::string_view::npos) return "the host holds a character no host has";
    if (portColon != std::string_view::npos) port = authority.substr(portColon + 1);
  }
  if (!port.empty()) {
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stol(std::string(port)) > 65535 || std::stol(std::string(port)) == 0)
      return "the port is not a number from 1 to 65535";
  }
  return {};
}

}  // namespace

std::string refusalOfUrl(std::string_view url, bool allowFileUrl) {
  const std::string scheme = urlScheme(url);
  if (scheme == "http" || scheme == "https") {
    const std::string why = whyUnparseable(url);
    return why.empty() ? std::string() : "Refused malformed URL " + shownUrl(url) + ": " + why;
  }
  // A file URL is judged by its scheme alone; whyUnparseable never sees it.
  if (scheme == "file" && allowFileUrl) return {};
  if (scheme.empty()) return "Refused URL without a scheme: \"" + std::string(url) + "\"";
  return "Refused URL scheme \"" + scheme + "\": " +
         (allowFileUrl ? "only http, https and file are allowed" : "only http and https are allowed");
}

std::string secondsText(double seconds) {
  // %g drops trailing zeros, so 30.0 reads "30 s".
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

std::string cannotConnectText(const std::string& destination) { return "Cannot connect to destination host " + destination; }

// A negative length drops the total: 10 and 50 give "10 of 50 bytes", 10 and -1 just "10 bytes".
std::string connectionLostText(std::uint64_t received, std::int64_t length, const std::string& detail) {
  return "Connection lost after " + std::to_string(received) + (length >= 0 ? " of " + std::to_string(length) : "") +
         " bytes: " + detail;
}

std::string stalledText(double stallTimeout) { return "Request timed out: no data for " + secondsText(stallTimeout); }

// DiskPackageCache recognises this failure by its opening words, "Response too large", so the two
// must change together.
std::string tooLargeText(std::uint64_t maxBytes) {
  return "Response too large: more than " + std::to_string(maxBytes) + " bytes";
}

// bytes is the count over the whole window, not a rate; only minimumRate is per second, rounded to
// a whole number.
std::string tooSlowText(std::uint64_t bytes, double window, double minimumRate) {
  return "Transfer too slow: " + std::to_string(bytes) + " bytes in the last " + secondsText(window) + ", less than " +
         std::to_string(std::llround(minimumRate)) + " bytes a second";
}

}  // namespace qm
