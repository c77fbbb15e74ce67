/*
 * Turns the bytes of a glTF package into a shared GltfPackage that can be instantiated into a
 * World. loadGltfPackage scans the JSON, lets tinygltf fill a model through callbacks that refuse
 * outside files and decode embedded images, then hands the model to convert. There checkModel and
 * checkTree come first, because the code that builds materials, meshes and nodes subscripts by the
 * indexes they have checked. Last, the estimated drawing time is held against the limit. A
 * ReadContext carries what the callbacks learn, and failures travel back as error texts.
 */
#include "services/packages/GltfPackage.h"

#include "engine/MeshRenderer.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "services/packages/GltfJsonScan.h"
#include "platform/Pictures.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <utility>

namespace qm {
namespace {

// What the loader's callbacks learn while tinygltf reads.
struct ReadContext {
  // The references are borrowed from loadGltfPackage, whose arguments and local model outlive the
  // read. The model must be the very one being loaded, since decodeImage looks up its buffers
  // while the library is still filling it.
  const Pictures& pictures;
  const PackageLimits& limits;
  tinygltf::Model& model;  // filled as it reads; buffers and views come before images
  std::optional<std::string> externalFile;  // the first file outside the package asked for
  // Not empty once an image has failed; loadGltfPackage then reports this text instead of the
  // library's own.
  std::string imageError;
  std::vector<PicturePtr> pictureOf;  // by image index
  // Summed over all images decoded so far, so the limit holds for the package as a whole and not
  // for each image.
  std::uint64_t textureBytes = 0;
};

// No file outside the package is ever read: every path is reported missing, and none is
// expanded (the library's own expansion runs a shell-style word expansion on the path).
bool noFileExists(const std::string& path, void* user) {
  // The user pointer is the ReadContext handed to SetFsCallbacks. The first path is kept and later
  // ones are dropped, so the error names the first file asked for.
  auto& context = *static_cast<ReadContext*>(user);
  if (!context.externalFile) context.externalFile = path;
  return false;
}
std::string keepPath(const std::string& path, void*) { return path; }
// Notes the path as well as failing, so that a read asked for without an existence check still
// ends in the external file error of loadGltfPackage.
bool readNoFile(std::vector<unsigned char>*, std::string* err, const std::string& path, void* user) {
  noFileExists(path, user);
  if (err) *err = "files outside the package are not read";
  return false;
}
bool writeNoFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err = "packages write no files";
  return false;
}

// True when length bytes from offset fit in size. Testing the offset first keeps size - offset
// from wrapping below zero, and no sum is formed that could overflow. With size 12, offset 8 and
// length 4 fit, since 4 <= 12 - 8; length 5 does not.
bool inRange(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// Decodes an embedded image through the picture decoder. The library hands over the bytes
// of an image's buffer view without checking that the view lies within its buffer, so the
// view is checked here before anything is read.
bool decodeImage(tinygltf::Image* image, const int index, std::string* err, std::string*, int, int,
                 const unsigned char* bytes, int size, void* user) {
  auto& context = *static_cast<ReadContext*>(user);
  // Keeps the reason in the context, where loadGltfPackage finds it, and returns false so that the
  // callback can fail in one statement.
  auto fail = [&](std::string why) {
    context.imageError = "image " + std::to_string(index) + " " + why;
    if (err) *err += context.imageError + "\n";
    return false;
  };
  // An image from a data URI has no buffer view and skips these checks; its bytes were decoded by
  // the library into memory of their own.
  if (image->bufferView >= 0) {
    const auto& views = context.model.bufferViews;
    if (static_cast<std::size_t>(image->bufferView) >= views.size()) return fail("has no buffer view");
    const tinygltf::BufferView& view = views[static_cast<std::size_t>(image->bufferView)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= context.model.buffers.size())
      return fail("has no buffer");
    const auto& data = context.model.buffers[static_cast<std::size_t>(view.buffer)].data;
    // The size arrives as an int, so a longer view could not be described by it.
    if (!inRange(view.byteOffset, view.byteLength, data.size()) ||
        view.byteLength > static_cast<std::size_t>(std::numeric_limits<int>::max()))
      return fail("runs past its buffer");
  }
  if (size <= 0 || !bytes) return fail("is empty");
  Result<Picture> picture =
      context.pictures.decode(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)));
  if (!picture) return fail("cannot be decoded: " + picture.error());
  // Counts the decoded pixels, not the packed bytes, as a small compressed image can unfold into a
  // very large one.
  context.textureBytes += picture->pixels.size();
  if (context.textureBytes > context.limits.maxTextureBytes)
    return fail("takes the textures past " + std::to_string(context.limits.maxTextureBytes) + " bytes");
  // Images are stored by their glTF index. Growing the list leaves null entries for any skipped
  // index, and a package whose last images were not decoded has a list shorter than its images;
  // makeMaterial allows for both.
  if (context.pictureOf.size() <= static_cast<std::size_t>(index)) context.pictureOf.resize(static_cast<std::size_t>(index) + 1);
  context.pictureOf[static_cast<std::size_t>(index)] = std::make_shared<const Picture>(std::move(picture).value());
  image->width = context.pictureOf[static_cast<std::size_t>(index)]->width;
  image->height = context.pictureOf[static_cast<std::size_t>(index)]->height;
  return true;
}

