/*
 * Fills content descriptions from two sources. JSON text is walked once to check syntax and depth,
 * then parsed into a tree whose known keys ObjectReader copies into a fresh record, so a failed
 * read hands out no half-filled description. A marker's row is written over the caller's record
 * instead, with the video or model URL asked of the selector, so values from an earlier marker can
 * remain after a failure.
 */
#include "content/ContentMetadata.h"

#include <cfloat>
#include <cmath>
#include <nlohmann/json.hpp>

namespace qm {

namespace {

using Json = nlohmann::json;

constexpr int kMaxDepth = 64;

// Walks the text once without building anything, so that a description nested past the
// limit is refused before any tree of it exists, and a syntax error keeps its position.
class TextCheck final : public nlohmann::json_sax<Json> {
 public:
  // Tells the two refusals apart: sax_parse returns false for both, and readContentMetadata looks
  // here first to choose its message.
  bool tooDeep = false;
  std::string syntaxError;

  // Returning true lets the parser go on. Scalars add no depth, so only objects and arrays are
  // counted.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool key(string_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    syntaxError = e.what();
    // The library's own tag ("[json.exception.parse_error.101] ") means nothing to an editor.
    if (syntaxError.starts_with('[')) {
      // Erases up to and including the bracket and the space after it: in "[a] b" close is 2, four
      // characters go and "b" stays. Without a "] " the message is kept whole.
      const std::size_t close = syntaxError.find("] ");
      if (close != std::string::npos) syntaxError.erase(0, close + 2);
    }
    return false;
  }

 private:
  // Counts the container before testing it: the 64th open one brings depth_ to 64 and passes, the
  // 65th returns false, which ends the parse.
  bool enter() {
    if (++depth_ <= kMaxDepth) return true;
    tooDeep = true;
    return false;
  }
  // Siblings do not add up, because a closed container gives its level back: [[],[]] never gets
  // past depth 2.
  bool leave() {
    --depth_;
    return true;
  }

  int depth_ = 0;
};

// Reads the keys of one JSON object into a record; after the first wrong value every
// further read does nothing, and the error names the value's path.
class ObjectReader {
 public:
  // Object and error are held by reference and must outlive the reader. Nested readers share the
  // one error, which is how a failure deep inside also silences the readers around it.
  ObjectReader(const Json& object, std::string path, std::string& error)
      : object_(object), path_(std::move(path)), error_(error) {}

  void text(const char* key, std::string& field) {
    if (const Json* v = find(key, Json::value_t::string, "a string")) field = v->get<std::string>();
  }

  void flag(const char* key, bool& field) {
    if (const Json* v = find(key, Json::value_t::boolean, "true or false")) field = v->get<bool>();
  }

  // Integers are accepted as well, since find takes number_float to mean a number of whatever
  // kind. The range is tested on the double before the cast, because converting a value that float
  // cannot hold is undefined: 1e39 is a finite double but exceeds FLT_MAX, about 3.4e38, and
  // fails.
  void number(const char* key, float& field) {
    const Json* v = find(key, Json::value_t::number_float, "a number");
    if (!v) return;
    const double d = v->get<double>();
    if (!std::isfinite(d) || std::abs(d) > FLT_MAX) {
      fail(key, v->dump() + ", beyond the range of a 32-bit float");
      return;
    }
    field = static_cast<float>(d);
  }

  // Collects into a local list, so a wrong item leaves field as it was. For ["a", 5] under
  // MultipleImages in image, the error names image.MultipleImages[1].
  void texts(const char* key, std::vector<std::string>& field) {
    const Json* v = find(key, Json::value_t::array, "an array of strings");
    if (!v) return;
    std::vector<std::string> read;
    for (std::size_t i = 0; i < v->size(); ++i) {
      const Json& item = (*v)[i];
      if (!item.is_string()) {
        fail(std::string(key) + "[" + std::to_string(i) + "]", describe(item) + ", not a string");
        return;
      }
      read.push_back(item.get<std::string>());
    }
    field = std::move(read);
  }

