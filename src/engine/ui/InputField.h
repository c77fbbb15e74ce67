#pragma once
// A single line of text the user types into. Characters are counted as characters, not
// bytes, so a limit never cuts a letter of a UTF-8 text in half.

#include "engine/Component.h"
#include "engine/Event.h"

#include <string>
#include <string_view>

namespace qm {

enum class ContentType {
  Standard,       // anything
  IntegerNumber,  // digits, a leading '-'
  DecimalNumber,  // digits, a leading '-', one '.'
  Alphanumeric,   // ASCII letters and digits
  EmailAddress,   // ASCII letters, digits, the address punctuation and one '@'
  Password,       // anything, shown masked
  Pin,            // digits, shown masked
};

class InputField : public Component {
 public:
  int characterLimit = 0;  // 0: no limit
  ContentType contentType = ContentType::Standard;
  bool interactable = true;
  Event<std::string> onValueChanged;  // the text after each change
  Event<std::string> onEndEdit;       // the text when editing ends

  const std::string& text() const { return text_; }
  // Keeps the characters the content type allows, up to the limit; raises onValueChanged
  // when that changes the text.
  void setText(std::string_view text);

  // Keyboard input: appends at the end, or takes off the last character. Ignored unless
  // interactable, active and enabled.
  void type(std::string_view typed);
  void backspace();
  // The user leaves the field (Enter, or focus elsewhere).
  void endEdit();

  // What is shown: a password or pin as one '*' per character.
  std::string displayText() const;

 private:
  std::string accepted(std::string_view text) const;
  bool acceptsInput() const { return interactable && isActiveAndEnabled(); }
  std::string text_;
};

}  // namespace qm