// An empty URI counts as embedded because the buffer in the binary chunk of a .glb has none, nor
// has an image kept in a buffer view.
bool isEmbedded(const std::string& uri) { return uri.empty() || tinygltf::IsDataURI(uri); }

// An absent reference is -1 in tinygltf's model and fails this test, so callers for which absence
// is allowed ask for index >= 0 first.
template <typename T>
bool indexIn(int index, const std::vector<T>& items) {
  return index >= 0 && static_cast<std::size_t>(index) < items.size();
}

// Every reference inside the package points at something that is there, and every view
// and accessor lies within its data.
Status checkModel(const tinygltf::Model& m) {
  for (std::size_t i = 0; i < m.buffers.size(); ++i)
    if (!isEmbedded(m.buffers[i].uri)) return Error{"the package refers to an external file: " + m.buffers[i].uri};
  for (std::size_t i = 0; i < m.images.size(); ++i)
    if (!isEmbedded(m.images[i].uri)) return Error{"the package refers to an external file: " + m.images[i].uri};

  // Views are checked before accessors, and accessors before meshes, because each step subscripts
  // what the step before it has proved to exist. AccessorReader repeats none of these checks.
  for (std::size_t i = 0; i < m.bufferViews.size(); ++i) {
    const tinygltf::BufferView& v = m.bufferViews[i];
    if (!indexIn(v.buffer, m.buffers)) return Error{"buffer view " + std::to_string(i) + " has no buffer"};
    if (!inRange(v.byteOffset, v.byteLength, m.buffers[static_cast<std::size_t>(v.buffer)].data.size()))
      return Error{"buffer view " + std::to_string(i) + " runs past its buffer"};
  }
  for (std::size_t i = 0; i < m.accessors.size(); ++i) {
    const tinygltf::Accessor& a = m.accessors[i];
    const std::string which = "accessor " + std::to_string(i);
    // AccessorReader reads straight from the buffer view and would pass over the substituted
    // elements of a sparse accessor.
    if (a.sparse.isSparse) return Error{which + " is sparse, which packages may not use"};
    if (!indexIn(a.bufferView, m.bufferViews)) return Error{which + " has no buffer view"};
    const tinygltf::BufferView& v = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
    const int componentSize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
    const int components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    if (componentSize <= 0 || components <= 0) return Error{which + " has an unknown type"};
    // The bytes of one element: three floats make 4 * 3 = 12. The sizes were found positive just
    // above, so the casts to unsigned keep their values.
    const std::uint64_t element = static_cast<std::uint64_t>(componentSize) * static_cast<std::uint64_t>(components);
    // A stride of 0 means tightly packed elements. AccessorReader::at works out its stride in the
    // same way, and the two must stay alike for this check to cover its reads.
    const std::uint64_t stride = v.byteStride ? v.byteStride : element;
    if (stride < element) return Error{which + " has a stride shorter than its elements"};
    // Has to come before the sums below, where count - 1 would wrap round for a count of 0.
    if (a.count == 0) continue;
    // Divided rather than multiplied, so that no stride or count can overflow the sum.
    if (element > v.byteLength || (a.count - 1) > (v.byteLength - element) / stride)
      return Error{which + " runs past its buffer view"};
    // The last element needs no full stride after it. In a view of 36 bytes with elements and
    // stride of 12, a count of 3 spans 12 * 2 + 12 = 36 and fits from offset 0, but not from
    // offset 4. A count of 4 has already failed above, as 3 > (36 - 12) / 12.
    const std::uint64_t span = stride * (a.count - 1) + element;
    if (!inRange(a.byteOffset, span, v.byteLength)) return Error{which + " runs past its buffer view"};
  }

  for (std::size_t i = 0; i < m.meshes.size(); ++i)
    for (const tinygltf::Primitive& p : m.meshes[i].primitives) {
      for (const auto& [name, accessor] : p.attributes)
        if (!indexIn(accessor, m.accessors)) return Error{"mesh " + std::to_string(i) + " has no accessor for " + name};
      // Negative means none given, which is allowed here and on the next line: makeMesh then
      // numbers the vertices itself and takes the default material.
      if (p.indices >= 0 && !indexIn(p.indices, m.accessors)) return Error{"mesh " + std::to_string(i) + " has no index accessor"};
      if (p.material >= 0 && !indexIn(p.material, m.materials)) return Error{"mesh " + std::to_string(i) + " has no material"};
    }
  for (std::size_t i = 0; i < m.materials.size(); ++i) {
    // The base colour texture is the one makeMaterial follows, so it is the one that has to exist.
    const int texture = m.materials[i].pbrMetallicRoughness.baseColorTexture.index;
    if (texture >= 0 && !indexIn(texture, m.textures)) return Error{"material " + std::to_string(i) + " has no texture"};
  }
  for (std::size_t i = 0; i < m.textures.size(); ++i)
    if (m.textures[i].source >= 0 && !indexIn(m.textures[i].source, m.images))
      return Error{"texture " + std::to_string(i) + " has no image"};

  for (std::size_t i = 0; i < m.scenes.size(); ++i)
    for (int node : m.scenes[i].nodes)
      if (!indexIn(node, m.nodes)) return Error{"scene " + std::to_string(i) + " has a node that is not there"};
  return Status::success();
}