  // When the key is absent, readRecord is not called and the nested fields keep their defaults.
  // The path grows with each level, so a wrong x in the model's position is reported as
  // asset.transform.position.x.
  template <typename ReadRecord>
  void record(const char* key, ReadRecord&& readRecord) {
    if (const Json* v = find(key, Json::value_t::object, "an object")) {
      ObjectReader nested(*v, pathOf(key), error_);
      readRecord(nested);
    }
  }

  // A template because image, video and asset each have their own x, y, z types, with no common
  // base.
  template <typename Position>
  void position(const char* key, Position& p) {
    record(key, [&](ObjectReader& r) {
      r.number("x", p.x);
      r.number("y", p.y);
      r.number("z", p.z);
    });
  }

 private:
  static std::string describe(const Json& v) {
    switch (v.type()) {
      case Json::value_t::null: return "null";
      case Json::value_t::object: return "an object";
      case Json::value_t::array: return "an array";
      case Json::value_t::string: return "a string";
      case Json::value_t::boolean: return v.dump();
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
      case Json::value_t::number_float: return "a number";
      default: return "a value of no JSON type";
    }
  }

  // The parser stores 2 as unsigned, -2 as integer and 2.0 as float, so one type test would refuse
  // numbers that are written plainly.
  static bool isNumber(Json::value_t t) {
    return t == Json::value_t::number_integer || t == Json::value_t::number_unsigned || t == Json::value_t::number_float;
  }

  std::string pathOf(std::string_view key) const {
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
  }

  // The value of key when it is present and of the type wanted; absent keys are not an
  // error, since a description names only what it sets.
  const Json* find(const char* key, Json::value_t wanted, const char* wantedText) {
    if (!error_.empty()) return nullptr;
    const auto at = object_.find(key);
    if (at == object_.end()) return nullptr;
    const bool fits = wanted == Json::value_t::number_float ? isNumber(at->type()) : at->type() == wanted;
    if (!fits) {
      fail(key, describe(*at) + ", not " + wantedText);
      return nullptr;
    }
    // Points into the parsed tree, so it is good only while the root value lives.
    return &*at;
  }

  void fail(std::string_view key, const std::string& what) {
    error_ = "the content description's \"" + pathOf(key) + "\" is " + what;
  }

  const Json& object_;
  std::string path_;
  std::string& error_;
};

}  // namespace

Result<ContentMetadata> readContentMetadata(std::string_view json) {
  if (json.empty()) return Error{"the content description is empty"};
  TextCheck check;
  if (!Json::sax_parse(json.begin(), json.end(), &check)) {
    if (check.tooDeep)
      return Error{"the content description nests deeper than " + std::to_string(kMaxDepth) + " levels"};
    return Error{"the content description is not JSON: " + check.syntaxError};
  }
  // With exceptions turned off, a failure of this second parse comes back as a discarded value
  // instead of a throw.
  const Json root = Json::parse(json.begin(), json.end(), nullptr, false);
  if (root.is_discarded()) return Error{"the content description is not JSON"};
  // An array or a bare number is valid JSON and gets this far, but has no keys to read.
  if (!root.is_object()) return Error{"the content description is not a JSON object"};

  ContentMetadata d;
  std::string error;
  // The empty path keeps top-level names bare: "link", not ".link".
  ObjectReader top(root, "", error);
  top.text("ContentType", d.ContentType);
  top.record("image", [&](ObjectReader& r) {
    r.text("type", d.image.type);
    r.text("url", d.image.url);
    r.number("scale", d.image.scale);
    r.number("orientation", d.image.orientation);
    r.position("position", d.image.position);
    r.flag("lookAt", d.image.lookAt);
    r.text("material", d.image.material);
    r.texts("MultipleImages", d.image.MultipleImages);
  });
  top.record("audio", [&](ObjectReader& r) {
    r.text("url", d.audio.url);
    r.number("volume", d.audio.volume);
  });
  top.record("video", [&](ObjectReader& r) {
    r.text("type", d.video.type);
    r.text("url", d.video.url);
    r.number("scale", d.video.scale);
    r.number("orientation", d.video.orientation);
    r.position("position", d.video.position);
    r.flag("lookAt", d.video.lookAt);
    r.text("material", d.video.material);
    r.flag("Loop", d.video.Loop);
  });
  top.record("asset", [&](ObjectReader& r) {
    r.text("url", d.asset.url);
    r.record("transform", [&](ObjectReader& t) {
      t.position("position", d.asset.transform.position);
      t.position("rotation", d.asset.transform.rotation);
      t.position("scale", d.asset.transform.scale);
    });
    r.number("orientation", d.asset.orientation);
    r.flag("AssetLookAt", d.asset.AssetLookAt);
  });
  top.text("link", d.link);
  // One test at the end is enough, because the readers all write to this error and stop at the
  // first one. Whatever d had received by then is dropped.
  if (!error.empty()) return Error{std::move(error)};
  return d;
}

