#pragma once
// Puts the link label into its text widget at start.

#include "engine/Component.h"

#include <string>

namespace qm {

class Text;

class SetText : public Component {
 public:
  Text* Link = nullptr;
  std::string LinkText = "Подробности ищи по ★ <u><color=yellow>ссылке</color></u> ★";

 protected:
  void start() override;
};

}  // namespace qm
