#include "services/packages/GltfJsonScan.h"

#include "services/packages/GltfPackage.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

using json = nlohmann::json;

// Where in the glTF document a level of the JSON is; only the places that are counted.
enum class Place { Other, Root, Nodes, Meshes, Mesh, Primitives };

// The library's event reader keeps its own list of open levels instead of calling itself,
// so it reads any depth; this handler stops it at the first level or count past a limit.
class Scan {
 public:
  explicit Scan(const PackageLimits& limits) : limits_(limits) {}

  std::optional<std::string> refusal;

  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(json::number_integer_t) { return value(); }
  bool number_unsigned(json::number_unsigned_t) { return value(); }
  bool number_float(json::number_float_t, const json::string_t&) { return value(); }
  bool string(json::string_t&) { return value(); }
  bool binary(json::binary_t&) { return value(); }
  bool key(json::string_t& k) {
    key_ = k;
    return true;
  }
  bool start_object(std::size_t) {
    if (!value()) return false;
    const Place parent = open_.empty() ? Place::Other : open_.back().place;
    return open(open_.empty() ? Place::Root : parent == Place::Meshes ? Place::Mesh : Place::Other);
  }
  bool start_array(std::size_t) {
    if (!value()) return false;
    const Place parent = open_.empty() ? Place::Other : open_.back().place;
    Place place = Place::Other;
    if (parent == Place::Root && key_ == "nodes") place = Place::Nodes;
    else if (parent == Place::Root && key_ == "meshes") place = Place::Meshes;
    else if (parent == Place::Mesh && key_ == "primitives") place = Place::Primitives;
    return open(place);
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // A JSON the reader cannot read is refused by the glTF reader with its own words.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  struct Level {
    Place place;
    std::size_t count = 0;  // values in it so far, for an array
  };

  bool refuse(std::string why) {
    refusal = std::move(why);
    return false;
  }

  // Every value is counted in the array it stands in.
  bool value() {
    if (open_.empty()) return true;
    Level& in = open_.back();
    ++in.count;
    if (in.place == Place::Nodes && in.count > limits_.maxNodes)
      return refuse("the package has more than " + std::to_string(limits_.maxNodes) + " nodes");
    if (in.place == Place::Primitives && in.count > limits_.maxPrimitivesPerMesh)
      return refuse("a mesh of the package has more than " + std::to_string(limits_.maxPrimitivesPerMesh) +
                    " primitives");
    return true;
  }

  bool open(Place place) {
    if (open_.size() >= limits_.maxJsonDepth)
      return refuse("the package's JSON nests deeper than " + std::to_string(limits_.maxJsonDepth) + " levels");
    open_.push_back({place});
    return true;
  }

  bool close() {
    if (!open_.empty()) open_.pop_back();
    return true;
  }

  const PackageLimits& limits_;
  std::vector<Level> open_;
  std::string key_;
};

std::uint32_t littleEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The first chunk of a .glb when it is the JSON and lies within the bytes; the whole text
// of anything else.
std::span<const std::uint8_t> jsonOf(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "glTF", 4) != 0) return bytes;
  constexpr std::size_t kHeader = 20;  // magic, version, length, chunk length, chunk type
  constexpr std::uint32_t kJsonChunk = 0x4E4F534A;
  if (bytes.size() < kHeader || littleEndian32(bytes.data() + 16) != kJsonChunk) return {};
  const std::uint64_t length = littleEndian32(bytes.data() + 12);
  if (length > bytes.size() - kHeader) return {};
  return bytes.subspan(kHeader, static_cast<std::size_t>(length));
}

}  // namespace

Status scanPackageJson(std::span<const std::uint8_t> bytes, const PackageLimits& limits) {
  const std::span<const std::uint8_t> text = jsonOf(bytes);
  if (text.empty()) return Status::success();
  Scan scan(limits);
  json::sax_parse(text.begin(), text.end(), &scan);
  if (scan.refusal) return Error{*scan.refusal};
  return Status::success();
}

}  // namespace qm
