#pragma once
// The URL rules every HTTP client of ours keeps, and the words of its failures, so that
// the desktop's client and the browser's refuse the same and say it the same way.

#include "platform/FileUrl.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// Why url is refused before anything is asked (http and https only, and file for a request
// that allows it; an http or https URL that does not parse, with a space, a line break or
// a broken host or port); empty when it may be fetched.
std::string refusalOfUrl(std::string_view url, bool allowFileUrl);

// "2.5 s"
std::string secondsText(double seconds);

// "Cannot connect to destination host host:port"; the caller may add why.
std::string cannotConnectText(const std::string& destination);
// A body that broke off after received bytes, of length when known (not negative), and why.
std::string connectionLostText(std::uint64_t received, std::int64_t length, const std::string& detail);
// No byte came for stallTimeout seconds once connected.
std::string stalledText(double stallTimeout);
std::string tooLargeText(std::uint64_t maxBytes);
std::string tooSlowText(std::uint64_t bytes, double window, double minimumRate);

}  // namespace qm
