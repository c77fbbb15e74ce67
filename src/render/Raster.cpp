/*
 * Draws quads, rects, coverage masks and triangles into a three-channel 8-bit frame on the CPU.
 * Quads and rects first warp their picture into a scratch image and, like masks, end in
 * blendRegion, which picks a loop compiled for that combination; triangles are filled pixel by
 * pixel in fillTriangle. All of them put pixel centres at integer coordinates. Depth is kept as
 * 1/z, where 0 is infinitely far and larger is nearer: quads write it without testing, solid
 * triangles do both, and blended triangles only test. Scratch images are reused, so their contents
 * last only until the next draw that needs them.
 */
#include "render/Raster.h"

#include "vision/OpenCvPicture.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace qm::render {

namespace {

// Colours scale to 256 so that a shift by 8 replaces a division and full strength changes nothing:
// (200 * 256) >> 8 is 200.
struct Tint {
  int r, g, b, a;  // r, g, b in 0..256 (256 leaves a sample as it is), a in 0..255
  bool plain() const { return r == 256 && g == 256 && b == 256; }
};

// Components outside 0..1 are clamped. A red of 0.5 becomes 128, which turns a sample of 200 into
// 100.
Tint tintOf(Vec4 c) {
  auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return {static_cast<int>(std::lround(unit(c.r) * 256)), static_cast<int>(std::lround(unit(c.g) * 256)),
          static_cast<int>(std::lround(unit(c.b) * 256)), static_cast<int>(std::lround(unit(c.a) * 255))};
}

// Adding 127 rounds to the nearest value. With dst 100, src 200 and a 128, the sum 38427 / 255
// gives 150.
inline std::uint8_t mix(int dst, int src, int a) { return static_cast<std::uint8_t>((dst * (255 - a) + src * a + 127) / 255); }

// Where a quad's 1/z comes from on screen: for a plane n·X = d, 1/z is affine in pixels.
struct PlaneDepth {
  float du = 0, dv = 0, d0 = 0;
  float at(float u, float v) const { return du * u + dv * v + d0; }
};

// Blends the region roi of the frame with a warped picture of Channels channels (0: the
// tint's colour alone) through an optional coverage mask, and writes depth where a pixel
// is mostly covered. Each combination is its own loop, without a test per pixel.
template <int Channels, bool Alpha, bool Tinted, bool Masked, bool Depth>
void blendLoop(cv::Mat& frame, cv::Rect roi, const cv::Mat* warped, const cv::Mat* mask, const Tint& t,
               DepthBuffer* depth, const PlaneDepth* plane) {
  // Turns the 0..256 scale back into bytes: 256 gives 255 and 128 gives 127.
  const int colour[3] = {std::min(255, t.r * 255 / 256), std::min(255, t.g * 255 / 256), std::min(255, t.b * 255 / 256)};
  for (int y = 0; y < roi.height; ++y) {
    std::uint8_t* out = frame.ptr<std::uint8_t>(roi.y + y) + roi.x * 3;
    // The mask and the warped picture start at the region's corner, while the frame and depth rows
    // span the full width and need roi added.
    const std::uint8_t* m = Masked ? mask->ptr<std::uint8_t>(y) : nullptr;
    const std::uint8_t* src = Channels ? warped->ptr<std::uint8_t>(y) : nullptr;
    float* z = Depth ? depth->row(roi.y + y) + roi.x : nullptr;
    for (int x = 0; x < roi.width; ++x, out += 3) {
      int a = Masked ? m[x] : 255;
      if (Masked && a == 0) continue;
      int r, g, b;
      if constexpr (Channels > 0) {
        const std::uint8_t* s = src + x * Channels;
        r = s[0], g = s[1], b = s[2];
        if (Tinted) r = (r * t.r) >> 8, g = (g * t.g) >> 8, b = (b * t.b) >> 8;
        // Coverage, picture alpha and tint alpha multiply, each out of 255: 255 * 128 * 255 /
        // 65025 is 128. The largest product, 255 cubed, still fits an int.
        if (Alpha) a = a * (Channels == 4 ? s[3] : 255) * t.a / (255 * 255);
      } else {
        r = colour[0], g = colour[1], b = colour[2];
        if (Alpha) a = a * t.a / 255;
      }
      if (a == 0) continue;
      if (a == 255) {
        out[0] = static_cast<std::uint8_t>(r), out[1] = static_cast<std::uint8_t>(g), out[2] = static_cast<std::uint8_t>(b);
      } else {
        out[0] = mix(out[0], r, a), out[1] = mix(out[1], g, a), out[2] = mix(out[2], b, a);
      }
      // Faint edges and mostly transparent pixels leave no depth, so meshes behind them can still
      // show.
      if (Depth && a >= 128) {
        const float w = plane->at(static_cast<float>(roi.x + x), static_cast<float>(roi.y + y));
        // Keeps the nearest surface when quads overlap. The colour above was written whatever the
        // depth said.
        if (w > z[x]) z[x] = w;
      }
    }
  }
}

// This and blendTinted turn run-time choices into template arguments, one at a time, until
// blendLoop has them all.
template <int Channels, bool Alpha, bool Tinted, bool Masked>
void blendWithDepth(cv::Mat& frame, cv::Rect roi, const cv::Mat* warped, const cv::Mat* mask, const Tint& t,
                    DepthBuffer* depth, const PlaneDepth* plane) {
  if (depth) {
    blendLoop<Channels, Alpha, Tinted, Masked, true>(frame, roi, warped, mask, t, depth, plane);
  } else {
    blendLoop<Channels, Alpha, Tinted, Masked, false>(frame, roi, warped, mask, t, depth, plane);
  }
}

template <int Channels, bool Alpha>
void blendTinted(cv::Mat& frame, cv::Rect roi, const cv::Mat* warped, const cv::Mat* mask, const Tint& t,
                 DepthBuffer* depth, const PlaneDepth* plane) {
  // Without a picture the tint already is the colour, so multiplying by it again would darken it.
  const bool tinted = Channels > 0 && !t.plain();
  if (tinted && mask) return blendWithDepth<Channels, Alpha, true, true>(frame, roi, warped, mask, t, depth, plane);
  if (tinted) return blendWithDepth<Channels, Alpha, true, false>(frame, roi, warped, mask, t, depth, plane);
  if (mask) return blendWithDepth<Channels, Alpha, false, true>(frame, roi, warped, mask, t, depth, plane);
  blendWithDepth<Channels, Alpha, false, false>(frame, roi, warped, mask, t, depth, plane);
}

void blendRegion(cv::Mat& frame, cv::Rect roi, const cv::Mat* warped, const cv::Mat* mask, const QuadStyle& style,
                 DepthBuffer* depth, const PlaneDepth* plane) {
  const Tint t = tintOf(style.color);
  const bool alpha = style.blend == Blend::Alpha;
  // No warped picture counts as 0 channels. Anything other than 3 or 4 is drawn in the style's
  // colour alone.
  const int channels = warped ? warped->channels() : 0;
  if (channels == 4) {
    alpha ? blendTinted<4, true>(frame, roi, warped, mask, t, depth, plane)
          : blendTinted<4, false>(frame, roi, warped, mask, t, depth, plane);
  } else if (channels == 3) {
    alpha ? blendTinted<3, true>(frame, roi, warped, mask, t, depth, plane)
          : blendTinted<3, false>(frame, roi, warped, mask, t, depth, plane);
  } else {
    alpha ? blendTinted<0, true>(frame, roi, warped, mask, t, depth, plane)
          : blendTinted<0, false>(frame, roi, warped, mask, t, depth, plane);
  }
}

// The picture's pixels (index coordinates) to the unit square of its uv rect.
glm::mat3 pictureToUnit(const Picture& picture, UvRect uv) {
  const float w = static_cast<float>(picture.width), h = static_cast<float>(picture.height);
  const float du = (uv.u1 - uv.u0) * w, dv = (uv.v1 - uv.v0) * h;
  glm::mat3 s(1.0f);  // column-major: s[col][row]
  s[0][0] = 1.0f / du;
  s[1][1] = 1.0f / dv;
  // The centre of pixel i lies at i + 0.5 from the picture's edge. For a picture 100 wide with u
  // from 0 to 0.25, du is 25, so index 0 maps to 0.02 and index 24 to 0.98. Callers check usableUv
  // first, which keeps du and dv above zero.
  s[2][0] = (0.5f - uv.u0 * w) / du;
  s[2][1] = (0.5f - uv.v0 * h) / dv;
  return s;
}

cv::Matx33d toCv(const glm::mat3& m) {
  cv::Matx33d out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out(r, c) = m[c][r];
  return out;
}

bool usableUv(const Picture* picture, UvRect uv) {
  // When this fails, the shape is still drawn, filled with the style's colour.
  return picture && picture->valid() && uv.u1 > uv.u0 && uv.v1 > uv.v0;
}

// The polygon's part with z >= nearPlane.
std::vector<Vec3> clipNear(const std::vector<Vec3>& polygon, float nearPlane) {
  std::vector<Vec3> out;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vec3& a = polygon[i];
    const Vec3& b = polygon[(i + 1) % polygon.size()];
    const bool aIn = a.z >= nearPlane, bIn = b.z >= nearPlane;
    if (aIn) out.push_back(a);
    // An edge that crosses the plane adds its crossing point, and since its ends lie on different
    // sides the divisor is not zero. From z 0 to z 2 with the plane at 0.5, the point is a quarter
    // of the way along. A quad can come out with five corners.
    if (aIn != bIn) out.push_back(a + (b - a) * ((nearPlane - a.z) / (b.z - a.z)));
  }
  return out;
}

}  // namespace

