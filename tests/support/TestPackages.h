#pragma once
// Small glTF packages that tests build and write themselves, through tinygltf.
//
//   PackageBuilder b;
//   int chair = b.addNode("chair", b.addBox({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}));
//   b.addRoot(chair);
//   server.setFile("/android/chair", b.glb());

#include "engine/Math.h"
#include "engine/Picture.h"

#include <tiny_gltf.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qm::test {

class PackageBuilder {
 public:
  PackageBuilder();

  // A box of 12 triangles with texture coordinates, in a mesh of its own; its index.
  // With a texture, the picture is embedded as PNG and drawn on every face.
  int addBox(Vec3 center, Vec3 halfSize, const std::optional<Picture>& texture = std::nullopt);
  // A flat square grid in the x-z plane of at least the given number of triangles.
  int addGrid(int triangles);
  int addNode(std::string name, int mesh = -1, Vec3 position = {0, 0, 0}, Quat rotation = kIdentityRotation,
              Vec3 scale = {1, 1, 1});
  void addChild(int parent, int child);
  // A root node of the default scene.
  void addRoot(int node);

  // For breaking the package on purpose.
  tinygltf::Model& model() { return model_; }

  std::string glb() const;
  // A .gltf: JSON with the buffer embedded as a data URI.
  std::string gltf() const;

 private:
  int addData(const void* data, std::size_t bytes);
  int addAccessor(const void* data, std::size_t count, int componentType, int type, bool indices);

  tinygltf::Model model_;
};

// A .glb of that JSON as its one chunk, for packages written as text.
std::string glbOfJson(std::string json);

// A glTF JSON text with one node "tri" and its triangle, whose buffer is at bufferUri
// (embedded when empty), and an image at imageUri when that is set.
std::string gltfReferring(const std::string& bufferUri, const std::string& imageUri = {});

}  // namespace qm::test