// A tree within the limits: every child exists and has one parent, no node is its own
// ancestor, no branch is deeper than the limit, and the mesh instances and what they draw
// stay within theirs. Linear in the nodes, so that a long chain costs no more than a bush.
Status checkTree(const tinygltf::Model& m, const PackageLimits& limits) {
  const std::size_t count = m.nodes.size();
  // -1 marks a node no other node has claimed; those left at -1 after the loop are the roots.
  std::vector<std::ptrdiff_t> parent(count, -1);
  std::size_t instances = 0;
  std::uint64_t primitives = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const tinygltf::Node& n = m.nodes[i];
    if (n.mesh >= 0) {
      if (!indexIn(n.mesh, m.meshes)) return Error{"node " + std::to_string(i) + " has no mesh"};
      // Counted per node, not per mesh: a mesh of 5 primitives placed by three nodes makes 3
      // instances and 15 primitives.
      ++instances;
      primitives += m.meshes[static_cast<std::size_t>(n.mesh)].primitives.size();
    }
    for (int child : n.children) {
      if (!indexIn(child, m.nodes)) return Error{"node " + std::to_string(i) + " has a child that is not there"};
      // A node already claimed is refused, whether by a second parent or by the same parent
      // listing it twice. A node listing itself is caught here too; longer cycles are found
      // further down.
      if (parent[static_cast<std::size_t>(child)] != -1 || static_cast<std::size_t>(child) == i)
        return Error{"node " + std::to_string(child) + " is not in a tree"};
      parent[static_cast<std::size_t>(child)] = static_cast<std::ptrdiff_t>(i);
    }
  }
  if (instances > limits.maxMeshInstances)
    return Error{"the package has more than " + std::to_string(limits.maxMeshInstances) + " mesh instances"};
  if (primitives > limits.maxPrimitives)
    return Error{"the package draws more than " + std::to_string(limits.maxPrimitives) + " primitives"};

  // Levels from the roots down, with a list of its own so that no depth uses up the stack.
  std::vector<std::size_t> level(count, 0);  // 0: not reached from a root
  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < count; ++i)
    if (parent[i] == -1) {
      level[i] = 1;
      pending.push_back(i);
    }
  // Each node has at most one parent, so it is pushed at most once and the loop ends. Nodes on a
  // cycle all have a parent, so none of them is a starting point and they keep level 0.
  while (!pending.empty()) {
    const std::size_t i = pending.back();
    pending.pop_back();
    for (int child : m.nodes[i].children) {
      const auto c = static_cast<std::size_t>(child);
      level[c] = level[i] + 1;
      if (level[c] > limits.maxNodeDepth)
        return Error{"node " + std::to_string(c) + " lies more than " + std::to_string(limits.maxNodeDepth) +
                     " levels deep"};
      pending.push_back(c);
    }
  }
  // A node no root reaches hangs on a cycle: as many steps up as there are nodes end on it.
  for (std::size_t i = 0; i < count; ++i) {
    if (level[i] != 0) continue;
    // The walk never meets a -1, since the parent of an unreached node is unreached too and so has
    // a parent itself. With 1 and 2 as each other's parent and 0 a child of 1, three steps from 0
    // go to 1, 2 and 1, and node 1 is named, not node 0, which merely hangs on the cycle.
    std::size_t onCycle = i;
    for (std::size_t step = 0; step < count; ++step) onCycle = static_cast<std::size_t>(parent[onCycle]);
    return Error{"node " + std::to_string(onCycle) + " is its own ancestor"};
  }
  return Status::success();
}

// Reads accessors into our vertex arrays; the accessors have been checked.
class AccessorReader {
 public:
  // Keeps references to both arguments, so neither may go away before the reader does.
  AccessorReader(const tinygltf::Model& m, const PackageLimits& limits) : m_(m), limits_(limits) {}

  const tinygltf::Accessor& accessor(int index) const { return m_.accessors[static_cast<std::size_t>(index)]; }

