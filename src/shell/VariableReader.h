#pragma once
// Gives a scene a StringVariable's value as it is now, not as it was when the scene was
// built.

#include "engine/Component.h"
#include "shell/StringVariable.h"

#include <string>

namespace qm {

class VariableReader : public Component {
 public:
  StringVariable* variable = nullptr;

  // Empty when no variable is set.
  std::string value() const { return variable ? variable->Value() : std::string(); }
};

}  // namespace qm
