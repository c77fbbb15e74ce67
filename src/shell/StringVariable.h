#pragma once
// A shared text asset: one scene writes it, others read it, neither knowing the other.

#include <string>
#include <utility>

namespace qm {

class StringVariable {
 public:
  std::string value;

  const std::string& Value() const { return value; }
  void setValue(std::string v) { value = std::move(v); }
};

}  // namespace qm
