/*
 * Draws frames from a script in two stages. open() does the work that is the same for every frame:
 * it fits the background to the frame size and builds a chain of halved copies of each marker
 * picture. render() copies that background, finds each marker's corners for the frame, warps a
 * copy of suitable size into place, then applies blur, brightness and noise to the whole. It
 * changes nothing in the camera, so frames can be drawn in any order; read() is render() at a
 * counter that it moves on.
 */
#include "vision/synthetic/SyntheticCamera.h"

#include "vision/synthetic/SyntheticPictures.h"
#include "vision/Quad.h"
#include "vision/OpenCvPicture.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

struct MarkerState {
  bool visible = false;
  std::array<Vec2, 4> corners{};
  float occlusion = 0;
  bool inFront = true;
};

Quat toQuat(Vec3 rodrigues) {
  const float angle = glm::length(rodrigues);
  return angle < 1e-9f ? kIdentityRotation : glm::angleAxis(angle, rodrigues / angle);
}

Vec3 toRodrigues(Quat q) {
  q = glm::normalize(q);
  // q and -q are the same rotation. Taking the one with w >= 0 keeps the angle within half a turn:
  // 270 degrees about z comes out as 90 about -z.
  if (q.w < 0) q = -q;
  const float angle = glm::angle(q);
  return angle < 1e-9f ? Vec3(0) : glm::axis(q) * angle;
}

CameraIntrinsics intrinsicsOf(const SyntheticScript& s) {
  return s.intrinsics.valid() ? s.intrinsics : CameraIntrinsics::fromFieldOfView(s.width, s.height);
}

float aspectOf(const SyntheticMarker& m) {
  return m.picture.valid() ? static_cast<float>(m.picture.height) / static_cast<float>(m.picture.width) : 1.0f;
}

// Tests all four corners, as a tilted marker can have one edge behind the camera and its centre in
// front. projectMarker clamps the depth and gives coordinates even then.
bool inFront(const SyntheticPose& pose, float printedWidth, float aspect) {
  const glm::mat3 r = glm::mat3_cast(toQuat(pose.rotation));
  const float hw = 0.5f * printedWidth, hh = 0.5f * printedWidth * aspect;
  for (Vec3 c : {Vec3(-hw, -hh, 0), Vec3(hw, -hh, 0), Vec3(hw, hh, 0), Vec3(-hw, hh, 0)})
    if ((r * c + pose.translation).z < 1e-3f * printedWidth) return false;
  return true;
}

MarkerState stateAt(const SyntheticMarker& m, int frame, const CameraIntrinsics& k) {
  MarkerState s;
  if (m.keyframes.empty()) return s;
  const float aspect = aspectOf(m);
  auto cornersOf = [&](const MarkerKeyframe& kf) {
    return kf.pose ? projectMarker(*kf.pose, k, m.printedWidth, aspect) : kf.corners;
  };
  // Finds the last keyframe at or before the frame, which needs them sorted. A frame before the
  // first leaves i at 0, and the test below then holds that keyframe.
  std::size_t i = 0;
  while (i + 1 < m.keyframes.size() && m.keyframes[i + 1].frame <= frame) ++i;
  const MarkerKeyframe& a = m.keyframes[i];
  s.visible = a.visible;
  if (i + 1 >= m.keyframes.size() || frame <= a.frame) {
    s.corners = cornersOf(a);
    s.occlusion = a.occlusion;
    s.inFront = !a.pose || inFront(*a.pose, m.printedWidth, aspect);
    return s;
  }
  const MarkerKeyframe& b = m.keyframes[i + 1];
  const float t = static_cast<float>(frame - a.frame) / static_cast<float>(std::max(1, b.frame - a.frame));
  s.occlusion = a.occlusion + t * (b.occlusion - a.occlusion);
  // Two poses are blended in space and then projected, which keeps the perspective right on the
  // way. Otherwise both keyframes are brought to corners, and these move in straight lines across
  // the frame.
  if (a.pose && b.pose) {
    SyntheticPose p;
    p.rotation = toRodrigues(glm::slerp(toQuat(a.pose->rotation), toQuat(b.pose->rotation), t));
    p.translation = a.pose->translation + t * (b.pose->translation - a.pose->translation);
    s.corners = projectMarker(p, k, m.printedWidth, aspect);
    s.inFront = inFront(p, m.printedWidth, aspect);
  } else {
    const std::array<Vec2, 4> ca = cornersOf(a), cb = cornersOf(b);
    for (std::size_t c = 0; c < 4; ++c) s.corners[c] = ca[c] + t * (cb[c] - ca[c]);
  }
  return s;
}

