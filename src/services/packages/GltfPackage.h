#pragma once
// Asset packages in glTF 2.0: a .glb, or a .gltf whose buffers and images are embedded as
// data URIs. The objects of a package are its nodes; the object of a name is the first
// node of that name in the file, found anywhere in the node tree, and the main object is
// the first root node of the default scene.
//
// A package must hold everything it needs: one that refers to a file outside itself,
// whose accessors or buffer views run past their data, that breaks its own node tree, or
// that is larger than the limits is refused with the reason.

#include "engine/Math.h"
#include "engine/Result.h"
#include "platform/Packages.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qm {

struct Mesh;
class Pictures;

// What drawing a package costs the compositor in one frame, counted when the package
// stands as tall as a share of the reference screen: every draw, vertex and triangle, the
// pixels of the triangles' bounding boxes (an upper bound) and the pixels they cover, as
// if every triangle were seen. Primitives of a mesh that share a material are drawn as one.
struct DrawCost {
  std::uint64_t draws = 0;
  std::uint64_t vertices = 0;
  std::uint64_t triangles = 0;
  double boxPixels = 0;
  double pixels = 0;
};

// The compositor's pace, in nanoseconds each, as BM_CompositorPace in
// bench/frame_compose_bench measures it on one desktop core (a covered pixel: textured,
// every layer nearer than the last), rounded up.
struct DrawPace {
  double perDraw = 300;
  double perVertex = 8;
  double perTriangle = 80;
  double perBoxPixel = 0.7;
  double perPixel = 38;
  int screenWidth = 1280;
  int screenHeight = 720;
  // The share of the screen's height the package's bounding box fills when it is counted:
  // a model on a marker seen at arm's length. A pinch that makes it fill the screen costs
  // at most four times the pixels.
  double heightShare = 0.5;

  double milliseconds(const DrawCost& cost) const;
};

struct PackageLimits {
  std::uint64_t maxBytes = 64ull << 20;  // the package file itself
  // Vertices and indices read from its accessors, all meshes together; accessors shared by
  // many meshes count each time they are read.
  std::uint64_t maxElements = 16ull << 20;
  std::uint64_t maxTextureBytes = 256ull << 20;  // decoded pixels, all textures together
  // The shape of the package. Every node becomes a scene object and every mesh instance a
  // renderer drawn each frame, and the engine walks a branch from its top, so a package of
  // a few hundred kilobytes must not bring in millions of them. A large real model has
  // thousands of nodes, a skeleton a few dozen levels, a mesh one primitive per material.
  std::size_t maxJsonDepth = 128;
  std::size_t maxNodes = 10000;
  std::size_t maxMeshInstances = 2048;  // nodes with a mesh
  std::size_t maxNodeDepth = 128;       // levels from a root node down, the root being the first
  std::size_t maxPrimitivesPerMesh = 1024;
  std::size_t maxPrimitives = 4096;  // drawn: the primitives of every mesh instance, together
  // What a package may cost to draw in a frame at that pace: a package within every count
  // above may still ask for seconds a frame (thousands of parts laid over one another).
  DrawPace pace;
  double maxDrawMilliseconds = 20;
};

class GltfPackage final : public AssetPackage {
 public:
  struct Node {
    std::string name;
    Vec3 position{0, 0, 0};
    Quat rotation = kIdentityRotation;
    Vec3 scale{1, 1, 1};
    std::shared_ptr<const Mesh> mesh;  // null for a node without one
    std::vector<std::size_t> children;
  };

  GltfPackage(std::vector<Node> nodes, std::ptrdiff_t mainNode, DrawCost cost = {})
      : nodes_(std::move(nodes)), main_(mainNode), cost_(cost) {}

  bool contains(const std::string& objectName) const override { return find(objectName) >= 0; }
  // One scene object per node (name, local placement), each node's mesh in a MeshRenderer
  // that shares it with every other copy.
  SceneObject* instantiate(const std::string& objectName, World& world) const override;

  const std::vector<Node>& nodes() const { return nodes_; }
  // What all of it costs to draw in a frame.
  const DrawCost& drawCost() const { return cost_; }

 private:
  std::ptrdiff_t find(const std::string& objectName) const;

  std::vector<Node> nodes_;
  std::ptrdiff_t main_;  // -1 for none
  DrawCost cost_;
};

// What drawing every mesh instance of the tree of nodes costs at pace.
DrawCost drawCostOf(const std::vector<GltfPackage::Node>& nodes, const DrawPace& pace);

// Reads and checks a package held in memory; textures are decoded with pictures.
Result<std::shared_ptr<GltfPackage>> loadGltfPackage(std::span<const std::uint8_t> bytes, const Pictures& pictures,
                                                     const PackageLimits& limits = {});

// The same reading and checking, keeping nothing: the entry point for fuzzing the package
// reader.
Status checkPackageBytes(std::span<const std::uint8_t> bytes, const Pictures& pictures);

}  // namespace qm
