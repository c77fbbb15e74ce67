#include "shell/CheckPassword.h"

#include "engine/SceneObject.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "shell/AdminPassword.h"

#include <string>

namespace qm {

namespace {

// Overwrites the characters the field keeps before emptying it, so that the password does
// not stay behind in its memory. The field offers no way to do this itself; its text is
// not const, only the view of it.
void wipe(InputField& field) {
  wipePassword(const_cast<std::string&>(field.text()));
  field.setText("");
}

}  // namespace

void CheckPassword::start() {
  if (std::string problem = adminPasswordHashProblem(password); !problem.empty())
    platformOf(*this).log.write("CheckPassword: " + problem + "; every password will be refused");
}

void CheckPassword::say(const char* message) {
  if (InformationalMessage) InformationalMessage->text = message;
}

void CheckPassword::Password() {
  if (!InputPassword) return;
  // 1.
  const std::string& typed = InputPassword->text();
  // 2.
  if (typed.empty()) {
    say("<color=orange>Password field is empty.</color>");
    return;
  }
  const bool right = adminPasswordMatches(password, typed);
  wipe(*InputPassword);
  // 3.
  if (right) {
    say("<color=green>You have logged in as Admin!</color>");
    if (UploadMenuOption) UploadMenuOption->setActive(true);
    if (AdminLoginMenuOption) AdminLoginMenuOption->setActive(false);
    startRoutine(TurnOffPasswordPanel());
    return;
  }
  // 4.
  say("<color=red>Wrong password. Try again.</color>");
}

Routine CheckPassword::TurnOffPasswordPanel() {
  co_await waitSeconds(1.5);
  if (PasswordPanel) PasswordPanel->setActive(false);
}

}  // namespace qm