ImagingKeyframe imagingAt(const std::vector<ImagingKeyframe>& keys, int frame) {
  if (keys.empty()) return {};
  std::size_t i = 0;
  while (i + 1 < keys.size() && keys[i + 1].frame <= frame) ++i;
  const ImagingKeyframe& a = keys[i];
  if (i + 1 >= keys.size() || frame <= a.frame) return a;
  const ImagingKeyframe& b = keys[i + 1];
  const float t = static_cast<float>(frame - a.frame) / static_cast<float>(std::max(1, b.frame - a.frame));
  ImagingKeyframe r;
  r.frame = frame;
  r.blurSigma = a.blurSigma + t * (b.blurSigma - a.blurSigma);
  r.noiseSigma = a.noiseSigma + t * (b.noiseSigma - a.noiseSigma);
  r.gain = a.gain + t * (b.gain - a.gain);
  r.offset = a.offset + t * (b.offset - a.offset);
  return r;
}

Quad toQuad(const std::array<Vec2, 4>& c) {
  return {cv::Point2f(c[0].x, c[0].y), cv::Point2f(c[1].x, c[1].y), cv::Point2f(c[2].x, c[2].y),
          cv::Point2f(c[3].x, c[3].y)};
}

cv::Matx33d translation(double x, double y) { return cv::Matx33d(1, 0, x, 0, 1, y, 0, 0, 1); }

}  // namespace

struct SyntheticCamera::Prepared {
  struct Marker {
    std::vector<cv::Mat> levels;  // RGB, each half the one before, for rendering far away without aliasing
    std::vector<cv::Mat> masks;   // coverage of each level, with a one-pixel empty rim
  };
  cv::Mat background;  // RGB
  std::vector<Marker> markers;
  CameraIntrinsics intrinsics;
};

SyntheticCamera::SyntheticCamera(SyntheticScript script) : script_(std::move(script)) {}
// Defined here because unique_ptr needs the complete Prepared to delete it.
SyntheticCamera::~SyntheticCamera() = default;

// Builds everything in a local and stores it only at the end, so a call that returns an error
// leaves an earlier preparation and position as they were. A successful one starts again at frame
// 0.
Status SyntheticCamera::open() {
  if (script_.width < 16 || script_.height < 16) return Error{"synthetic camera: frames of at least 16 by 16 needed"};
  auto p = std::make_unique<Prepared>();
  p->intrinsics = intrinsicsOf(script_);
  const Picture bg = script_.background && script_.background->valid()
                         ? *script_.background
                         : makeBackgroundPicture(script_.seed, script_.width, script_.height);
  cv::Mat view = cvpic::viewOf(bg);
  if (bg.channels == 4)
    cv::cvtColor(view, p->background, cv::COLOR_RGBA2RGB);
  else
    p->background = view.clone();
  if (p->background.cols != script_.width || p->background.rows != script_.height)
    cv::resize(p->background, p->background, cv::Size(script_.width, script_.height), 0, 0, cv::INTER_AREA);
  for (std::size_t i = 0; i < script_.markers.size(); ++i) {
    const SyntheticMarker& m = script_.markers[i];
    if (!m.picture.valid()) return Error{"synthetic camera: marker " + std::to_string(i) + " has no picture"};
    Prepared::Marker pm;
    cv::Mat level;
    cv::Mat v = cvpic::viewOf(m.picture);
    if (m.picture.channels == 4)
      cv::cvtColor(v, level, cv::COLOR_RGBA2RGB);
    else
      level = v.clone();
    // A level is stored before the size test, so even a tiny picture has one; 640 by 480 gives
    // six, down to 20 by 15. half must be a new Mat in each pass, as copied Mats share their
    // pixels.
    while (true) {
      cv::Mat mask = cv::Mat::zeros(level.rows + 2, level.cols + 2, CV_8U);
      mask(cv::Rect(1, 1, level.cols, level.rows)).setTo(255);
      pm.levels.push_back(level);
      pm.masks.push_back(mask);
      if (std::min(level.cols, level.rows) < 16) break;
      cv::Mat half;
      cv::resize(level, half, cv::Size((level.cols + 1) / 2, (level.rows + 1) / 2), 0, 0, cv::INTER_AREA);
      level = half;
    }
    p->markers.push_back(std::move(pm));
  }
  prepared_ = std::move(p);
  next_ = 0;
  truth_.clear();
  return Status::success();
}

std::optional<Picture> SyntheticCamera::read() {
  if (!prepared_ || next_ >= script_.frameCount) return std::nullopt;
  Picture p = render(next_, &truth_);
  ++next_;
  return p;
}

CameraIntrinsics SyntheticCamera::intrinsics() const { return intrinsicsOf(script_); }

FrameSize SyntheticCamera::frameSize() const { return {script_.width, script_.height}; }