  // count elements of components floats each; integer components are read as the
  // normalised values they stand for, or as plain numbers when not normalised.
  Result<std::vector<float>> floats(int index, int components) {
    const tinygltf::Accessor& a = accessor(index);
    if (tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type)) != components)
      return Error{"accessor " + std::to_string(index) + " has the wrong number of components"};
    if (Status s = count(a.count); !s) return Error{s.error()};
    std::vector<float> out(a.count * static_cast<std::size_t>(components));
    for (std::size_t e = 0; e < a.count; ++e)
      for (int c = 0; c < components; ++c)
        out[e * static_cast<std::size_t>(components) + static_cast<std::size_t>(c)] = component(a, e, c);
    return out;
  }

  // Accepts unsigned scalars alone. The values pass through raw as doubles, which hold every
  // 32-bit integer exactly, so nothing is lost on the way. Whether an index lies within the
  // vertices is for makeMesh to check.
  Result<std::vector<std::uint32_t>> indices(int index) {
    const tinygltf::Accessor& a = accessor(index);
    if (a.type != TINYGLTF_TYPE_SCALAR ||
        (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
         a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
         a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
      return Error{"accessor " + std::to_string(index) + " does not hold indices"};
    if (Status s = count(a.count); !s) return Error{s.error()};
    std::vector<std::uint32_t> out(a.count);
    for (std::size_t e = 0; e < a.count; ++e) out[e] = static_cast<std::uint32_t>(raw(a, e, 0));
    return out;
  }

 private:
  // Adds to a total that runs for the reader's whole life, so the limit covers all meshes
  // together. An accessor used by two primitives is charged twice, because its data is copied
  // twice.
  Status count(std::size_t n) {
    elements_ += n;
    if (elements_ > limits_.maxElements)
      return Error{"the meshes hold more than " + std::to_string(limits_.maxElements) + " vertices and indices"};
    return Status::success();
  }

  // The address of one component. With a view at byte 100, the accessor 12 bytes into it, a stride
  // of 32 and 4-byte components, component 1 of element 2 is at 100 + 12 + 64 + 4 = 180. It relies
  // on checkModel for the bounds, and on callers for element and component being in range.
  const unsigned char* at(const tinygltf::Accessor& a, std::size_t element, int c) const {
    const tinygltf::BufferView& v = m_.bufferViews[static_cast<std::size_t>(a.bufferView)];
    const auto size = static_cast<std::size_t>(tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType)));
    const std::size_t stride = v.byteStride ? v.byteStride : size * static_cast<std::size_t>(tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type)));
    return m_.buffers[static_cast<std::size_t>(v.buffer)].data.data() + v.byteOffset + a.byteOffset + stride * element +
           size * static_cast<std::size_t>(c);
  }

  // Copies the bytes instead of casting the pointer, as a package may place its data at an address
  // not aligned for T.
  template <typename T>
  static T load(const unsigned char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
  }

  // A double holds every value of each of these types exactly, so one return type serves both
  // indices and vertex data.
  double raw(const tinygltf::Accessor& a, std::size_t e, int c) const {
    const unsigned char* p = at(a, e, c);
    switch (a.componentType) {
      case TINYGLTF_COMPONENT_TYPE_BYTE: return load<std::int8_t>(p);
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return load<std::uint8_t>(p);
      case TINYGLTF_COMPONENT_TYPE_SHORT: return load<std::int16_t>(p);
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return load<std::uint16_t>(p);
      case TINYGLTF_COMPONENT_TYPE_INT: return load<std::int32_t>(p);
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return load<std::uint32_t>(p);
      case TINYGLTF_COMPONENT_TYPE_FLOAT: return load<float>(p);
      case TINYGLTF_COMPONENT_TYPE_DOUBLE: return load<double>(p);
      default: return 0;
    }
  }

  // Signed types are clamped because they reach one step further down than up: a byte of -128
  // gives -128 / 127, about -1.008, and becomes -1. An unsigned byte of 255 gives exactly 1. The
  // 32-bit integers and the floating types keep their value even when flagged as normalised.
  float component(const tinygltf::Accessor& a, std::size_t e, int c) const {
    const double v = raw(a, e, c);
    if (!a.normalized) return static_cast<float>(v);
    switch (a.componentType) {
      case TINYGLTF_COMPONENT_TYPE_BYTE: return std::max(static_cast<float>(v / 127.0), -1.0f);
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return static_cast<float>(v / 255.0);
      case TINYGLTF_COMPONENT_TYPE_SHORT: return std::max(static_cast<float>(v / 32767.0), -1.0f);
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return static_cast<float>(v / 65535.0);
      default: return static_cast<float>(v);
    }
  }

  const tinygltf::Model& m_;
  const PackageLimits& limits_;
  std::uint64_t elements_ = 0;
};

// Triangles of a list, a strip or a fan, as a list; points and lines draw nothing.
std::vector<std::uint32_t> triangleList(int mode, std::vector<std::uint32_t> in) {
  std::vector<std::uint32_t> out;
  switch (mode) {
    case TINYGLTF_MODE_TRIANGLES:
      // The integer division drops an unfinished last triangle: 8 indices become 6.
      in.resize(in.size() / 3 * 3);
      return in;
    case TINYGLTF_MODE_TRIANGLE_STRIP:
      // The strip 0, 1, 2, 3 gives 0, 1, 2 and then 2, 1, 3, so both face the same way. Fewer than
      // three indices give nothing, as the loop does not start.
      for (std::size_t i = 2; i < in.size(); ++i) {
        // Every other triangle of a strip is wound the other way round.
        if (i % 2 == 0) out.insert(out.end(), {in[i - 2], in[i - 1], in[i]});
        else out.insert(out.end(), {in[i - 1], in[i - 2], in[i]});
      }
      return out;
    case TINYGLTF_MODE_TRIANGLE_FAN:
      // The fan 0, 1, 2, 3 gives 0, 1, 2 and 0, 2, 3, each sharing the first vertex.
      for (std::size_t i = 2; i < in.size(); ++i) out.insert(out.end(), {in[0], in[i - 1], in[i]});
      return out;
    default:
      return out;
  }
}

// Needs a model that has passed checkModel, as the texture index is used without another check. A
// missing texture, source or picture leaves the material without an image and is no error.
std::shared_ptr<const MeshMaterial> makeMaterial(const tinygltf::Model& m, const tinygltf::Material& source,
                                                 const std::vector<PicturePtr>& pictureOf) {
  auto material = std::make_shared<MeshMaterial>();
  const auto& factor = source.pbrMetallicRoughness.baseColorFactor;
  if (factor.size() == 4)
    material->baseColor = Vec4(static_cast<float>(factor[0]), static_cast<float>(factor[1]),
                               static_cast<float>(factor[2]), static_cast<float>(factor[3]));
  const int texture = source.pbrMetallicRoughness.baseColorTexture.index;
  if (texture >= 0) {
    const int image = m.textures[static_cast<std::size_t>(texture)].source;
    if (image >= 0 && static_cast<std::size_t>(image) < pictureOf.size())
      material->baseColorTexture = pictureOf[static_cast<std::size_t>(image)];
  }
  // Any other text, not just OPAQUE, ends as Opaque.
  material->alphaMode = source.alphaMode == "BLEND" ? AlphaMode::Blend
                        : source.alphaMode == "MASK" ? AlphaMode::Mask
                                                     : AlphaMode::Opaque;
  material->alphaCutoff = static_cast<float>(source.alphaCutoff);
  material->doubleSided = source.doubleSided;
  material->unlit = source.extensions.count("KHR_materials_unlit") > 0;
  return material;
}