glm::mat3 Projection::matrix() const {
  glm::mat3 k(0.0f);
  k[0][0] = fx;
  // Camera y points up and pixel rows run down, hence the minus. The last row passes z through as
  // the value to divide by.
  k[1][1] = -fy;
  k[2][0] = cx;
  k[2][1] = cy;
  k[2][2] = 1;
  return k;
}

void DepthBuffer::reset(int width, int height) {
  width_ = width;
  // 0 is 1/z at infinity, so the first surface at each pixel wins.
  values_.assign(static_cast<std::size_t>(width) * height, 0.0f);
}

// No copy is made: the picture must outlive the view, and its pixels must not be resized
// meanwhile.
cv::Mat frameView(Picture& frame) { return cv::Mat(frame.height, frame.width, CV_8UC3, frame.pixels.data()); }

cv::Mat Scratch::region(cv::Mat& store, cv::Size size, int type) {
  // The store only grows while its type stays the same: 640x480 asked for 800x100 becomes 800x480.
  // The returned corner still holds old contents, and its rows are spaced by the store's width.
  if (store.type() != type || store.cols < size.width || store.rows < size.height)
    store.create(std::max(store.rows, size.height), std::max(store.cols, size.width), type);
  return store(cv::Rect(cv::Point(0, 0), size));
}

