/*
 * Builds small glTF models for tests, either through a tinygltf model filled step by step or as
 * hand-written JSON with chosen URIs. In the builder all vertex, index and picture bytes go into
 * one buffer, and each add call returns the index that later calls refer to. Meshes are made
 * first, nodes place them, and a node belongs to the scene once it is a root or a descendant of
 * one. The finished model is then written as binary or as JSON text.
 */
#include "support/TestPackages.h"

#include "desktop/media/OpenCvPictures.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace qm::test {

// Creates the one buffer and the one scene that addData and addRoot index as 0 without checking.
PackageBuilder::PackageBuilder() {
  model_.asset.version = "2.0";
  model_.buffers.emplace_back();
  model_.scenes.emplace_back();
  model_.defaultScene = 0;
}

// Pads before taking the offset, so that every view starts on a 4-byte boundary as glTF needs for
// its float and 32-bit data. With 6 bytes in the buffer, two zeros are added and the view starts
// at 8. Its length is that of the data without padding.
int PackageBuilder::addData(const void* data, std::size_t bytes) {
  auto& buffer = model_.buffers[0].data;
  while (buffer.size() % 4) buffer.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = buffer.size();
  view.byteLength = bytes;
  const auto* p = static_cast<const unsigned char*>(data);
  buffer.insert(buffer.end(), p, p + bytes);
  model_.bufferViews.push_back(view);
  return static_cast<int>(model_.bufferViews.size() - 1);
}

// The caller gives elements, not bytes: 8 float VEC3 are 8 * 4 * 3 = 96 bytes, all of which data
// must hold. VEC3 data is read as floats for the bounds, so it must be float.
int PackageBuilder::addAccessor(const void* data, std::size_t count, int componentType, int type, bool indices) {
  const std::size_t bytes = count * static_cast<std::size_t>(tinygltf::GetComponentSizeInBytes(componentType)) *
                            static_cast<std::size_t>(tinygltf::GetNumComponentsInType(type));
  tinygltf::Accessor a;
  a.bufferView = addData(data, bytes);
  // Marks the view that addData has just appended, so no other view may be added in between.
  model_.bufferViews.back().target = indices ? TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER : TINYGLTF_TARGET_ARRAY_BUFFER;
  a.componentType = componentType;
  a.count = count;
  a.type = type;
  // glTF requires bounds on positions. The test goes by type, so normals get them too.
  if (type == TINYGLTF_TYPE_VEC3 && !indices) {
    const auto* f = static_cast<const float*>(data);
    a.minValues = {1e30, 1e30, 1e30};
    a.maxValues = {-1e30, -1e30, -1e30};
    for (std::size_t i = 0; i < count; ++i)
      for (int c = 0; c < 3; ++c) {
        a.minValues[c] = std::min(a.minValues[c], static_cast<double>(f[i * 3 + c]));
        a.maxValues[c] = std::max(a.maxValues[c], static_cast<double>(f[i * 3 + c]));
      }
  }
  model_.accessors.push_back(a);
  return static_cast<int>(model_.accessors.size() - 1);
}

