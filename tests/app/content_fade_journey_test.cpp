// The picture marker's content coming and going in the assembled AR scene, on the real
// tracking engine and the synthetic camera: it fades in once found, it is never drawn
// anywhere but on the marker, and when the camera cuts away from the marker no frame after
// the cut shows it.
#include "ViewerRun.h"
#include "engine/Opacity.h"
#include "render/Compositor.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace qm::test {
namespace {

constexpr int kEnters = 20;  // the first script frame with the marker in view
constexpr int kCut = 150;    // the first without it

// The picture marker alone, still but for a slow drift, from kEnters until the cut, and
// then gone from one frame to the next.
void cutAwayFromThePicture(DemoScript& d) {
  SyntheticScript& s = d.camera;
  SyntheticMarker& m = s.markers.at(0);
  const float aspect = static_cast<float>(m.picture.height) / static_cast<float>(m.picture.width);
  const auto at = [&](int frame, Vec2 centre, bool visible) {
    MarkerKeyframe k;
    k.frame = frame;
    k.pose = placeMarker({0.2f, 10, 0, 0, centre}, s.intrinsics, s.width, s.height, 1, aspect);
    k.visible = visible;
    return k;
  };
  m.keyframes = {at(0, {0.5f, 0.5f}, false), at(kEnters, {0.5f, 0.5f}, true), at(kCut - 1, {0.54f, 0.48f}, true),
                 at(kCut, {0.54f, 0.48f}, false)};
  s.frameCount = kCut + 60;
}

// What the compositor drew of the content in the viewer's last frame, found by drawing the
// same frame again with the content left out and at full opacity.
struct ContentPixels {
  cv::Mat mask;         // screen pixels the content changed
  double alpha = 0;     // how much of the content at full opacity the frame shows, 0..1
  int count = 0;
};

cv::Mat viewOf(const Picture& p) {
  return cv::Mat(p.height, p.width, CV_8UC(p.channels), const_cast<std::uint8_t*>(p.pixels.data())).clone();
}

ContentPixels contentIn(ViewerRun& run) {
  Compositor& compositor = run.viewer().compositor();
  Opacity* layer = run.object("ARContent")->getComponent<Opacity>();
  const cv::Mat shown = viewOf(*compositor.finishedFrame());
  const float kept = layer->alpha;
  layer->alpha = 0;
  compositor.compose();
  const cv::Mat bare = viewOf(*compositor.finishedFrame());
  layer->alpha = 1;
  compositor.compose();
  const cv::Mat full = viewOf(*compositor.finishedFrame());
  layer->alpha = kept;

  ContentPixels c;
  cv::Mat change, fullChange;
  cv::absdiff(shown, bare, change);
  cv::absdiff(full, bare, fullChange);
  cv::Mat grey;
  cv::cvtColor(change, grey, cv::COLOR_RGB2GRAY);
  c.mask = grey > 12;
  c.count = cv::countNonZero(c.mask);
  const double fullSum = cv::sum(fullChange)[0] + cv::sum(fullChange)[1] + cv::sum(fullChange)[2];
  const double sum = cv::sum(change)[0] + cv::sum(change)[1] + cv::sum(change)[2];
  c.alpha = fullSum > 0 ? sum / fullSum : 0;
  return c;
}

// The marker's true outline on the screen, widened by a few pixels for the tracker's own
// error: the camera image covers the screen, scaled and centred.
cv::Mat markerOnScreen(ViewerRun& run, cv::Size screen) {
  const MarkerTruth& truth = run.camera().truth().at(0);
  cv::Mat area(screen, CV_8UC1, cv::Scalar(0));
  if (!truth.shown) return area;
  const FrameSize camera = run.camera().frameSize();
  const float scale = std::max(float(screen.width) / float(camera.width), float(screen.height) / float(camera.height));
  const cv::Point2f offset((screen.width - camera.width * scale) / 2, (screen.height - camera.height * scale) / 2);
  std::vector<cv::Point> outline;
  for (const Vec2& p : truth.corners)
    outline.emplace_back(cv::Point2f((p.x + 0.5f) * scale - 0.5f, (p.y + 0.5f) * scale - 0.5f) + offset);
  cv::fillConvexPoly(area, outline, cv::Scalar(255));
  cv::dilate(area, area, cv::getStructuringElement(cv::MORPH_ELLIPSE, {13, 13}));
  return area;
}

// Every frame of the journey from the first that shows content until well after the cut.
struct JourneyFrames {
  std::vector<double> alphas;  // how much of the content each frame shows, from the first that shows any
  int strayBeforeCut = 0;      // frames with content away from the marker while it is in view
  int shownAfterCut = 0;       // frames after the cut that show content at all
};

class ContentFadeJourney : public WithSite<> {
 protected:
  JourneyFrames run() {
    ViewerRun run(site(), folder, true, {kCut + 60, 1, cutAwayFromThePicture});
    JourneyFrames j;
    if (!run.tapThroughStart() || !run.waitForTargets()) {
      ADD_FAILURE() << "the viewer did not come up";
      return j;
    }
    run.rollCamera();
    while (run.camera().frame() < kCut + 30) {
      run.frame();
      const int frame = run.camera().frame();
      const ContentPixels c = contentIn(run);
      if (c.count > 0 || !j.alphas.empty()) j.alphas.push_back(c.count > 0 ? c.alpha : 0);
      if (frame >= kCut) {
        j.shownAfterCut += c.count > 0;
        continue;
      }
      cv::Mat away;
      cv::bitwise_and(c.mask, ~markerOnScreen(run, c.mask.size()), away);
      if (cv::countNonZero(away) > 0) {
        ++j.strayBeforeCut;
        ADD_FAILURE() << cv::countNonZero(away) << " pixels of content away from the marker at script frame " << frame;
      }
    }
    return j;
  }
  TempFolder folder;
};

TEST_F(ContentFadeJourney, theContentFadesInOnItsMarkerPartSeenThroughAndThenStaysWhole) {
  const JourneyFrames j = run();
  EXPECT_EQ(j.strayBeforeCut, 0);
  const std::vector<double>& alphas = j.alphas;
  ASSERT_GT(alphas.size(), 20u) << "the content never showed";
  const auto whole = std::find_if(alphas.begin(), alphas.end(), [](double a) { return a > 0.97; });
  ASSERT_NE(whole, alphas.end()) << "the content never showed at full opacity";
  const auto fading = std::distance(alphas.begin(), whole);
  EXPECT_GE(fading, 2) << "no fade: the content came in whole within a frame";
  EXPECT_LE(fading * kFrameSeconds, 0.2 + 1e-6) << "the fade in took longer than a fifth of a second";
  EXPECT_TRUE(std::any_of(alphas.begin(), whole, [](double a) { return a > 0.15 && a < 0.85; }))
      << "no frame showed the content part seen through";
  EXPECT_TRUE(std::all_of(whole, whole + 20, [](double a) { return a > 0.97; })) << "the content did not stay whole";
}

// The content goes with the frame that no longer shows its marker: the tracker ends its
// blur hold when the picture is no longer where the hold predicts it, so no frame of the
// scene cut to carries the content on predicted corners.
TEST_F(ContentFadeJourney, noFrameAfterACutAwayFromTheMarkerShowsTheContent) {
  EXPECT_EQ(run().shownAfterCut, 0);
}

}  // namespace
}  // namespace qm::test
