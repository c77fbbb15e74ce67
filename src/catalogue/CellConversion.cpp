#include "catalogue/CellConversion.h"

#include "engine/CharConv.h"

#include <algorithm>
#include <string>

namespace qm {

const NumberCulture& NumberCulture::invariant() {
  static const NumberCulture culture;
  return culture;
}

namespace {

bool isWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSign(char c) { return c == '+' || c == '-'; }

struct NumberSyntax {
  std::string_view decimal;
  std::string_view group;
  bool trailingSign = false;
  bool exponent = false;
};

constexpr NumberSyntax kInvariantCell{".", ",", true, false};

struct Scanned {
  bool negative = false;
  std::string_view exponent;  // its digits with their sign; empty when there is none
};

// Walks s by the number grammar and hands each mantissa digit to digit(c, afterPoint).
// A group separator counts only after a digit and before the decimal point, wherever
// it falls among the digits; a sign may lead or, where allowed, trail, but not both.
template <typename OnDigit>
bool scanNumber(std::string_view s, const NumberSyntax& syntax, Scanned& out, OnDigit&& digit) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && isWhite(s[i])) ++i;
  bool signed_ = false;
  if (i < n && isSign(s[i])) {
    out.negative = s[i] == '-';
    signed_ = true;
    ++i;
  }
  bool digits = false;
  bool point = false;
  while (i < n) {
    const char c = s[i];
    if (isDigit(c)) {
      digits = true;
      if (!digit(c, point)) return false;
      ++i;
    } else if (!point && !syntax.decimal.empty() && s.substr(i).starts_with(syntax.decimal)) {
      point = true;
      i += syntax.decimal.size();
    } else if (digits && !point && !syntax.group.empty() && s.substr(i).starts_with(syntax.group)) {
      i += syntax.group.size();
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (syntax.exponent && i < n && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && isSign(s[j])) ++j;
    std::size_t k = j;
    while (k < n && isDigit(s[k])) ++k;
    // An 'e' without digits is not an exponent; it is left over and fails below.
    if (k > j) {
      out.exponent = s.substr(i + 1, k - i - 1);
      i = k;
    }
  }
  while (i < n && isWhite(s[i])) ++i;
  if (syntax.trailingSign && !signed_ && i < n && isSign(s[i])) {
    out.negative = s[i] == '-';
    ++i;
    while (i < n && isWhite(s[i])) ++i;
  }
  return i == n;
}

// The mantissa and exponent of a scanned number in the form std::from_chars reads, kept
// on the stack for the short cells a table holds.
class CanonicalNumber {
 public:
  explicit CanonicalNumber(std::size_t cellSize) {
    // '0', every digit, '.', 'e': never more than the cell plus three.
    if (cellSize + 3 > sizeof(stack_)) {
      heap_.resize(cellSize + 3);
      buffer_ = heap_.data();
    }
    buffer_[size_++] = '0';
  }

  bool digit(char c, bool afterPoint) {
    if (afterPoint && !point_) {
      buffer_[size_++] = '.';
      point_ = true;
    }
    if (!afterPoint) {
      if (intDigits_ > 0 || c != '0') ++intDigits_;
    } else if (intDigits_ == 0 && !fractionStarted_) {
      if (c == '0')
        ++leadingFractionZeros_;
      else
        fractionStarted_ = true;
    }
    buffer_[size_++] = c;
    return true;
  }

  void exponent(std::string_view e) {
    if (e.empty()) return;
    buffer_[size_++] = 'e';
    for (char c : e) buffer_[size_++] = c;
  }

  // Roughly the power of ten of the value: only its sign is used, to tell a value too
  // large for a float from one too small, and those lie near +39 and -45.
  std::int64_t magnitude(std::string_view exponentText) const {
    bool negative = false;
    if (!exponentText.empty() && isSign(exponentText.front())) {
      negative = exponentText.front() == '-';
      exponentText.remove_prefix(1);
    }
    std::int64_t e = 0;
    for (char c : exponentText) e = std::min<std::int64_t>(e * 10 + (c - '0'), std::int64_t{1} << 40);
    const std::int64_t lead = intDigits_ > 0 ? intDigits_ : -leadingFractionZeros_;
    return lead + (negative ? -e : e);
  }

  const char* begin() const { return buffer_; }
  const char* end() const { return buffer_ + size_; }

 private:
  char stack_[64];
  std::string heap_;
  char* buffer_ = stack_;
  std::size_t size_ = 0;
  bool point_ = false;
  std::int64_t intDigits_ = 0;  // leading zeros not counted
  std::int64_t leadingFractionZeros_ = 0;
  bool fractionStarted_ = false;
};

enum class Parsed { Ok, NotANumber, TooLarge };

Parsed parseFloat(std::string_view cell, const NumberSyntax& syntax, float& value) {
  CanonicalNumber number(cell.size());
  Scanned scanned;
  if (!scanNumber(cell, syntax, scanned, [&](char c, bool afterPoint) { return number.digit(c, afterPoint); }))
    return Parsed::NotANumber;
  number.exponent(scanned.exponent);
  float v = 0;
  // general, even with no exponent: the other formats are the library's slow path.
  const auto [end, ec] = fromChars(number.begin(), number.end(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    if (number.magnitude(scanned.exponent) > 0) return Parsed::TooLarge;
    v = 0;  // too small to tell from zero, as any float conversion rounds it
  } else if (ec != std::errc() || end != number.end()) {
    return Parsed::NotANumber;
  }
  value = scanned.negative ? -v : v;
  return Parsed::Ok;
}

}  // namespace

std::int32_t convertIntegerCell(std::string_view cell) {
  constexpr std::int64_t limit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  Scanned scanned;
  const bool ok = scanNumber(cell, kInvariantCell, scanned, [&](char c, bool afterPoint) {
    if (afterPoint) return c == '0';
    // Past the limit the value is lost anyway; stop before the sum can overflow.
    if (magnitude <= limit) magnitude = magnitude * 10 + (c - '0');
    return true;
  });
  if (!ok) return 0;
  if (scanned.negative) return magnitude <= limit ? static_cast<std::int32_t>(-magnitude) : 0;
  return magnitude < limit ? static_cast<std::int32_t>(magnitude) : 0;
}

Result<float> convertFloatCell(std::string_view cell, const NumberCulture& culture) {
  float value = 0;
  if (cell.find('.') != std::string_view::npos) {
    // The invariant reading never rejects: a cell it cannot read is 0.
    return parseFloat(cell, kInvariantCell, value) == Parsed::Ok ? value : 0.0f;
  }
  const NumberSyntax general{culture.decimalSeparator, culture.groupSeparator, false, true};
  switch (parseFloat(cell, general, value)) {
    case Parsed::Ok: return value;
    case Parsed::TooLarge: return Error{"is beyond the range of a float"};
    case Parsed::NotANumber: break;
  }
  return Error{"is not a number"};
}

std::optional<bool> convertFlagCell(std::string_view cell) {
  while (!cell.empty() && isWhite(cell.front())) cell.remove_prefix(1);
  while (!cell.empty() && isWhite(cell.back())) cell.remove_suffix(1);
  auto is = [&](std::string_view word) {
    if (cell.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if ((cell[i] | 0x20) != word[i]) return false;
    return true;
  };
  if (is("true")) return true;
  if (is("false")) return false;
  return std::nullopt;
}

}  // namespace qm
