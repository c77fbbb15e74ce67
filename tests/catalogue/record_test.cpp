/*
 * Holds the field tables of SpreadsheetContentMetadata and MetadataFields to a list of names and
 * kinds that rowFields builds separately, and checks that each table follows the order of the
 * members in memory. Further tests cover the default values and copyFrom, which has to carry a
 * row's fields into a Metadata and leave its other fields alone. A new column has to be added to
 * rowFields as well as to the record, and the counts 98 and 101 change with it.
 */
#include "catalogue/Metadata.h"
#include "catalogue/SpreadsheetContentMetadata.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qm::test {
namespace {

using Names = std::vector<std::pair<std::string, FieldKind>>;

// The row's columns, spelled out from their families rather than copied from the record,
// so that a misspelt or misplaced field shows.
Names rowFields(bool withTypes) {
  using K = FieldKind;
  Names n{{"Number", K::Int}, {"ImageTargetName", K::Text}, {"ImageTargetURL", K::Text}, {"ContentType", K::Text},
          {"ImageURL", K::Text}};
  // The first address has no number, so the numbered ones run from ImageURL2 to ImageURL10.
  for (int i = 2; i <= 10; ++i) n.push_back({"ImageURL" + std::to_string(i), K::Text});
  n.push_back({"ImageMaterial", K::Text});
  for (const char* f : {"ImageScale", "ImageOrientation", "ImagePositionX", "ImagePositionY", "ImagePositionZ"})
    n.push_back({f, K::Float});
  n.push_back({"ImageLookAt", K::Flag});
  // The two type fields are expected only in the table of MetadataFields, each right after its
  // family's LookAt flag.
  if (withTypes) n.push_back({"ImageType", K::Text});
  n.insert(n.end(), {{"AudioURL", K::Text}, {"AudioVolume", K::Float}, {"UseTimeRange", K::Flag}, {"Random", K::Flag},
                     {"VideoLoop", K::Flag}});
  for (int i = 1; i <= 8; ++i) {
    const std::string k = std::to_string(i);
    // The number ends the address name but sits inside the time names: VideoURL1, Video1StartTime,
    // Video1EndTime.
    n.insert(n.end(), {{"VideoURL" + k, K::Text}, {"Video" + k + "StartTime", K::Text}, {"Video" + k + "EndTime", K::Text}});
  }
  n.push_back({"VideoMaterial", K::Text});
  for (const char* f : {"VideoScale", "VideoOrientation", "VideoPositionX", "VideoPositionY", "VideoPositionZ"})
    n.push_back({f, K::Float});
  n.push_back({"VideoLookAt", K::Flag});
  if (withTypes) n.push_back({"VideoType", K::Text});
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
  EXPECT_EQ(namesOf(SpreadsheetContentMetadata::fields()), rowFields(false));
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

TEST(Metadata, fieldsAreJsonThenTheRowWithTheTwoTypes) {
  Names expected{{"json", FieldKind::Text}};
  const Names row = rowFields(true);
  expected.insert(expected.end(), row.begin(), row.end());
  EXPECT_EQ(namesOf(MetadataFields::fields()), expected);
  EXPECT_EQ(MetadataFields::fields().size(), 101u);
  expectDeclarationOrder(MetadataFields::fields());
}

TEST(Metadata, copyFromTakesEveryFieldOfTheRowAndLeavesTheOthers) {
  // A distinct value in every field, so a field copied into its neighbour shows.
  SpreadsheetContentMetadata row;
  int n = 0;
  for (const auto& f : SpreadsheetContentMetadata::fields()) {
    // Counting starts at 1 so that no number keeps its default: Number would otherwise be 0, and
    // leaving it out of the copy would go unseen.
    ++n;
    f.visit(row, [&](auto& v) {
      using T = std::decay_t<decltype(v)>;
      if constexpr (std::is_same_v<T, std::string>)
        v = "value " + std::to_string(n);
      else if constexpr (std::is_same_v<T, bool>)
        v = true;
      else
        v = static_cast<T>(n);
    });
  }
  Metadata copy;
  copy.json = "kept";
  copy.ImageType = "image/png";
  copy.copyFrom(row);

  std::set<std::string> copied;
  for (const auto& from : SpreadsheetContentMetadata::fields()) {
    // Looked up by name because positions differ: json comes first in the other table, and
    // ImageType and VideoType shift what follows them.
    const auto* to = findField(MetadataFields::fields(), from.name);
    ASSERT_NE(to, nullptr) << from.name;
    // Must stop the test on a difference, as std::get below throws when the variant holds a
    // pointer to a member of another type.
    ASSERT_EQ(to->kind(), from.kind()) << from.name;
    from.visit(row, [&](const auto& expected) {
      using T = std::decay_t<decltype(expected)>;
      EXPECT_EQ(copy.*std::get<T MetadataFields::*>(to->member), expected) << from.name;
    });
    copied.insert(std::string(from.name));
  }
  // The set drops repeats, so 98 entries mean that 98 different names were compared.
  EXPECT_EQ(copied.size(), 98u);
  EXPECT_EQ(copy.json, "kept");
  EXPECT_EQ(copy.ImageType, "image/png");
  EXPECT_EQ(copy.VideoType, "");
}

}  // namespace
}  // namespace qm::test
