#pragma once
// The administrator login: checks the text typed into the password panel against the
// password setting and reports each attempt in the panel's message line. The right password
// swaps the login entry for the upload entry and closes the panel 1.5 seconds later. The
// typed text is never logged, and it is wiped from the field after every attempt that is
// not empty.

#include "engine/Component.h"

#include <string>

namespace qm {

class InputField;
class SceneObject;
class Text;

class CheckPassword : public Component {
 public:
  SceneObject* UploadMenuOption = nullptr;
  SceneObject* AdminLoginMenuOption = nullptr;
  SceneObject* PasswordPanel = nullptr;
  Text* InformationalMessage = nullptr;
  InputField* InputPassword = nullptr;
  // An Argon2id hash string (quillmark hash-password makes one). Empty: every attempt is
  // a wrong password.
  std::string password;

  void Password();
  Routine TurnOffPasswordPanel();

 protected:
  void start() override;

 private:
  void say(const char* message);
};

}  // namespace qm
