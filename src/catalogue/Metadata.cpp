/*
 * Copies a table row into the record kept per target, matching fields by name instead of by
 * handwritten assignments. The target's fields are listed once in a static table. The first copy
 * pairs that list with the row's own field list and keeps the pairs, and later copies only walk
 * them. Both lists therefore have to stay in place for as long as the program runs.
 */
#include "catalogue/Metadata.h"

#include <cassert>
#include <vector>

namespace qm {

namespace {

// The member's spelling becomes the entry's name, and findField compares names exactly, so
// renaming a member in only one of the two records breaks its pairing.
#define QM_FIELD(name) Field<MetadataFields>{#name, &MetadataFields::name}
// Made on first use, so that code running during static initialisation elsewhere
// never sees the table before it is filled.
FieldTable<MetadataFields> table() {
  // Static storage matters beyond this call: the returned span and the pointers kept in the pairs
  // refer to these entries.
  static const Field<MetadataFields> kFields[] = {
    QM_FIELD(json),
    QM_FIELD(Number),
    QM_FIELD(ImageTargetName),
    QM_FIELD(ImageTargetURL),
    QM_FIELD(ContentType),
    QM_FIELD(ImageURL),
    QM_FIELD(ImageURL2),
    QM_FIELD(ImageURL3),
    QM_FIELD(ImageURL4),
    QM_FIELD(ImageURL5),
    QM_FIELD(ImageURL6),
    QM_FIELD(ImageURL7),
    QM_FIELD(ImageURL8),
    QM_FIELD(ImageURL9),
    QM_FIELD(ImageURL10),
    QM_FIELD(ImageMaterial),
    QM_FIELD(ImageScale),
    QM_FIELD(ImageOrientation),
    QM_FIELD(ImagePositionX),
    QM_FIELD(ImagePositionY),
    QM_FIELD(ImagePositionZ),
    QM_FIELD(ImageLookAt),
    QM_FIELD(ImageType),
    QM_FIELD(AudioURL),
    QM_FIELD(AudioVolume),
    QM_FIELD(UseTimeRange),
    QM_FIELD(Random),
    QM_FIELD(VideoLoop),
    QM_FIELD(VideoURL1),
    QM_FIELD(Video1StartTime),
    QM_FIELD(Video1EndTime),
    QM_FIELD(VideoURL2),
    QM_FIELD(Video2StartTime),
    QM_FIELD(Video2EndTime),
    QM_FIELD(VideoURL3),
    QM_FIELD(Video3StartTime),
    QM_FIELD(Video3EndTime),
    QM_FIELD(VideoURL4),
    QM_FIELD(Video4StartTime),
    QM_FIELD(Video4EndTime),
    QM_FIELD(VideoURL5),
    QM_FIELD(Video5StartTime),
    QM_FIELD(Video5EndTime),
    QM_FIELD(VideoURL6),
    QM_FIELD(Video6StartTime),
    QM_FIELD(Video6EndTime),
    QM_FIELD(VideoURL7),
    QM_FIELD(Video7StartTime),
    QM_FIELD(Video7EndTime),
    QM_FIELD(VideoURL8),
    QM_FIELD(Video8StartTime),
    QM_FIELD(Video8EndTime),
    QM_FIELD(VideoMaterial),
    QM_FIELD(VideoScale),
    QM_FIELD(VideoOrientation),
    QM_FIELD(VideoPositionX),
    QM_FIELD(VideoPositionY),
    QM_FIELD(VideoPositionZ),
    QM_FIELD(VideoLookAt),
    QM_FIELD(VideoType),
    QM_FIELD(AssetBundleURL1),
    QM_FIELD(AssetBundle1StartTime),
    QM_FIELD(AssetBundle1EndTime),
    QM_FIELD(AssetBundleURL2),
    QM_FIELD(AssetBundle2StartTime),
    QM_FIELD(AssetBundle2EndTime),
    QM_FIELD(AssetBundleURL3),
    QM_FIELD(AssetBundle3StartTime),
    QM_FIELD(AssetBundle3EndTime),
    QM_FIELD(AssetBundleURL4),
    QM_FIELD(AssetBundle4StartTime),
    QM_FIELD(AssetBundle4EndTime),
    QM_FIELD(AssetBundleURL5),
    QM_FIELD(AssetBundle5StartTime),
    QM_FIELD(AssetBundle5EndTime),
    QM_FIELD(AssetBundleURL6),
    QM_FIELD(AssetBundle6StartTime),
    QM_FIELD(AssetBundle6EndTime),
    QM_FIELD(AssetBundleURL7),
    QM_FIELD(AssetBundle7StartTime),
    QM_FIELD(AssetBundle7EndTime),
    QM_FIELD(AssetBundleURL8),
    QM_FIELD(AssetBundle8StartTime),
    QM_FIELD(AssetBundle8EndTime),
    QM_FIELD(AssetScale),
    QM_FIELD(AssetOrientationX),
    QM_FIELD(AssetOrientationY),
    QM_FIELD(AssetOrientationZ),
    QM_FIELD(AssetPositionX),
    QM_FIELD(AssetPositionY),
    QM_FIELD(AssetPositionZ),
    QM_FIELD(AssetLookAt),
    QM_FIELD(Link1),
    QM_FIELD(Link2),
    QM_FIELD(Link3),
    QM_FIELD(Link4),
    QM_FIELD(Link5),
    QM_FIELD(Link6),
    QM_FIELD(Link7),
    QM_FIELD(Link8),
    QM_FIELD(Version),
};
  return kFields;
}
#undef QM_FIELD

struct FieldPair {
  const Field<MetadataFields>* to;
  const Field<SpreadsheetContentMetadata>* from;
};

// Paired by name once, so that a field added to both records is copied without anyone
// remembering to add it here.
std::vector<FieldPair> pairFields() {
  std::vector<FieldPair> pairs;
  // The walk follows the row's fields, so a field that only the target has gets no pair and
  // copyFrom leaves its value alone.
  for (const auto& from : SpreadsheetContentMetadata::fields()) {
    const Field<MetadataFields>* to = findField(MetadataFields::fields(), from.name);
    // A build with assertions stops here on a missing name or a differing kind. With NDEBUG
    // defined, the condition below drops that field from the copy instead.
    assert(to && to->kind() == from.kind() && "a row field the target copy lacks");
    if (to && to->kind() == from.kind()) pairs.push_back({to, &from});
  }
  return pairs;
}

// T must be the member type both entries hold, such as std::string for a Text field; std::get
// throws std::bad_variant_access on any other alternative.
template <typename T>
void copyMember(MetadataFields& to, const Field<MetadataFields>& toField, const SpreadsheetContentMetadata& from,
                const Field<SpreadsheetContentMetadata>& fromField) {
  to.*std::get<T MetadataFields::*>(toField.member) = from.*std::get<T SpreadsheetContentMetadata::*>(fromField.member);
}

}  // namespace

FieldTable<MetadataFields> MetadataFields::fields() { return table(); }

// Overwrites every paired field, also with a row's empty or zero value, so nothing of an earlier
// row survives in them. Text is copied, so the target does not depend on the row afterwards.
void MetadataFields::copyFrom(const SpreadsheetContentMetadata& row) {
  // Built on the first call only, which spares later copies the linear name search for each field.
  static const std::vector<FieldPair> pairs = pairFields();
  for (const FieldPair& p : pairs) {
    // Looking at the row's kind is enough, because pairFields keeps only pairs whose kinds agree.
    switch (p.from->kind()) {
      case FieldKind::Int: copyMember<std::int32_t>(*this, *p.to, row, *p.from); break;
      case FieldKind::Float: copyMember<float>(*this, *p.to, row, *p.from); break;
      case FieldKind::Flag: copyMember<bool>(*this, *p.to, row, *p.from); break;
      case FieldKind::Text: copyMember<std::string>(*this, *p.to, row, *p.from); break;
    }
  }
}

}  // namespace qm