Picture SyntheticCamera::render(int frame, std::vector<MarkerTruth>* truth) const {
  if (!prepared_) return {};
  const Prepared& p = *prepared_;
  cv::Mat out = p.background.clone();
  const cv::Size size = out.size();
  if (truth) truth->assign(script_.markers.size(), MarkerTruth{});
  for (std::size_t i = 0; i < script_.markers.size(); ++i) {
    const SyntheticMarker& marker = script_.markers[i];
    const MarkerState s = stateAt(marker, frame, p.intrinsics);
    const Quad quad = toQuad(s.corners);
    const bool shown = s.visible && s.inFront && quadArea(quad) > 1.0;
    if (truth) {
      MarkerTruth& t = (*truth)[i];
      t.shown = shown;
      t.corners = s.corners;
      t.occlusion = s.occlusion;
      t.shareInFrame = shown ? static_cast<float>(shareInFrame(quad, size)) : 0.0f;
    }
    if (!shown) continue;

    const Prepared::Marker& pm = p.markers[i];
    auto length = [](cv::Point2f a, cv::Point2f b) { return std::hypot(a.x - b.x, a.y - b.y); };
    const double across = std::max(length(quad[0], quad[1]), length(quad[3], quad[2]));
    const double down = std::max(length(quad[0], quad[3]), length(quad[1], quad[2]));
    // Takes the smallest level that still covers the marker's longest edges. A 640 by 480 picture
    // shown at 200 by 150 gets l = 1, since 320 by 240 is large enough and 160 by 120 is not. A
    // marker shown larger than its picture uses level 0.
    std::size_t l = 0;
    while (l + 1 < pm.levels.size() && pm.levels[l + 1].cols >= across && pm.levels[l + 1].rows >= down) ++l;
    const cv::Mat& src = pm.levels[l];
    // OpenCV puts pixel centres at whole numbers, so the outer edges of a 320-wide level lie at
    // -0.5 and 319.5. Using 0 and 319 would draw the marker slightly larger than its true corners.
    auto sourceCorners = [](const cv::Mat& m) {
      const float w = static_cast<float>(m.cols) - 0.5f, h = static_cast<float>(m.rows) - 0.5f;
      return std::vector<cv::Point2f>{{-0.5f, -0.5f}, {w, -0.5f}, {w, h}, {-0.5f, h}};
    };
    const std::vector<cv::Point2f> dst(quad.begin(), quad.end());
    const cv::Matx33d h(cv::getPerspectiveTransform(sourceCorners(src), dst));
    const cv::Rect bounds = cv::boundingRect(dst);
    // Two more pixels on each side leave room for the soft edge. A marker wholly outside the frame
    // gives an empty roi, with its truth already recorded.
    const cv::Rect roi = (bounds + cv::Size(4, 4) - cv::Point(2, 2)) & cv::Rect(0, 0, size.width, size.height);
    if (roi.empty()) continue;
    const cv::Matx33d toRoi = translation(-roi.x, -roi.y) * h;
    cv::Mat patch, coverage;
    // Repeating the border colours keeps black from bleeding into half-covered edge pixels;
    // coverage alone decides how much of the patch shows.
    cv::warpPerspective(src, patch, toRoi, roi.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    // The mask's rim puts the level's pixel (0, 0) at (1, 1), so the mask is shifted back by one
    // before the same mapping.
    cv::warpPerspective(pm.masks[l], coverage, toRoi * translation(-1, -1), roi.size(), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat weight, rest;
    coverage.convertTo(weight, CV_32F, 1.0 / 255.0);
    rest = 1.0f - weight;
    cv::Mat target = out(roi);
    cv::Mat blended;
    cv::blendLinear(patch, target, weight, rest, blended);
    blended.copyTo(target);

    if (s.occlusion > 0.001f) {
      // Something held in front of the marker, a hand say, coming in from its right.
      const cv::Matx33d h0(cv::getPerspectiveTransform(sourceCorners(pm.levels[0]), dst));
      const float w = static_cast<float>(pm.levels[0].cols), hh = static_cast<float>(pm.levels[0].rows);
      // These are coordinates of the full-size picture, whichever level was drawn. At a width of
      // 640 and an occlusion of 0.25 the cover runs from 479.5 to 736, well past the right edge.
      const float x0 = (1.0f - std::min(s.occlusion, 1.0f)) * w - 0.5f, x1 = 1.15f * w;
      const float y0 = -0.1f * hh - 0.5f, y1 = 1.1f * hh;
      std::vector<cv::Point> poly;
      for (const cv::Point2f& c : {cv::Point2f(x0, y0), cv::Point2f(x1, y0), cv::Point2f(x1, y1), cv::Point2f(x0, y1)}) {
        const cv::Point2f q = mapPoint(h0, c);
        // Points are in sixteenths of a pixel, matching the four fractional bits given to
        // fillConvexPoly, so the cover's edge moves smoothly.
        poly.emplace_back(cvRound(q.x * 16), cvRound(q.y * 16));
      }
      cv::fillConvexPoly(out, poly, cv::Scalar(205, 160, 135), cv::LINE_AA, 4);
    }
  }

  // The order matters: if noise came first, the blur would smooth it away and the gain would scale
  // it.
  const ImagingKeyframe im = imagingAt(script_.imaging, frame);
  if (im.blurSigma > 0.05f) cv::GaussianBlur(out, out, cv::Size(0, 0), im.blurSigma);
  if (im.gain != 1.0f || im.offset != 0.0f) out.convertTo(out, -1, im.gain, im.offset);
  if (im.noiseSigma > 0.0f) {
    // Seeded by the frame, so any frame renders the same whatever was rendered before.
    cv::RNG rng(script_.seed * 0x2545F4914F6CDD1Dull + static_cast<std::uint64_t>(frame) + 1);
    // Signed 16-bit values hold negative noise and sums beyond 255; converting back clamps them,
    // 250 + 10 to 255.
    cv::Mat noise(out.size(), CV_16SC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, im.noiseSigma);
    cv::Mat wide;
    out.convertTo(wide, CV_16SC3);
    wide += noise;
    wide.convertTo(out, CV_8UC3);
  }
  return cvpic::fromRgb(out);
}

SyntheticPose placeMarker(const Placement& placement, const CameraIntrinsics& intrinsics, int frameWidth,
                          int frameHeight, float printedWidth, float aspect) {
  const CameraIntrinsics k =
      intrinsics.valid() ? intrinsics : CameraIntrinsics::fromFieldOfView(frameWidth, frameHeight);
  // The tilt axis is fixed in the camera's x-y plane. The product below applies the roll first, so
  // the roll does not turn that axis.
  const float axisAngle = glm::radians(placement.tiltAxisDegrees);
  const Vec3 axis(std::cos(axisAngle), std::sin(axisAngle), 0.0f);
  // A positive tilt about the x axis leans the top edge away from the camera.
  const Quat q = glm::angleAxis(-glm::radians(placement.tiltDegrees), axis) *
                 glm::angleAxis(glm::radians(placement.rollDegrees), Vec3(0, 0, 1));
  SyntheticPose pose;
  pose.rotation = toRodrigues(q);
  const float u = placement.centre.x * frameWidth - 0.5f, v = placement.centre.y * frameHeight - 0.5f;
  // With z = 1, ray * d lies at depth d and projects to (u, v) at every distance, so the search
  // below leaves the centre where it was asked for.
  const Vec3 ray((u - k.cx) / k.fx, (v - k.cy) / k.fy, 1.0f);
  const double wanted = std::max(1e-6, static_cast<double>(placement.areaFraction)) * frameWidth * frameHeight;
  // Near 90 degrees the cosine goes to 0 and would put the first guess at distance 0; the floor
  // prevents that.
  const double cosTilt = std::max(0.05, std::cos(glm::radians(static_cast<double>(placement.tiltDegrees))));
  double d = std::sqrt(static_cast<double>(k.fx) * k.fy * printedWidth * printedWidth * aspect * cosTilt / wanted);
  // The area shrinks about as the square of the distance; perspective makes it not quite
  // so, and a few corrections settle it.
  for (int i = 0; i < 8; ++i) {
    pose.translation = ray * static_cast<float>(d);
    const double area = quadArea(toQuad(projectMarker(pose, k, printedWidth, aspect)));
    if (!(area > 0)) break;
    // An area four times too large doubles the distance.
    d *= std::sqrt(area / wanted);
  }
  pose.translation = ray * static_cast<float>(d);
  return pose;
}

std::array<Vec2, 4> projectMarker(const SyntheticPose& pose, const CameraIntrinsics& k, float printedWidth,
                                  float aspect) {
  const glm::mat3 r = glm::mat3_cast(toQuat(pose.rotation));
  const float hw = 0.5f * printedWidth, hh = 0.5f * printedWidth * aspect;
  const Vec3 local[4] = {{-hw, -hh, 0}, {hw, -hh, 0}, {hw, hh, 0}, {-hw, hh, 0}};
  std::array<Vec2, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const Vec3 c = r * local[i] + pose.translation;
    // Keeps the division finite for corners at or behind the camera. Their coordinates then mean
    // nothing; inFront is the test for that.
    const float z = std::max(c.z, 1e-6f);
    out[i] = Vec2(k.fx * c.x / z + k.cx, k.fy * c.y / z + k.cy);
  }
  return out;
}

}  // namespace qm
