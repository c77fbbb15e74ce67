/*
 * Filters and edits the text of an input field, one UTF-8 character at a time. Typing and
 * backspace each form the whole wanted text and hand it to setText, which passes it through
 * accepted() to be rebuilt from the start under the content type and limit; the event follows only
 * when the result differs from text_. Masking counts with the same characterLength, so stars and
 * limit agree on what a character is.
 */
#include "engine/ui/InputField.h"

#include <cstring>

namespace qm {

namespace {

// The length of the UTF-8 character that starts at s[i]; a stray or cut byte counts as one.
std::size_t characterLength(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  // The lead byte's top bits give the length: 0xc3 shifted right by 5 is 6, so 2 bytes.
  const std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 1;
  // The result is at least 1 and never more than what is left, so loops that step by it end and
  // stay inside s.
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 1;
  return n;
}

std::size_t characterCount(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); i += characterLength(s, i)) ++count;
  return count;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether ch may follow sofar in a field of this type.
bool allows(ContentType type, std::string_view sofar, std::string_view ch) {
  if (type == ContentType::Standard || type == ContentType::Password) return true;
  if (ch.size() != 1) return false;  // the other types are ASCII
  const char c = ch[0];
  switch (type) {
    case ContentType::IntegerNumber: return isDigit(c) || (c == '-' && sofar.empty());
    case ContentType::DecimalNumber:
      return isDigit(c) || (c == '-' && sofar.empty()) || (c == '.' && sofar.find('.') == std::string_view::npos);
    case ContentType::Alphanumeric: return isDigit(c) || isLetter(c);
    case ContentType::EmailAddress:
      if (c == '@') return sofar.find('@') == std::string_view::npos;
      return isDigit(c) || isLetter(c) || std::strchr("!#$%&'*+-/=?^_`{|}~.", c) != nullptr;
    case ContentType::Pin: return isDigit(c);
    case ContentType::Standard:
    case ContentType::Password: break;
  }
  return true;
}

}  // namespace

std::string InputField::accepted(std::string_view text) const {
  std::string out;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = characterLength(text, i);
    const std::string_view ch = text.substr(i, n);
    i += n;
    if (characterLimit > 0 && count >= static_cast<std::size_t>(characterLimit)) break;
    // Judged against what was kept, not what was given: in an integer field "a-5" becomes "-5",
    // since out is still empty at the '-'. A refused character does not use up the limit.
    if (!allows(contentType, out, ch)) continue;
    out += ch;
    ++count;
  }
  return out;
}

void InputField::setText(std::string_view text) {
  std::string next = accepted(text);
  if (next == text_) return;
  text_ = std::move(next);
  // text_ is already replaced, so a listener that calls text() sees the new value.
  onValueChanged.invoke(text_);
}

void InputField::type(std::string_view typed) {
  if (!acceptsInput() || typed.empty()) return;
  setText(text_ + std::string(typed));
}

void InputField::backspace() {
  if (!acceptsInput() || text_.empty()) return;
  // Back to the start of the last whole character.
  std::size_t last = 0;
  for (std::size_t i = 0; i < text_.size(); i += characterLength(text_, i)) last = i;
  setText(std::string_view(text_).substr(0, last));
}

void InputField::endEdit() {
  if (!acceptsInput()) return;
  onEndEdit.invoke(text_);
}

std::string InputField::displayText() const {
  if (contentType == ContentType::Password || contentType == ContentType::Pin)
    return std::string(characterCount(text_), '*');
  return text_;
}

}  // namespace qm