int PackageBuilder::addBox(Vec3 center, Vec3 half, const std::optional<Picture>& texture) {
  std::vector<float> positions;
  std::vector<float> uvs;
  for (int corner = 0; corner < 8; ++corner) {
    // The corner number's bits choose the side on x, y and z. Corner 5 is binary 101, which gives
    // center + (half.x, -half.y, half.z) and the texture coordinate (1, 0).
    const Vec3 p = center + half * Vec3((corner & 1) ? 1 : -1, (corner & 2) ? 1 : -1, (corner & 4) ? 1 : -1);
    positions.insert(positions.end(), {p.x, p.y, p.z});
    // The coordinates ignore z, so the two faces across z show the whole texture, while the other
    // four stretch a line of its edge.
    uvs.insert(uvs.end(), {(corner & 1) ? 1.0f : 0.0f, (corner & 2) ? 1.0f : 0.0f});
  }
  // Two triangles for each of the six faces, in the order -z, +z, -y, +y, -x, +x. They wind
  // counter-clockwise seen from outside, as glTF expects of front faces; swapping two indices
  // turns a triangle inward.
  const std::vector<std::uint16_t> indices{0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                           2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  tinygltf::Primitive primitive;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  primitive.attributes["POSITION"] = addAccessor(positions.data(), 8, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, false);
  primitive.attributes["TEXCOORD_0"] = addAccessor(uvs.data(), 8, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, false);
  primitive.indices = addAccessor(indices.data(), indices.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR, true);
  // glTF reaches a picture through a chain: the primitive names a material, which names a texture,
  // which names an image, which names a buffer view. Each link is added before the one that needs
  // its index. Without a texture the primitive keeps no material.
  if (texture) {
    const OpenCvPictures pictures;
    auto png = pictures.encodePng(*texture);
    if (!png) throw std::runtime_error("cannot encode the texture: " + png.error());
    tinygltf::Image image;
    image.bufferView = addData(png->data(), png->size());
    image.mimeType = "image/png";
    model_.images.push_back(image);
    tinygltf::Texture t;
    t.source = static_cast<int>(model_.images.size() - 1);
    model_.textures.push_back(t);
    tinygltf::Material material;
    material.pbrMetallicRoughness.baseColorTexture.index = static_cast<int>(model_.textures.size() - 1);
    model_.materials.push_back(material);
    primitive.material = static_cast<int>(model_.materials.size() - 1);
  }
  tinygltf::Mesh mesh;
  mesh.primitives.push_back(primitive);
  model_.meshes.push_back(mesh);
  return static_cast<int>(model_.meshes.size() - 1);
}

// Makes a flat square of side 1 around the origin, facing +y, with at least the asked number of
// triangles.
int PackageBuilder::addGrid(int triangles) {
  // Rounds up to a whole square of cells with two triangles each: 100 gives the root of 50, about
  // 7.07, so 8 cells a side, 128 triangles and 81 vertices. Dividing by 2.0 keeps the half of an
  // odd count.
  const int side = static_cast<int>(std::ceil(std::sqrt(triangles / 2.0)));
  std::vector<float> positions;
  std::vector<float> normals;
  for (int z = 0; z <= side; ++z)
    for (int x = 0; x <= side; ++x) {
      positions.insert(positions.end(), {static_cast<float>(x) / side - 0.5f, 0.0f, static_cast<float>(z) / side - 0.5f});
      normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
    }
  // 32-bit, because a large grid has more vertices than 16 bits can number: 256 cells a side
  // already make 257 * 257 = 66049.
  std::vector<std::uint32_t> indices;
  for (int z = 0; z < side; ++z)
    for (int x = 0; x < side; ++x) {
      // Rows hold side + 1 vertices. With 8 cells a side, the cell at x 2, z 1 has a = 11, b = 12,
      // c = 20 and d = 21. The order a, c, b turns from +z to +x, which faces +y like the normals.
      const auto a = static_cast<std::uint32_t>(z * (side + 1) + x);
      const auto b = a + 1, c = a + static_cast<std::uint32_t>(side + 1), d = c + 1;
      indices.insert(indices.end(), {a, c, b, b, c, d});
    }
  tinygltf::Primitive primitive;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  const std::size_t vertices = positions.size() / 3;
  primitive.attributes["POSITION"] = addAccessor(positions.data(), vertices, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, false);
  primitive.attributes["NORMAL"] = addAccessor(normals.data(), vertices, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, false);
  primitive.indices = addAccessor(indices.data(), indices.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, true);
  tinygltf::Mesh mesh;
  mesh.primitives.push_back(primitive);
  model_.meshes.push_back(mesh);
  return static_cast<int>(model_.meshes.size() - 1);
}

// The node is in no scene until addRoot or addChild links it.
int PackageBuilder::addNode(std::string name, int mesh, Vec3 position, Quat rotation, Vec3 scale) {
  tinygltf::Node n;
  n.name = std::move(name);
  n.mesh = mesh;
  // Parts equal to the identity are left out of the file, so a reader has to fill in glTF's
  // defaults. The rotation is written with w last, as glTF orders it.
  if (position != Vec3(0, 0, 0)) n.translation = {position.x, position.y, position.z};
  if (rotation != kIdentityRotation) n.rotation = {rotation.x, rotation.y, rotation.z, rotation.w};
  if (scale != Vec3(1, 1, 1)) n.scale = {scale.x, scale.y, scale.z};
  model_.nodes.push_back(n);
  return static_cast<int>(model_.nodes.size() - 1);
}

// Both must be indices that addNode returned; parent is used without a check.
void PackageBuilder::addChild(int parent, int child) { model_.nodes[static_cast<std::size_t>(parent)].children.push_back(child); }

void PackageBuilder::addRoot(int node) { model_.scenes[0].nodes.push_back(node); }

// The last argument selects the binary container. The model is only read, so a test can write it,
// add more and write it again.
std::string PackageBuilder::glb() const {
  tinygltf::TinyGLTF writer;
  std::ostringstream out;
  if (!writer.WriteGltfSceneToStream(&model_, out, false, true)) throw std::runtime_error("cannot write the package");
  return out.str();
}

// Differs from glb in the last argument: the output is JSON text, with the buffer embedded as a
// base64 data URI.
std::string PackageBuilder::gltf() const {
  tinygltf::TinyGLTF writer;
  std::ostringstream out;
  if (!writer.WriteGltfSceneToStream(&model_, out, false, false)) throw std::runtime_error("cannot write the package");
  return out.str();
}

// One triangle whose buffer, and optionally an image, is named by a URI of the caller's choice.
// The URIs go into the JSON unescaped, so they must hold no quote or backslash. No material uses
// the image.
std::string gltfReferring(const std::string& givenBufferUri, const std::string& imageUri) {
  // Empty: 36 zero bytes, embedded.
  const std::string bufferUri =
      givenBufferUri.empty() ? "data:application/octet-stream;base64," + std::string(48, 'A') : givenBufferUri;
  // The numbers agree: 3 vertices of 3 four-byte floats are 36 bytes, and 48 base64 digits of 6
  // bits each decode to exactly 36.
  std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
                     R"("nodes":[{"name":"tri","mesh":0}],)"
                     R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
                     R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)"
                     R"("bufferViews":[{"buffer":0,"byteLength":36}],)"
                     R"("buffers":[{"byteLength":36,"uri":")" + bufferUri + R"("}])";
  if (!imageUri.empty()) json += R"(,"images":[{"uri":")" + imageUri + R"("}])";
  return json + "}";
}

// Wraps any text as a binary glTF with a JSON chunk and no binary chunk. The text is not parsed,
// so broken JSON can be wrapped too.
std::string glbOfJson(std::string json) {
  json.resize((json.size() + 3) / 4 * 4, ' ');  // chunks end on a 4-byte boundary
  // Writes the low byte first, as the format demands, whatever the byte order of the machine.
  auto put32 = [](std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  std::string glb = "glTF";
  put32(glb, 2);
  // The total counts the 12-byte file header and the 8-byte chunk header besides the padded text.
  // A text of 10 bytes is padded to 12, so the total is 32 and the chunk length written next is
  // 12.
  put32(glb, static_cast<std::uint32_t>(20 + json.size()));
  put32(glb, static_cast<std::uint32_t>(json.size()));
  return glb + "JSON" + json;
}

}  // namespace qm::test