// The primitives of a mesh that share a material and the same vertex attributes, as one:
// the compositor pays for every draw, and a mesh cut into a thousand pieces of one
// material draws as one piece. Opaque and masked pieces are drawn against the depth
// buffer, so their order does not show; a blended piece joins only the one just before it,
// so that what is seen through stays in its order.
void mergeByMaterial(Mesh& mesh) {
  std::vector<MeshPrimitive> merged;
  // Materials are compared by pointer, so two materials with equal values stay apart. Having
  // normals or texture coordinates must agree, or the joined arrays would no longer match the
  // positions one for one. The bound on the sum keeps every shifted index within 32 bits.
  auto canJoin = [](const MeshPrimitive& into, const MeshPrimitive& p) {
    return into.material == p.material && into.normals.empty() == p.normals.empty() &&
           into.uvs.empty() == p.uvs.empty() &&
           into.positions.size() + p.positions.size() <= std::numeric_limits<std::uint32_t>::max();
  };
  for (MeshPrimitive& p : mesh.primitives) {
    auto into = merged.end();
    if (p.material && p.material->alphaMode == AlphaMode::Blend) {
      if (!merged.empty() && canJoin(merged.back(), p)) into = merged.end() - 1;
    } else {
      into = std::find_if(merged.begin(), merged.end(), [&](const MeshPrimitive& m) { return canJoin(m, p); });
    }
    // Nothing is pushed once a partner has been found, so the iterator stays valid for the appends
    // below.
    if (into == merged.end()) {
      merged.push_back(std::move(p));
      continue;
    }
    // Taken before the positions are appended, as it is the number of vertices already there.
    // Joining onto 4 vertices turns index 2 of the new piece into 6.
    const auto offset = static_cast<std::uint32_t>(into->positions.size());
    into->positions.insert(into->positions.end(), p.positions.begin(), p.positions.end());
    into->normals.insert(into->normals.end(), p.normals.begin(), p.normals.end());
    into->uvs.insert(into->uvs.end(), p.uvs.begin(), p.uvs.end());
    into->indices.reserve(into->indices.size() + p.indices.size());
    for (std::uint32_t i : p.indices) into->indices.push_back(i + offset);
  }
  mesh.primitives = std::move(merged);
}

// Builds one mesh from the primitives that draw triangles; the others are passed over before the
// reader charges their elements, and the result may have no primitives at all. Each attribute is
// read as floats and copied over, indices are brought to a plain triangle list, and
// mergeByMaterial joins what it can at the end. Accessor and material indexes must have passed
// checkModel.
Result<std::shared_ptr<const Mesh>> makeMesh(const tinygltf::Model& m, std::size_t meshIndex, AccessorReader& reader,
                                             const std::vector<std::shared_ptr<const MeshMaterial>>& materials,
                                             const std::shared_ptr<const MeshMaterial>& defaultMaterial) {
  auto mesh = std::make_shared<Mesh>();
  const std::string which = "mesh " + std::to_string(meshIndex);
  for (const tinygltf::Primitive& p : m.meshes[meshIndex].primitives) {
    const auto position = p.attributes.find("POSITION");
    if (position == p.attributes.end()) continue;
    if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != TINYGLTF_MODE_TRIANGLE_STRIP && p.mode != TINYGLTF_MODE_TRIANGLE_FAN)
      continue;
    MeshPrimitive out;
    auto positions = reader.floats(position->second, 3);
    if (!positions) return Error{positions.error()};
    const std::size_t vertices = positions->size() / 3;
    // An accessor of no elements draws nothing, and its data may be no memory at all.
    if (vertices == 0) continue;
    out.positions.resize(vertices);
    // Copying the bytes needs a position to be exactly three floats in a row; the copies of
    // normals and texture coordinates below rest on the same kind of layout.
    std::memcpy(out.positions.data(), positions->data(), positions->size() * sizeof(float));

    // Normals and texture coordinates go with the positions one for one, or not at all.
    if (const auto normal = p.attributes.find("NORMAL"); normal != p.attributes.end()) {
      auto normals = reader.floats(normal->second, 3);
      if (!normals) return Error{normals.error()};
      if (normals->size() != positions->size()) return Error{which + " has normals that do not match its positions"};
      out.normals.resize(vertices);
      std::memcpy(out.normals.data(), normals->data(), normals->size() * sizeof(float));
    }
    if (const auto uv = p.attributes.find("TEXCOORD_0"); uv != p.attributes.end()) {
      auto uvs = reader.floats(uv->second, 2);
      if (!uvs) return Error{uvs.error()};
      if (uvs->size() / 2 != vertices) return Error{which + " has texture coordinates that do not match its positions"};
      out.uvs.resize(vertices);
      std::memcpy(out.uvs.data(), uvs->data(), uvs->size() * sizeof(float));
    }

    std::vector<std::uint32_t> indices;
    if (p.indices >= 0) {
      auto read = reader.indices(p.indices);
      if (!read) return Error{read.error()};
      indices = std::move(read).value();
      // meshCost subscripts the positions by these indices with no check of its own, so each must
      // be below the vertex count.
      for (std::uint32_t i : indices)
        if (i >= vertices) return Error{which + " has an index past its vertices"};
    } else {
      // Without indices the vertices are drawn in their order; writing that out as 0, 1, 2 and so
      // on lets triangleList treat both cases alike.
      indices.resize(vertices);
      for (std::size_t i = 0; i < vertices; ++i) indices[i] = static_cast<std::uint32_t>(i);
    }
    out.indices = triangleList(p.mode, std::move(indices));
    out.material = p.material >= 0 ? materials[static_cast<std::size_t>(p.material)] : defaultMaterial;
    mesh->primitives.push_back(std::move(out));
  }
  mergeByMaterial(*mesh);
  return std::shared_ptr<const Mesh>(std::move(mesh));
}

