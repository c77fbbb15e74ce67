#pragma once
// Marker rows for the content tests, written by the names of their cells so that a case
// reads like the table an editor would type.

#include "catalogue/MarkerFields.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::test {

struct Cell {
  std::string name;
  std::string value;
};

// Variant k's four cells; model cells on object rows, video cells otherwise.
struct VariantCells {
  int k = 1;
  std::string url, start, end, link;
};

enum class Mode { TimeRange, Random, Both, Neither };

template <typename Record>
void setText(Record& r, std::string_view name, std::string value) {
  const Field<MarkerFields>* f = findField(Record::fields(), name);
  ASSERT_NE(f, nullptr) << name;
  ASSERT_EQ(f->kind(), FieldKind::Text) << name;
  r.*std::get<std::string MarkerFields::*>(f->member) = std::move(value);
}

inline bool isObjectType(std::string_view type) {
  std::string lower(type);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "object";
}

template <typename Record>
Record rowOf(std::string type, Mode mode, const std::vector<VariantCells>& variants, const std::vector<Cell>& more = {}) {
  Record r;
  r.ContentType = type;
  r.UseTimeRange = mode == Mode::TimeRange || mode == Mode::Both;
  r.Random = mode == Mode::Random || mode == Mode::Both;
  const bool model = isObjectType(type);
  for (const VariantCells& v : variants) {
    const std::string k = std::to_string(v.k);
    const std::string prefix = model ? "AssetBundle" : "Video";
    setText(r, prefix + "URL" + k, v.url);
    setText(r, prefix + k + "StartTime", v.start);
    setText(r, prefix + k + "EndTime", v.end);
    setText(r, "Link" + k, v.link);
  }
  for (const Cell& c : more) setText(r, c.name, c.value);
  return r;
}

}  // namespace qm::test