void drawQuad(cv::Mat& frame, Scratch& scratch, DepthBuffer* depth, const Projection& projection,
              const Picture* picture, UvRect uv, const std::array<Vec3, 3>& corners, const QuadStyle& style) {
  const Vec3 origin = corners[0], across = corners[1] - corners[0], down = corners[2] - corners[0];
  const Vec3 normal = glm::cross(across, down);
  // The distance term of the plane; it is zero when the plane passes through the camera, and the
  // depth formula below divides by it.
  const float d = glm::dot(normal, origin);
  // Seen edge on (or through the camera's centre) it covers no area.
  if (std::abs(d) <= 1e-9f * glm::length(normal) || glm::length(normal) == 0) return;

  // The fourth corner completes the parallelogram. Clipping comes before projection, since points
  // at or behind the camera have no valid pixel.
  const std::vector<Vec3> polygon =
      clipNear({corners[0], corners[1], corners[1] + down, corners[2]}, projection.nearPlane);
  if (polygon.size() < 3) return;
  std::vector<Vec2> pixels;
  Vec2 lo(1e30f), hi(-1e30f);
  for (const Vec3& p : polygon) {
    pixels.push_back(projection.toPixel(p));
    lo = glm::min(lo, pixels.back());
    hi = glm::max(hi, pixels.back());
  }
  // Points close to the near plane can project far outside, so the outer bounds are limited before
  // they become ints. The + 2 leaves room for the exclusive end and the smoothed rim.
  const cv::Rect roi = cv::Rect(cv::Point(static_cast<int>(std::floor(std::max(lo.x, -1.0f))),
                                          static_cast<int>(std::floor(std::max(lo.y, -1.0f)))),
                                cv::Point(static_cast<int>(std::ceil(std::min(hi.x, 1e6f))) + 2,
                                          static_cast<int>(std::ceil(std::min(hi.y, 1e6f))) + 2)) &
                       cv::Rect(0, 0, frame.cols, frame.rows);
  if (roi.empty()) return;

  // Corners go to OpenCV in sixteenths of a pixel: 10.25 is passed as 164.
  constexpr int kShift = 4;
  std::vector<cv::Point> points;
  for (const Vec2& p : pixels)
    points.emplace_back(static_cast<int>(std::lround((p.x - roi.x) * (1 << kShift))),
                        static_cast<int>(std::lround((p.y - roi.y) * (1 << kShift))));
  cv::Mat mask = Scratch::region(scratch.mask, roi.size(), CV_8UC1);
  // The scratch mask still holds the last quad's shape.
  mask.setTo(cv::Scalar(0));
  // The smoothed line leaves partial coverage along the edges, which the blend treats as alpha.
  cv::fillConvexPoly(mask, points, cv::Scalar(255), cv::LINE_AA, kShift);

  cv::Mat warped;
  if (usableUv(picture, uv)) {
    // One store for each channel count, so switching between 3 and 4 channels does not reallocate.
    warped = Scratch::region(scratch.warped[picture->channels], roi.size(), CV_8UC(picture->channels));
    // Takes a point (s, t, 1) of the unit square to across * s + down * t + origin in camera
    // space.
    glm::mat3 plane(across, down, origin);
    glm::mat3 shift(1.0f);
    shift[2][0] = -static_cast<float>(roi.x);
    shift[2][1] = -static_cast<float>(roi.y);
    // Read from the right: picture pixel, unit square, quad in camera space, frame pixel, pixel
    // within the region.
    const glm::mat3 h = shift * projection.matrix() * plane * pictureToUnit(*picture, uv);
    // Pixels outside the quad get the replicated border here, and the mask then removes them.
    cv::warpPerspective(cvpic::viewOf(*picture), warped, toCv(h), roi.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  }
  PlaneDepth planeDepth;
  if (depth && depth->active()) {
    // A point seen at pixel (u, v) is z * ((u - cx) / fx, -(v - cy) / fy, 1). Putting that into
    // the plane's equation and dividing by z * d gives 1/z as a linear function of u and v. For a
    // plane facing the camera at z = 2, du and dv are 0 and d0 is 0.5.
    planeDepth.du = normal.x / (projection.fx * d);
    planeDepth.dv = -normal.y / (projection.fy * d);
    planeDepth.d0 = normal.z / d - planeDepth.du * projection.cx - planeDepth.dv * projection.cy;
  }
  blendRegion(frame, roi, warped.empty() ? nullptr : &warped, &mask, style,
              depth && depth->active() ? depth : nullptr, &planeDepth);
}

void drawRect(cv::Mat& frame, Scratch& scratch, const Picture* picture, UvRect uv, Vec2 topLeft, Vec2 bottomRight,
              const QuadStyle& style) {
  // Each edge is rounded by itself, so two rects that share an edge meet without a gap or an
  // overlap.
  const cv::Rect whole(cv::Point(static_cast<int>(std::lround(topLeft.x)), static_cast<int>(std::lround(topLeft.y))),
                       cv::Point(static_cast<int>(std::lround(bottomRight.x)),
                                 static_cast<int>(std::lround(bottomRight.y))));
  const cv::Rect roi = whole & cv::Rect(0, 0, frame.cols, frame.rows);
  if (roi.empty() || whole.width <= 0 || whole.height <= 0) return;
  cv::Mat warped;
  if (usableUv(picture, uv)) {
    warped = Scratch::region(scratch.warped[picture->channels], roi.size(), CV_8UC(picture->channels));
    // The picture's uv rect onto the rounded rect, then moved to the part on the frame.
    const glm::mat3 unit = pictureToUnit(*picture, uv);
    cv::Matx23d m;
    // Scales the unit position to the rounded width, goes back from edges to pixel centres with
    // the - 0.5, then shifts to the visible part. With whole.x at -30 and roi.x at 0, the picture
    // starts 30 pixels left of the region.
    m(0, 0) = unit[0][0] * whole.width, m(0, 1) = 0, m(0, 2) = unit[2][0] * whole.width - 0.5 + whole.x - roi.x;
    m(1, 0) = 0, m(1, 1) = unit[1][1] * whole.height, m(1, 2) = unit[2][1] * whole.height - 0.5 + whole.y - roi.y;
    cv::warpAffine(cvpic::viewOf(*picture), warped, m, roi.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  }
  // No mask, so the edges are hard, and no depth is written.
  blendRegion(frame, roi, warped.empty() ? nullptr : &warped, nullptr, style, nullptr, nullptr);
}

void blendMask(cv::Mat& frame, const cv::Mat& mask, int x, int y, Vec4 color) {
  const cv::Rect roi = cv::Rect(x, y, mask.cols, mask.rows) & cv::Rect(0, 0, frame.cols, frame.rows);
  if (roi.empty()) return;
  // Skips what hangs off the frame: at x = -5 the mask is read from its column 5.
  const cv::Mat part = mask(cv::Rect(roi.x - x, roi.y - y, roi.width, roi.height));
  QuadStyle style{color, Blend::Alpha};
  blendRegion(frame, roi, nullptr, &part, style, nullptr, nullptr);
}

// --- triangles

namespace {

struct Sample {
  float r, g, b, a;  // 0..1
};

Sample sampleTexture(const Picture& t, Vec2 uv) {
  // Repeat outside 0..1, bilinear between texel centres.
  const float x = (uv.x - std::floor(uv.x)) * t.width - 0.5f;
  const float y = (uv.y - std::floor(uv.y)) * t.height - 0.5f;
  const float fx = std::floor(x), fy = std::floor(y);
  const float ax = x - fx, ay = y - fy;
  // One turn is enough, because the indices lie at most one step outside. At uv 0 in a texture 4
  // wide, x is -0.5, so columns 3 and 0 are mixed half and half.
  auto wrap = [](int v, int n) { return v < 0 ? v + n : (v >= n ? v - n : v); };
  const int x0 = wrap(static_cast<int>(fx), t.width), x1 = wrap(x0 + 1, t.width);
  const int y0 = wrap(static_cast<int>(fy), t.height), y1 = wrap(y0 + 1, t.height);
  const int ch = t.channels;
  const std::uint8_t* p00 = &t.pixels[(static_cast<std::size_t>(y0) * t.width + x0) * ch];
  const std::uint8_t* p10 = &t.pixels[(static_cast<std::size_t>(y0) * t.width + x1) * ch];
  const std::uint8_t* p01 = &t.pixels[(static_cast<std::size_t>(y1) * t.width + x0) * ch];
  const std::uint8_t* p11 = &t.pixels[(static_cast<std::size_t>(y1) * t.width + x1) * ch];
  auto at = [&](int c) {
    const float top = p00[c] + (p10[c] - p00[c]) * ax;
    const float bottom = p01[c] + (p11[c] - p01[c]) * ax;
    return (top + (bottom - top) * ay) * (1.0f / 255.0f);
  };
  return {at(0), at(1), at(2), ch == 4 ? at(3) : 1.0f};
}

// Every corner must lie at or beyond the near plane, since it divides by z; drawTriangle sees to
// that. The pointers in v may be swapped.
void fillTriangle(cv::Mat& frame, DepthBuffer& depth, const Projection& projection, const MeshVertex* v[3],
                  const MeshStyle& style) {
  Vec2 p[3];
  float w[3];
  for (int i = 0; i < 3; ++i) {
    p[i] = projection.toPixel(v[i]->position);
    w[i] = 1.0f / v[i]->position.z;
  }
  // Twice the signed area of a, b, c; the sign tells on which side of the line from a to b the
  // point c lies.
  auto edge = [](Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
  float area = edge(p[0], p[1], p[2]);
  // Pixels run y down: a triangle counter-clockwise to the viewer has a negative area here.
  if (area == 0 || !std::isfinite(area)) return;
  if (area > 0 && !style.doubleSided) return;
  // Swapping two corners turns a back face into the winding expected below, so one inside test
  // serves both.
  if (area > 0) {
    std::swap(p[1], p[2]);
    std::swap(w[1], w[2]);
    std::swap(v[1], v[2]);
    area = -area;
  }
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
  const int x1 = std::min(frame.cols - 1, static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
  const int y1 = std::min(frame.rows - 1, static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
  if (x0 > x1 || y0 > y1) return;

  // Attributes over z, which interpolate linearly on screen.
  const float inv = 1.0f / area;
  Vec2 uvw[3];
  float lw[3];
  for (int i = 0; i < 3; ++i) {
    // Dividing by z here and multiplying back per pixel gives the right perspective. Midway on
    // screen between u 0 at z 1 and u 1 at z 3, 1/z is 2/3 and u/z is 1/6, so u is 0.25 and not
    // 0.5.
    uvw[i] = v[i]->uv * w[i];
    lw[i] = v[i]->light * w[i];
  }
  const float r0 = style.baseColor.r, g0 = style.baseColor.g, b0 = style.baseColor.b, a0 = style.baseColor.a;
  for (int y = y0; y <= y1; ++y) {
    std::uint8_t* row = frame.ptr<std::uint8_t>(y);
    float* zrow = depth.row(y);
    const Vec2 start(static_cast<float>(x0), static_cast<float>(y));
    // Edge values are negative inside (the area is).
    float e0 = edge(p[1], p[2], start), e1 = edge(p[2], p[0], start), e2 = edge(p[0], p[1], start);
    // An edge value changes by the same amount with each pixel to the right, so the loop adds
    // these instead of computing it anew.
    const float s0 = -(p[2].y - p[1].y), s1 = -(p[0].y - p[2].y), s2 = -(p[1].y - p[0].y);
    for (int x = x0; x <= x1; ++x, e0 += s0, e1 += s1, e2 += s2) {
      // A value of 0 counts as inside, so neighbouring triangles leave no crack along a shared
      // edge.
      if (e0 > 0 || e1 > 0 || e2 > 0) continue;
      // Both factors are negative or zero, so the weights come out non-negative, and they add up
      // to 1.
      const float b0w = e0 * inv, b1w = e1 * inv, b2w = e2 * inv;
      const float iz = b0w * w[0] + b1w * w[1] + b2w * w[2];
      // On a tie the surface drawn earlier stays, be it a quad or a mesh.
      if (iz <= zrow[x]) continue;
      const float zc = 1.0f / iz;
      float r = r0, g = g0, b = b0, a = a0;
      if (style.texture) {
        const Vec2 uv = (uvw[0] * b0w + uvw[1] * b1w + uvw[2] * b2w) * zc;
        const Sample s = sampleTexture(*style.texture, uv);
        r *= s.r, g *= s.g, b *= s.b, a *= s.a;
      }
      // Tested before any write, so a cut-out hole leaves both colour and depth as they were.
      if (style.mode == MeshStyle::Mask && a < style.alphaCutoff) continue;
      const float light = (lw[0] * b0w + lw[1] * b1w + lw[2] * b2w) * zc;
      // Light scales the colour but not the alpha; the clamp handles products above 1, and the 0.5
      // rounds.
      const int R = static_cast<int>(std::clamp(r * light, 0.0f, 1.0f) * 255 + 0.5f);
      const int G = static_cast<int>(std::clamp(g * light, 0.0f, 1.0f) * 255 + 0.5f);
      const int B = static_cast<int>(std::clamp(b * light, 0.0f, 1.0f) * 255 + 0.5f);
      std::uint8_t* out = row + x * 3;
      if (style.mode == MeshStyle::Blend) {
        const int A = static_cast<int>(std::clamp(a, 0.0f, 1.0f) * 255 + 0.5f);
        out[0] = mix(out[0], R, A), out[1] = mix(out[1], G, A), out[2] = mix(out[2], B, A);
        continue;  // seen through: what lies behind may still be drawn
      }
      out[0] = static_cast<std::uint8_t>(R), out[1] = static_cast<std::uint8_t>(G), out[2] = static_cast<std::uint8_t>(B);
      zrow[x] = iz;
    }
  }
}

}  // namespace

void drawTriangle(cv::Mat& frame, DepthBuffer& depth, const Projection& projection, const MeshVertex& a,
                  const MeshVertex& b, const MeshVertex& c, const MeshStyle& style) {
  const float n = projection.nearPlane;
  if (a.position.z >= n && b.position.z >= n && c.position.z >= n) {
    // The common case: nothing to cut, so the corners go on without a copy.
    const MeshVertex* v[3] = {&a, &b, &c};
    fillTriangle(frame, depth, projection, v, style);
    return;
  }
  // Cut at the near plane, keeping the order of the corners (and so the facing).
  MeshVertex clipped[4];
  // One plane leaves 0, 3 or 4 corners: one corner inside gives 3, two give 4. With none inside,
  // the loop below draws nothing.
  int count = 0;
  const MeshVertex* in[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    const MeshVertex& p = *in[i];
    const MeshVertex& q = *in[(i + 1) % 3];
    const bool pIn = p.position.z >= n, qIn = q.position.z >= n;
    if (pIn) clipped[count++] = p;
    if (pIn != qIn) {
      // The share of the way from p to q at which the plane is met. Position, uv and light are
      // linear in camera space, so the same t serves all three.
      const float t = (n - p.position.z) / (q.position.z - p.position.z);
      clipped[count++] = {p.position + (q.position - p.position) * t, p.uv + (q.uv - p.uv) * t,
                          p.light + (q.light - p.light) * t};
    }
  }
  // A fan from the first corner: four corners give the triangles 0, 1, 2 and 0, 2, 3, both wound
  // as the original was.
  for (int i = 1; i + 1 < count; ++i) {
    const MeshVertex* v[3] = {&clipped[0], &clipped[i], &clipped[i + 1]};
    fillTriangle(frame, depth, projection, v, style);
  }
}

}  // namespace qm::render
