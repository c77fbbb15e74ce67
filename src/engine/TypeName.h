#pragma once
// A type's own name, without its namespaces: "AdminMenu" for qm::AdminMenu. Read from the
// compiler's name of the function, so that a type needs no name of its own spelled twice.

#include <string_view>

namespace qm {

template <typename T>
std::string_view typeName() {
  // GCC: "... [with T = qm::AdminMenu; ...]"; Clang: "... [T = qm::AdminMenu]".
  const std::string_view f = __PRETTY_FUNCTION__;
  const std::size_t start = f.find("T = ") + 4;
  const std::string_view full = f.substr(start, f.find_first_of(";]", start) - start);
  // The last "::" before any template arguments ends the namespaces.
  const std::size_t colons = full.substr(0, full.find('<')).rfind("::");
  return colons == std::string_view::npos ? full : full.substr(colons + 2);
}

}  // namespace qm
