/*
 * Converts floating-point numbers to and from text, through the standard functions where they
 * exist and otherwise through the C library. In the fallback, a read measures the acceptable
 * prefix with numberLength and parse converts just that prefix, while a write goes through
 * shortest, which raises the precision until the text reads back equal. The float and double
 * overloads there differ only in the C function and digit limit they pass on.
 */
#include "engine/CharConv.h"

// QM_CHARCONV_FROM_C_LIBRARY builds the C library's conversions where the standard ones
// exist too, so the same tests cover both.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L && !defined(QM_CHARCONV_FROM_C_LIBRARY)
#define QM_CHARCONV_STANDARD 1
#endif

#ifndef QM_CHARCONV_STANDARD
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#endif

namespace qm {

#ifdef QM_CHARCONV_STANDARD

std::from_chars_result fromChars(const char* first, const char* last, float& value, std::chars_format format) {
  return std::from_chars(first, last, value, format);
}
std::from_chars_result fromChars(const char* first, const char* last, double& value, std::chars_format format) {
  return std::from_chars(first, last, value, format);
}
std::to_chars_result toChars(char* first, char* last, float value) { return std::to_chars(first, last, value); }
std::to_chars_result toChars(char* first, char* last, double value) { return std::to_chars(first, last, value); }

#else

namespace {

// The length of the longest prefix of [first, last) that std::from_chars would read as a
// number in this format, or 0 when there is none.
std::size_t numberLength(const char* first, const char* last, std::chars_format format) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  const auto word = [&](const char* w) {
    const std::size_t n = std::strlen(w);
    if (static_cast<std::size_t>(last - p) < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if ((p[i] | 0x20) != w[i]) return false;
    return true;
  };
  // The longer word comes first, because inf also matches the start of infinity and would leave
  // the rest unread.
  if (word("infinity")) return p + 8 - first;
  if (word("inf")) return p + 3 - first;
  if (word("nan")) return p + 3 - first;
  std::size_t digits = 0;
  while (p != last && *p >= '0' && *p <= '9') ++p, ++digits;
  if (p != last && *p == '.') {
    ++p;
    while (p != last && *p >= '0' && *p <= '9') ++p, ++digits;
  }
  // A lone sign or point is no number, while "5." and ".5" each have a digit and pass.
  if (digits == 0) return 0;
  if (format != std::chars_format::fixed && p != last && (*p == 'e' || *p == 'E')) {
    const char* e = p + 1;
    if (e != last && (*e == '+' || *e == '-')) ++e;
    const char* d = e;
    while (e != last && *e >= '0' && *e <= '9') ++e;
    // An exponent counts only if it has a digit: "2e+3" has length 4, but for "2e+" p stays behind
    // the 2 and the length is 1.
    if (e != d) p = e;
  }
  return p - first;
}

template <typename T, typename Parse>
std::from_chars_result parse(const char* first, const char* last, T& value, std::chars_format format, Parse strto) {
  const std::size_t n = numberLength(first, last, format);
  if (n == 0) return {first, std::errc::invalid_argument};
  // The copy adds the terminating null the C functions need and ends at the measured length, so
  // "0x10" reads as 0 and not as hex.
  const std::string text(first, n);
  // The C functions set errno on a range error but do not clear it on success, so an older ERANGE
  // would look like a failure of this call.
  errno = 0;
  const T v = strto(text.c_str());
  // On failure value keeps what it held, though the returned pointer is already past the number.
  if (errno == ERANGE) return {first + n, std::errc::result_out_of_range};
  value = v;
  return {first + n, std::errc()};
}

template <typename T>
std::to_chars_result shortest(char* first, char* last, T value, int maxDigits) {
  char text[64];
  int n = 0;
  // 0.1f stops after one digit; 9 digits for float and 17 for double suffice for every finite
  // value. NaN never compares equal, so it runs through all rounds and keeps the last text.
  for (int digits = 1; digits <= maxDigits; ++digits) {
    n = std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (static_cast<T>(std::strtod(text, nullptr)) == value) break;
  }
  // Checked before the copy, so a buffer that is too short is left unwritten. The terminating null
  // is not copied.
  if (n < 0 || n > last - first) return {last, std::errc::value_too_large};
  std::memcpy(first, text, static_cast<std::size_t>(n));
  return {first + n, std::errc()};
}

}  // namespace

std::from_chars_result fromChars(const char* first, const char* last, float& value, std::chars_format format) {
  return parse(first, last, value, format, [](const char* s) { return std::strtof(s, nullptr); });
}
std::from_chars_result fromChars(const char* first, const char* last, double& value, std::chars_format format) {
  return parse(first, last, value, format, [](const char* s) { return std::strtod(s, nullptr); });
}
std::to_chars_result toChars(char* first, char* last, float value) { return shortest(first, last, value, 9); }
std::to_chars_result toChars(char* first, char* last, double value) { return shortest(first, last, value, 17); }

#endif

}  // namespace qm
