#pragma once
// The scheme of a URL, and the file:// URL of a local path. Every byte but the unreserved ones and '/' is
// percent-escaped: a cache name keeps a URL's query and escapes as they were ("clip.mp3?dl=1",
// "a%20b.ogg"), and unescaped, the URL would name another file or none.

#include <string>
#include <string_view>

namespace qm {

// The scheme of url in lowercase; empty when url has none.
std::string urlScheme(std::string_view url);

std::string fileUrl(std::string_view path);

// The local path a file:// URL names, escapes undone: "file:///a%20b" gives "/a b". The
// host must be empty or "localhost"; empty when url names no local file.
std::string filePathOfUrl(std::string_view url);

}  // namespace qm