// A full matrix wins over separate parts. Any part that is missing or of the wrong length leaves
// the value out already had.
void placeNode(const tinygltf::Node& n, GltfPackage::Node& out) {
  auto f = [](double v) { return static_cast<float>(v); };
  if (n.matrix.size() == 16) {
    Mat4 matrix;
    // glTF stores matrices column by column, as glm does, so elements 12 to 14, the translation,
    // land in matrix[3][0] to matrix[3][2].
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) matrix[c][r] = f(n.matrix[static_cast<std::size_t>(c * 4 + r)]);
    decomposeTransform(matrix, out.position, out.rotation, out.scale);
    return;
  }
  if (n.translation.size() == 3) out.position = Vec3(f(n.translation[0]), f(n.translation[1]), f(n.translation[2]));
  if (n.rotation.size() == 4) {
    const Quat q(f(n.rotation[3]), f(n.rotation[0]), f(n.rotation[1]), f(n.rotation[2]));  // glTF keeps x, y, z, w
    // A rotation of length zero cannot be normalised without dividing by zero, so the rotation
    // already in out is kept.
    if (glm::length(q) > 0) out.rotation = glm::normalize(q);
  }
  if (n.scale.size() == 3) out.scale = Vec3(f(n.scale[0]), f(n.scale[1]), f(n.scale[2]));
}

// The first root node of the default scene (the first scene when none is named), or of
// the node tree when the package has no scenes.
std::ptrdiff_t mainNodeOf(const tinygltf::Model& m) {
  // A default scene that is absent or out of range falls back to scene 0. A scene with no nodes
  // gives -1, without a search of the node tree.
  if (!m.scenes.empty()) {
    const std::size_t scene = indexIn(m.defaultScene, m.scenes) ? static_cast<std::size_t>(m.defaultScene) : 0;
    return m.scenes[scene].nodes.empty() ? -1 : m.scenes[scene].nodes.front();
  }
  std::vector<bool> isChild(m.nodes.size(), false);
  for (const auto& n : m.nodes)
    for (int c : n.children) isChild[static_cast<std::size_t>(c)] = true;
  for (std::size_t i = 0; i < m.nodes.size(); ++i)
    if (!isChild[i]) return static_cast<std::ptrdiff_t>(i);
  // Reached only when there are no nodes, since a tree accepted by checkTree has a root.
  return -1;
}

// What one mesh costs in its own space: its counts, and the area of its triangles and of
// the squares of their longest edges, which become pixels once the mesh is placed and seen.
// The rasteriser walks each triangle's bounding box, and a box is never larger than that
// square, so a thin sliver across the screen costs what its box costs.
struct MeshCost {
  // A draw is one primitive left after merging. All sums are for a single placement; drawCostOf
  // adds them again for each instance.
  std::uint64_t draws = 0, vertices = 0, triangles = 0;
  double area = 0, boxes = 0;
  Bounds bounds;
};

MeshCost meshCost(const Mesh& mesh) {
  MeshCost c;
  c.bounds = mesh.bounds();
  for (const MeshPrimitive& p : mesh.primitives) {
    ++c.draws;
    c.vertices += p.positions.size();
    c.triangles += p.indices.size() / 3;
    // For a right triangle with sides 3, 4 and 5 the area grows by 6 and the boxes by 25, the
    // square of the longest edge.
    for (std::size_t t = 0; t + 2 < p.indices.size(); t += 3) {
      const Vec3 a = p.positions[p.indices[t]], b = p.positions[p.indices[t + 1]], d = p.positions[p.indices[t + 2]];
      c.area += 0.5 * glm::length(glm::cross(b - a, d - a));
      const double longest = std::max({glm::distance(a, b), glm::distance(b, d), glm::distance(d, a)});
      c.boxes += longest * longest;
    }
  }
  return c;
}

// The most a matrix stretches any length: its largest singular value, by power iteration.
double largestStretch(const glm::mat3& m) {
  // The eigenvalues of this product are the squares of the matrix's singular values, which is why
  // a root is taken below.
  const glm::mat3 square = glm::transpose(m) * m;
  Vec3 v(0.577f, 0.577f, 0.577f);
  double stretch = 0;
  // Each round multiplies and brings v back to length one, turning it towards the direction
  // stretched most. For a uniform scale of 2 the product scales by 4, so the length settles at 4
  // and the stretch at 2. Overflow gives infinity, which drawCostOf passes on; a matrix that
  // flattens v to nothing gives 0.
  for (int i = 0; i < 32; ++i) {
    const Vec3 next = square * v;
    const float length = glm::length(next);
    if (!std::isfinite(length)) return std::numeric_limits<double>::infinity();
    if (!(length > 0)) return 0;
    v = next / length;
    stretch = std::sqrt(static_cast<double>(length));
  }
  return stretch;
}

}  // namespace

