#pragma once
// The compositor's drawing primitives on an RGB frame (rows top to bottom): pictures on
// quads under any projective map, plain-coloured rectangles, and textured, shaded
// triangles with a depth buffer. Internal to the compositor: only its .cpp files include
// this, so OpenCV stays out of the headers the app reaches.

#include "engine/Math.h"
#include "engine/Picture.h"

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace qm::render {

// A pinhole in frame pixels looking down the engine's camera space (x right, y up, z
// forward), with the frame's pixel centres at integers and y down.
struct Projection {
  float fx = 1, fy = 1, cx = 0, cy = 0;
  float nearPlane = 0.01f;

  Vec2 toPixel(Vec3 p) const { return {cx + fx * p.x / p.z, cy - fy * p.y / p.z}; }
  // Camera-space points to homogeneous pixels: [u v 1] ~ matrix * [x y z].
  glm::mat3 matrix() const;
};

// Depth per pixel as 1/z (0: nothing yet), so that it interpolates linearly on screen.
class DepthBuffer {
 public:
  void reset(int width, int height);
  float* row(int y) { return values_.data() + static_cast<std::size_t>(y) * width_; }
  bool active() const { return width_ > 0; }
  void disable() { width_ = 0; }

 private:
  int width_ = 0;
  std::vector<float> values_;
};

// Part of a picture, in shares of its width and height from its top-left corner.
struct UvRect {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

enum class Blend {
  Opaque,  // the picture's alpha is ignored
  Alpha,   // blended by the picture's alpha times the colour's
};

struct QuadStyle {
  Vec4 color{1, 1, 1, 1};  // multiplied into the picture
  Blend blend = Blend::Opaque;
};

// The frame's pixels as a Mat (no copy).
cv::Mat frameView(Picture& frame);

// Working pictures kept from one draw to the next: a frame's worth of allocations that
// would otherwise be made and given back for every quad.
struct Scratch {
  cv::Mat warped[5];  // by channel count
  cv::Mat mask;
  // A size x type region of store, which grows as needed and is never shrunk.
  static cv::Mat region(cv::Mat& store, cv::Size size, int type);
};

// A picture (or, without one, the colour alone) on the parallelogram whose corners are
// given in camera space (top-left, top-right, bottom-left: the picture's uv.u0 v0, u1 v0
// and u0 v1 corners). The part in front of the near plane is drawn. With a depth buffer,
// covered pixels write their depth, so that meshes drawn later hide behind the quad.
void drawQuad(cv::Mat& frame, Scratch& scratch, DepthBuffer* depth, const Projection& projection,
              const Picture* picture, UvRect uv, const std::array<Vec3, 3>& corners, const QuadStyle& style);

// A picture or a colour over frame pixels [x0, x1) x [y0, y1) (fractions allowed), no
// projection.
void drawRect(cv::Mat& frame, Scratch& scratch, const Picture* picture, UvRect uv, Vec2 topLeft, Vec2 bottomRight,
              const QuadStyle& style);

// Blends colour over the frame through an 8-bit coverage mask whose top-left pixel lands
// at (x, y); parts outside the frame are cut.
void blendMask(cv::Mat& frame, const cv::Mat& mask, int x, int y, Vec4 color);

// One triangle's corner after the camera transform.
struct MeshVertex {
  Vec3 position;  // camera space
  Vec2 uv;
  float light = 1;  // shading factor, 1 unlit
};

struct MeshStyle {
  Vec4 baseColor{1, 1, 1, 1};
  const Picture* texture = nullptr;
  enum Mode { Opaque, Mask, Blend } mode = Opaque;
  float alphaCutoff = 0.5f;
  bool doubleSided = false;
};

// A triangle, depth-tested against and (unless blended) written into depth. Triangles
// counter-clockwise as the camera sees them face it; the others are culled unless
// double-sided.
void drawTriangle(cv::Mat& frame, DepthBuffer& depth, const Projection& projection, const MeshVertex& a,
                  const MeshVertex& b, const MeshVertex& c, const MeshStyle& style);

}  // namespace qm::render
