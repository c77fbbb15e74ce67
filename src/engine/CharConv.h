#pragma once
// Locale-independent conversions between floating-point numbers and their text, as
// std::from_chars and std::to_chars do them. Standard libraries that only convert integers
// with those (the libc++ of Debian's emscripten among them) get the same contract here from
// the C library, which reads and writes the "C" locale's numbers on that platform.

#include <charconv>
#include <system_error>
#include <version>

namespace qm {

// Reads a float or double from [first, last): no leading white space, no '+', no hex; with
// std::chars_format::fixed, no exponent either. The result names the first character not
// read and std::errc::invalid_argument or std::errc::result_out_of_range, as std::from_chars.
std::from_chars_result fromChars(const char* first, const char* last, float& value,
                                 std::chars_format format = std::chars_format::general);
std::from_chars_result fromChars(const char* first, const char* last, double& value,
                                 std::chars_format format = std::chars_format::general);

// Writes the shortest text that reads back as the same value.
std::to_chars_result toChars(char* first, char* last, float value);
std::to_chars_result toChars(char* first, char* last, double value);

}  // namespace qm