// Estimates the cost of all the nodes together, from every root and not just the main node. The
// children must be valid indexes that form a tree, as nothing is checked here. World matrices are
// carried down a list of pending nodes, and the totals are turned into pixels at the end, when the
// bounds of the whole are known.
DrawCost drawCostOf(const std::vector<GltfPackage::Node>& nodes, const DrawPace& pace) {
  std::vector<bool> isChild(nodes.size(), false);
  for (const GltfPackage::Node& n : nodes)
    for (std::size_t c : n.children) isChild[c] = true;
  std::vector<std::pair<std::size_t, Mat4>> pending;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (!isChild[i]) pending.emplace_back(i, Mat4(1.0f));
  // Keyed by the mesh pointer, so a mesh placed many times has its triangles walked once.
  std::map<const Mesh*, MeshCost> costs;
  DrawCost cost;
  double area = 0, boxes = 0;
  std::optional<Bounds> bounds;
  while (!pending.empty()) {
    // A copy, because pop_back destroys the entry and the pushes below may move the list.
    const auto [index, parent] = pending.back();
    pending.pop_back();
    const GltfPackage::Node& node = nodes[index];
    const Mat4 world = parent * composeTransform(node.position, node.rotation, node.scale);
    if (node.mesh) {
      auto at = costs.find(node.mesh.get());
      if (at == costs.end()) at = costs.emplace(node.mesh.get(), meshCost(*node.mesh)).first;
      const MeshCost& c = at->second;
      // An instance's triangles grow at most by the most its placement stretches, so the
      // sums bound the cost whichever way the package is turned.
      const double stretch = largestStretch(glm::mat3(world));
      cost.draws += c.draws;
      cost.vertices += c.vertices;
      cost.triangles += c.triangles;
      // Areas grow with the square of lengths: a stretch of 2 makes them 4 times as large.
      area += c.area * stretch * stretch;
      boxes += c.boxes * stretch * stretch;
      // A mesh without primitives draws nothing, so its bounds must not widen those of the
      // package.
      if (c.draws > 0) {
        const Bounds placed = c.bounds.transformed(world);
        if (bounds) bounds->encapsulate(placed);
        else bounds = placed;
      }
    }
    for (std::size_t child : node.children) pending.emplace_back(child, world);
  }
  const double diagonal = bounds ? glm::length(bounds->size()) : 0;
  if (!std::isfinite(diagonal) || !std::isfinite(area) || !std::isfinite(boxes)) {
    // An infinite cost lets convert refuse the package, where a NaN or overflowed sum could not be
    // compared sensibly.
    cost.boxPixels = cost.pixels = std::numeric_limits<double>::infinity();
  } else if (diagonal > 0) {
    // The package is taken as scaled until its diagonal fills the given share of the screen's
    // height. With a share of 0.5, a height of 1000 and a diagonal of 2, a unit is 250 pixels and
    // an area of 3 becomes 3 * 250 * 250 = 187500. Doubling the size of the whole package changes
    // nothing, as area and diagonal grow together.
    const double pixelsPerUnit = pace.heightShare * pace.screenHeight / diagonal;
    cost.boxPixels = boxes * pixelsPerUnit * pixelsPerUnit;
    cost.pixels = area * pixelsPerUnit * pixelsPerUnit;
  }
  return cost;
}

namespace {

// One decimal below 10 and none from there on: 3.14 gives 3.1 and 42.4 gives 42. snprintf cuts a
// text too long for the buffer.
std::string roundedText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, value < 10 ? "%.1f" : "%.0f", value);
  return text;
}

Result<std::shared_ptr<GltfPackage>> convert(const tinygltf::Model& m, const std::vector<PicturePtr>& pictureOf,
                                             const PackageLimits& limits) {
  if (Status checked = checkModel(m); !checked) return Error{checked.error()};
  if (Status checked = checkTree(m, limits); !checked) return Error{checked.error()};

  // One shared material for each glTF material, at the same index, and a single default below;
  // mergeByMaterial needs this sharing, as it compares pointers.
  std::vector<std::shared_ptr<const MeshMaterial>> materials;
  for (const auto& material : m.materials) materials.push_back(makeMaterial(m, material, pictureOf));
  const auto defaultMaterial = std::make_shared<const MeshMaterial>();

  // One reader for all meshes, so that its element count runs over the whole package.
  AccessorReader reader(m, limits);
  std::vector<std::shared_ptr<const Mesh>> meshes;
  for (std::size_t i = 0; i < m.meshes.size(); ++i) {
    auto mesh = makeMesh(m, i, reader, materials, defaultMaterial);
    if (!mesh) return Error{mesh.error()};
    meshes.push_back(std::move(mesh).value());
  }

  // Nodes keep their glTF indexes, so the children and the result of mainNodeOf can be carried
  // over unchanged.
  std::vector<GltfPackage::Node> nodes(m.nodes.size());
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    const tinygltf::Node& n = m.nodes[i];
    nodes[i].name = n.name;
    placeNode(n, nodes[i]);
    if (n.mesh >= 0) nodes[i].mesh = meshes[static_cast<std::size_t>(n.mesh)];
    for (int c : n.children) nodes[i].children.push_back(static_cast<std::size_t>(c));
  }
  const DrawCost cost = drawCostOf(nodes, limits.pace);
  const double milliseconds = limits.pace.milliseconds(cost);
  // Written as a negated comparison so that a NaN is refused as well as a time over the limit.
  if (!(milliseconds <= limits.maxDrawMilliseconds)) {
    const double screens = cost.pixels / (static_cast<double>(limits.pace.screenWidth) * limits.pace.screenHeight);
    return Error{"it is too costly to draw: " + std::to_string(cost.triangles) + " triangles in " +
                 std::to_string(cost.draws) + " draws, covering the screen " + roundedText(screens) +
                 " times over at its counted size, about " + roundedText(milliseconds) + " ms a frame against the " +
                 roundedText(limits.maxDrawMilliseconds) + " ms allowed"};
  }
  return std::make_shared<GltfPackage>(std::move(nodes), mainNodeOf(m), cost);
}

