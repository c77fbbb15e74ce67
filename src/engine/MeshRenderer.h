#pragma once
// Triangle meshes and the renderer that draws them at its object's placement.
//
// A Mesh is plain data, shared between every copy of the object that shows it: copies of
// a model hold the same meshes, materials and textures and differ only in placement.

#include "engine/Math.h"
#include "engine/Picture.h"
#include "engine/Renderer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

// An axis-aligned box, by centre and half size along each axis.
struct Bounds {
  Vec3 center{0, 0, 0};
  Vec3 extents{0, 0, 0};

  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
  // The smallest box holding both.
  void encapsulate(const Bounds& other);
  // The box around these corners after a transform.
  Bounds transformed(const Mat4& m) const;
  static Bounds fromMinMax(Vec3 lo, Vec3 hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
};

enum class AlphaMode { Opaque, Mask, Blend };

struct MeshMaterial {
  Vec4 baseColor{1, 1, 1, 1};  // RGBA, 0..1, multiplied into the texture
  PicturePtr baseColorTexture;  // null for none
  AlphaMode alphaMode = AlphaMode::Opaque;
  float alphaCutoff = 0.5f;
  bool doubleSided = false;
  bool unlit = false;  // drawn in its own colours, without shading
};

// One draw: triangles sharing a material. Vertex arrays are indexed by indices, three per
// triangle, counter-clockwise seen from the front. normals and uvs are empty or one per
// position.
struct MeshPrimitive {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<std::uint32_t> indices;
  std::shared_ptr<const MeshMaterial> material;
};

struct Mesh {
  std::vector<MeshPrimitive> primitives;
  // The box around every position, in the mesh's own space.
  Bounds bounds() const;
};

class MeshRenderer : public Renderer {
 public:
  std::vector<std::shared_ptr<const Mesh>> meshes;

  // The box around every mesh after the object's world placement; empty (zero extents,
  // at the object's position) without meshes.
  Bounds worldBounds() const;
  Bounds localBounds() const;
};

}  // namespace qm