Status fillFromRow(ContentMetadata& dataList, const MetadataFields& Metadata, std::string_view objectText,
                   VariantSelector& selector, const std::function<void()>& getMultipleImages) {
  dataList.ContentType = Metadata.ContentType;
  dataList.image.url = Metadata.ImageURL;
  // The default argument is an empty function, and calling that would throw.
  if (getMultipleImages) getMultipleImages();

  ContentMetadata::Image& image = dataList.image;
  image.scale = Metadata.ImageScale;
  image.orientation = Metadata.ImageOrientation;
  image.position = {Metadata.ImagePositionX, Metadata.ImagePositionY, Metadata.ImagePositionZ};
  image.lookAt = Metadata.ImageLookAt;
  image.material = Metadata.ImageMaterial;
  image.type = Metadata.ImageType;

  dataList.audio.url = Metadata.AudioURL;
  dataList.audio.volume = Metadata.AudioVolume;

  // Decides which of the two URLs is selected. The other is cleared, since dataList may still hold
  // the previous marker's; for a row that is neither video nor model, both end up empty. The
  // selector is therefore asked at most once for each row.
  const VariantKind kind = variantKindOf(Metadata.ContentType);
  ContentMetadata::Video& video = dataList.video;
  if (kind == VariantKind::Video) {
    Result<std::string> url = selector.ManageRandomAndTimeRangeModes(Metadata, objectText);
    // Leaving here keeps the new type, image and audio next to the old video, asset and link.
    if (!url) return Error{url.error()};
    video.url = std::move(url).value();
  } else {
    video.url.clear();
  }
  video.Loop = Metadata.VideoLoop;
  video.scale = Metadata.VideoScale;
  video.orientation = Metadata.VideoOrientation;
  video.position = {Metadata.VideoPositionX, Metadata.VideoPositionY, Metadata.VideoPositionZ};
  video.lookAt = Metadata.VideoLookAt;
  video.material = Metadata.VideoMaterial;
  video.type = Metadata.VideoType;

  ContentMetadata::Asset& asset = dataList.asset;
  if (kind == VariantKind::Model) {
    Result<std::string> url = selector.ManageRandomAndTimeRangeModes(Metadata, objectText);
    if (!url) return Error{url.error()};
    asset.url = std::move(url).value();
  } else {
    asset.url.clear();
  }
  asset.transform.position = {Metadata.AssetPositionX, Metadata.AssetPositionY, Metadata.AssetPositionZ};
  asset.transform.rotation = {Metadata.AssetOrientationX, Metadata.AssetOrientationY, Metadata.AssetOrientationZ};
  // One row value serves all three axes: an AssetScale of 2 gives {2, 2, 2}.
  asset.transform.scale = {Metadata.AssetScale, Metadata.AssetScale, Metadata.AssetScale};
  asset.AssetLookAt = Metadata.AssetLookAt;

  // Read last: a row of another type, or a window that matched nothing, leaves the link
  // of the last selection, and the description carries that one.
  dataList.link = selector.Link;
  return Status::success();
}

}  // namespace qm