bool isBinary(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
}

}  // namespace

double DrawPace::milliseconds(const DrawCost& cost) const {
  const double nanoseconds = perDraw * static_cast<double>(cost.draws) + perVertex * static_cast<double>(cost.vertices) +
                             perTriangle * static_cast<double>(cost.triangles) + perBoxPixel * cost.boxPixels +
                             perPixel * cost.pixels;
  return nanoseconds / 1e6;
}

// An empty name asks for the main node, which is -1 when the package has none. When several nodes
// share a name the one with the lowest index is found; an unknown name gives -1.
std::ptrdiff_t GltfPackage::find(const std::string& objectName) const {
  if (objectName.empty()) return main_;
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].name == objectName) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

// Creates the named node and everything below it, and returns the object at the top, or null
// before the world is touched when find has no answer. The transforms of the node's own ancestors
// in the package are not applied: it gets its local placement alone.
SceneObject* GltfPackage::instantiate(const std::string& objectName, World& world) const {
  const std::ptrdiff_t top = find(objectName);
  if (top < 0) return nullptr;
  // Breadth by breadth with a list of its own, so that a deep tree cannot use up the stack.
  std::vector<std::pair<std::size_t, SceneObject*>> pending;
  SceneObject& root = world.createObject(nodes_[static_cast<std::size_t>(top)].name);
  pending.emplace_back(static_cast<std::size_t>(top), &root);
  while (!pending.empty()) {
    // Copied out before pop_back, as the pushes in the loop reuse and may move the list's memory.
    auto [index, object] = pending.back();
    pending.pop_back();
    const Node& node = nodes_[index];
    Transform& t = object->transform();
    t.setLocalPosition(node.position);
    t.setLocalRotation(node.rotation);
    t.setLocalScale(node.scale);
    if (node.mesh) object->addComponent<MeshRenderer>().meshes.push_back(node.mesh);
    for (std::size_t child : node.children) pending.emplace_back(child, &object->createChild(nodes_[child].name));
  }
  return &root;
}

Result<std::shared_ptr<GltfPackage>> loadGltfPackage(std::span<const std::uint8_t> bytes, const Pictures& pictures,
                                                     const PackageLimits& limits) {
  if (bytes.size() > limits.maxBytes)
    return Error{"the package is larger than " + std::to_string(limits.maxBytes) + " bytes"};
  // The library takes the length as an unsigned int, so a larger size would be cut short by the
  // cast below.
  if (bytes.size() > std::numeric_limits<unsigned int>::max()) return Error{"the package is too large to read"};

  // Has to run before the library is given the bytes, since the limits on nesting and counts
  // protect the library's own reading.
  if (Status scanned = scanPackageJson(bytes, limits); !scanned) return Error{scanned.error()};

  tinygltf::Model model;
  ReadContext context{pictures, limits, model, std::nullopt, {}, {}, 0};
  tinygltf::TinyGLTF gltf;
  gltf.SetFsCallbacks({&noFileExists, &keepPath, &readNoFile, &writeNoFile, &context});
  gltf.SetImageLoader(&decodeImage, &context);

  std::string error, warning;
  bool read = false;
  try {
    const auto length = static_cast<unsigned int>(bytes.size());
    if (isBinary(bytes)) {
      read = gltf.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(), length, "");
    } else {
      read = gltf.LoadASCIIFromString(&model, &error, &warning, reinterpret_cast<const char*>(bytes.data()), length, "");
    }
  } catch (const std::exception& e) {
    error = e.what();
    read = false;
  }
  // Looked at before read, so that an outside file or a failed image is refused even if the
  // library carried on without it, and is named in plain words if it did not.
  if (context.externalFile) return Error{"the package refers to an external file: " + *context.externalFile};
  if (!context.imageError.empty()) return Error{context.imageError};
  if (!read) {
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    return Error{"not a glTF package: " + (error.empty() ? std::string("it cannot be read") : error)};
  }
  return convert(model, context.pictureOf, limits);
}

// Does the whole load, under the default limits, and throws the package away, so bytes that pass
// have been decoded, converted and costed just as in a real load with those limits.
Status checkPackageBytes(std::span<const std::uint8_t> bytes, const Pictures& pictures) {
  auto package = loadGltfPackage(bytes, pictures);
  if (!package) return Error{package.error()};
  return Status::success();
}

}  // namespace qm
