#pragma once
// A record's fields as data: each entry names a field and points at it, so the table
// reader, the checks and the JSON of the check command walk one list instead of repeating
// a hundred field names each.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace qm {

// In the order of the alternatives of Field::Member.
enum class FieldKind { Int, Float, Flag, Text };

template <typename Record>
struct Field {
  using Member = std::variant<std::int32_t Record::*, float Record::*, bool Record::*, std::string Record::*>;

  std::string_view name;
  Member member;

  FieldKind kind() const { return static_cast<FieldKind>(member.index()); }

  // Calls visitor with a reference to this field of record (const when record is).
  template <typename R, typename Visitor>
  decltype(auto) visit(R& record, Visitor&& visitor) const {
    return std::visit([&](auto m) -> decltype(auto) { return visitor(record.*m); }, member);
  }
};

template <typename Record>
using FieldTable = std::span<const Field<Record>>;

// The field called exactly name, or nullptr.
template <typename Record>
const Field<Record>* findField(FieldTable<Record> table, std::string_view name) {
  for (const Field<Record>& f : table)
    if (f.name == name) return &f;
  return nullptr;
}

}  // namespace qm
