#include "catalogue/Metadata.h"
#include "catalogue/SpreadsheetContentMetadata.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qm::test {
namespace {

using Names = std::vector<std::pair<std::string, FieldKind>>;

// The row's columns, spelled out from their families rather than copied from the record,
// so that a misspelt or misplaced field shows.
Names rowFields() {
  using K = FieldKind;
  Names n{{"Number", K::Int}, {"ImageTargetName", K::Text}, {"ImageTargetURL", K::Text}, {"ContentType", K::Text},
          {"ImageURL", K::Text}};
  for (int i = 2; i <= 10; ++i) n.push_back({"ImageURL" + std::to_string(i), K::Text});
  n.push_back({"ImageMaterial", K::Text});
  for (const char* f : {"ImageScale", "ImageOrientation", "ImagePositionX", "ImagePositionY", "ImagePositionZ"})
    n.push_back({f, K::Float});
  n.push_back({"ImageLookAt", K::Flag});
  n.insert(n.end(), {{"AudioURL", K::Text}, {"AudioVolume", K::Float}, {"UseTimeRange", K::Flag}, {"Random", K::Flag},
                     {"VideoLoop", K::Flag}});
  for (int i = 1; i <= 8; ++i) {
    const std::string k = std::to_string(i);
    n.insert(n.end(), {{"VideoURL" + k, K::Text}, {"Video" + k + "StartTime", K::Text}, {"Video" + k + "EndTime", K::Text}});
  }
  n.push_back({"VideoMaterial", K::Text});
  for (const char* f : {"VideoScale", "VideoOrientation", "VideoPositionX", "VideoPositionY", "VideoPositionZ"})
    n.push_back({f, K::Float});
  n.push_back({"VideoLookAt", K::Flag});
  for (int i = 1; i <= 8; ++i) {
    const std::string k = std::to_string(i);
    n.insert(n.end(), {{"AssetBundleURL" + k, K::Text},
                       {"AssetBundle" + k + "StartTime", K::Text},
                       {"AssetBundle" + k + "EndTime", K::Text}});
  }
  for (const char* f : {"AssetScale", "AssetOrientationX", "AssetOrientationY", "AssetOrientationZ", "AssetPositionX",
                        "AssetPositionY", "AssetPositionZ"})
    n.push_back({f, K::Float});
  n.push_back({"AssetLookAt", K::Flag});
  for (int i = 1; i <= 8; ++i) n.push_back({"Link" + std::to_string(i), K::Text});
  n.push_back({"Version", K::Int});
  return n;
}

template <typename R>
Names namesOf(FieldTable<R> table) {
  Names n;
  for (const auto& f : table) n.push_back({std::string(f.name), f.kind()});
  return n;
}

// The table walks the fields in the order they are declared: each entry's member lies
// after the one before it.
template <typename R>
void expectDeclarationOrder(FieldTable<R> table) {
  // One object serves the whole walk, since addresses of members can be ordered only within the
  // same object.
  R record;
  const char* previous = nullptr;
  for (const auto& f : table) {
    // The visitor takes the member by reference; by value it would give the address of a copy.
    // Asking for a strictly greater address also catches a member listed twice.
    const char* at = f.visit(record, [](auto& member) { return reinterpret_cast<const char*>(&member); });
    if (previous) {
      EXPECT_GT(at, previous) << f.name;
    }
    previous = at;
  }
}

TEST(SpreadsheetContentMetadata, fieldTableListsTheNinetyEightColumnsInOrder) {
  EXPECT_EQ(namesOf(SpreadsheetContentMetadata::fields()), rowFields());
  EXPECT_EQ(SpreadsheetContentMetadata::fields().size(), 98u);
  expectDeclarationOrder(SpreadsheetContentMetadata::fields());
}

TEST(SpreadsheetContentMetadata, everyFieldNameHasACapitalSoNoNormalisedHeaderMatchesIt) {
  for (const auto& f : SpreadsheetContentMetadata::fields())
    EXPECT_NE(std::string(f.name).find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << f.name;
}

TEST(SpreadsheetContentMetadata, defaultsAreZeroFalseAndAbsent) {
  const SpreadsheetContentMetadata r;
  for (const auto& f : SpreadsheetContentMetadata::fields())
    f.visit(r, [&](const auto& v) {
      using T = std::decay_t<decltype(v)>;
      EXPECT_EQ(v, T{}) << f.name;
    });
  // This member is not in the field table, so the loop above does not reach it.
  EXPECT_TRUE(r.m_SpreadsheetContentMetadata.empty());
}

// A Metadata added to a target starts empty: the row's fields at their defaults, and the
// three texts of its own absent.
TEST(Metadata, startsWithTheRowsFieldsAtTheirDefaultsAndItsOwnTextsEmpty) {
  static_assert(std::is_base_of_v<MarkerFields, Metadata> && std::is_base_of_v<MarkerFields, SpreadsheetContentMetadata>,
                "the row and its copy share one set of fields");
  const Metadata m;
  for (const auto& f : MarkerFields::fields())
    f.visit(m, [&](const auto& v) {
      using T = std::decay_t<decltype(v)>;
      EXPECT_EQ(v, T{}) << f.name;
    });
  EXPECT_EQ(m.json, "");
  EXPECT_EQ(m.ImageType, "");
  EXPECT_EQ(m.VideoType, "");
}

}  // namespace
}  // namespace qm::test
