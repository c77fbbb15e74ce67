/*
 * Turns the site's markers into one camera script and a matching timeline, then plays the script
 * back through DemoCamera. Each marker gets its own stretch of frames, and its actions are placed
 * at fractions of that stretch, so both share one frame count. Playback stays on frame 0 until
 * roll is called.
 */
#include "app/demo/DemoScript.h"

#include <algorithm>

namespace qm {

namespace {

constexpr int kLeadIn = 20;  // frames before the first marker comes into view
constexpr int kGap = 24;     // frames between two markers

}  // namespace

DemoScript makeDemoScript(const DemoSite& site, int width, int height, int segmentFrames) {
  DemoScript s;
  SyntheticScript& cam = s.camera;
  cam.width = width;
  cam.height = height;
  cam.seed = 7;
  cam.intrinsics = CameraIntrinsics::fromFieldOfView(width, height, 60);
  cam.imaging = {{0, 0.7f, 2.5f, 1.0f, 0}, {segmentFrames * 2, 1.2f, 3.5f, 0.92f, 8}, {segmentFrames * 4, 0.8f, 3.0f, 1.05f, -4}};

  int frame = kLeadIn;
  int index = 0;
  for (const DemoMarker& m : site.markers) {
    SyntheticMarker marker;
    marker.picture = m.poster;
    const float aspect = static_cast<float>(m.poster.height) / static_cast<float>(m.poster.width);
    const auto pose = [&](float area, float tilt, float axis, float roll, Vec2 centre) {
      MarkerKeyframe k;
      k.pose = placeMarker(Placement{area, tilt, axis, roll, centre}, cam.intrinsics, width, height, 1, aspect);
      return k;
    };
    // With 90 frames per segment the first marker runs from 20 up to 110 and the next begins at
    // 110 + 24 = 134.
    const int begin = frame, end = frame + segmentFrames;
    MarkerKeyframe hidden;
    hidden.frame = 0;
    hidden.visible = false;
    hidden.pose = placeMarker(Placement{}, cam.intrinsics, width, height, 1, aspect);
    marker.keyframes.push_back(hidden);
    // Odd markers roll the opposite way, so that neighbours do not move alike.
    const float turn = index % 2 ? -1.0f : 1.0f;
    MarkerKeyframe a = pose(0.20f, 28, 0, -6 * turn, {0.44f, 0.52f});
    a.frame = begin;
    MarkerKeyframe b = pose(0.30f, 12, 30, 4 * turn, {0.5f, 0.5f});
    b.frame = begin + segmentFrames / 3;
    MarkerKeyframe c = pose(0.27f, 32, 90, 10 * turn, {0.55f, 0.47f});
    c.frame = begin + 2 * segmentFrames / 3;
    MarkerKeyframe d = pose(0.22f, 22, 60, -4 * turn, {0.5f, 0.52f});
    // Keyframes stay in strictly rising order only from 4 segment frames upward. The next key
    // repeats this pose, so the marker vanishes in place.
    d.frame = end - 1;
    MarkerKeyframe gone = d;
    gone.frame = end;
    gone.visible = false;
    for (MarkerKeyframe k : {a, b, c, d, gone}) marker.keyframes.push_back(k);
    cam.markers.push_back(std::move(marker));
    s.timeline.segments.push_back({begin, end});

    const auto act = [&](DemoAction::Kind kind, float at, std::string target) {
      // at is a share of the segment: 0.5 of 90 frames from frame 20 gives frame 65.
      s.timeline.actions.push_back({kind, begin + static_cast<int>(at * segmentFrames), std::move(target), index});
    };
    switch (m.kind) {
      case DemoKind::Model:
        act(DemoAction::TapButton, 0.5f, "LinkButton");
        act(DemoAction::TapModel, 0.66f, "");
        break;
      case DemoKind::Gallery:
        act(DemoAction::TapButton, 0.45f, "NextButton");
        act(DemoAction::TapButton, 0.62f, "NextButton");
        break;
      default: break;
    }
    act(DemoAction::Screenshot, 0.78f, std::string("screenshot-") + std::to_string(index + 1) + "-" + m.name + ".png");
    frame = end + kGap;
    ++index;
  }
  cam.frameCount = frame;
  s.timeline.frameCount = frame;
  // The stable sort keeps actions that fall on the same frame in the order they were added.
  std::stable_sort(s.timeline.actions.begin(), s.timeline.actions.end(),
                   [](const DemoAction& x, const DemoAction& y) { return x.frame < y.frame; });
  return s;
}

std::optional<Picture> DemoCamera::read() {
  const int count = camera_.script().frameCount;
  // The first read after roll still shows frame 0. With 100 frames, reads then go up to 99 and
  // repeat it.
  shown_ = rolling_ ? std::min(next_, count - 1) : 0;
  if (rolling_ && next_ < count) ++next_;
  return camera_.render(shown_, &truth_);
}

}  // namespace qm
