// Journeys through the assembled AR scene on the real tracking engine and the synthetic
// camera: what a user does while a marker is in view, and what the camera does to it, each
// ending with a found event and content on show, and one tracker entry per marker picture
// however often the targets were made.
#include "ViewerRun.h"
#include "catalogue/Metadata.h"
#include "content/ManageMultipleImages.h"
#include "content/manageVideo.h"
#include "platform/MediaPlayers.h"

#include <gtest/gtest.h>

#include <set>

namespace qm::test {
namespace {

struct Journey {
  const char* name;
  CameraPlan camera;
  // The sheet the site serves for this journey, from the sample one; none: as it is.
  std::function<std::string(const Site&, std::string)> sheet;
  // What happens once the targets are made and the camera rolls; false when a control was
  // not on show or a step never came.
  std::function<bool(ViewerRun&)> act;
  // The row (its ImageTargetName) whose content is on show at the end.
  const char* shownRow;
};

class Journeys : public WithSite<::testing::TestWithParam<Journey>> {
 protected:
  void TearDown() override {
    if (!hasSite()) return;
    const DemoFile& sheet = site().site.files.at(site().site.sheetPath());
    site().server.setFile(site().site.sheetPath(), sheet.body, sheet.contentType);
  }
  TempFolder folder;
};

// The row of the target that the content root hangs under while content is on show.
std::string rowShowing(ViewerRun& run) {
  if (run.onShow("ARScanFrame")) return "";
  SceneObject* content = run.object("ARContent");
  const Metadata* row = content && content->parent() ? content->parent()->getComponent<Metadata>() : nullptr;
  return row ? row->ImageTargetName : "";
}

TEST_P(Journeys, endWithTheMarkerFoundAndItsRowsContentOnShow) {
  const Journey& j = GetParam();
  if (j.sheet) {
    const DemoFile& sheet = site().site.files.at(site().site.sheetPath());
    site().server.setFile(site().site.sheetPath(), j.sheet(site(), sheet.body), sheet.contentType);
  }
  ViewerRun run(site(), folder, true, j.camera);
  ASSERT_TRUE(run.tapThroughStart());
  ASSERT_TRUE(run.waitForTargets());
  run.rollCamera();
  ASSERT_TRUE(j.act(run));
  ASSERT_TRUE(run.runUntil([&] { return run.log().mentions("OnFound") && rowShowing(run) == j.shownRow; }, 600))
      << "no found event with the row's content on show after the journey; showing '" << rowShowing(run) << "'";
  run.frames(10);
  EXPECT_EQ(rowShowing(run), j.shownRow) << "the content went again";
  // Rows that share a picture share its entry.
  std::set<std::string> pictures;
  for (const auto& row : run.preloader().targetsURL) pictures.insert(row.TargetPath);
  EXPECT_EQ(run.trackedPictures(), static_cast<int>(pictures.size()));
}

// The journey's first content on show; the log then starts afresh.
bool contentShows(ViewerRun& run) {
  if (!run.runUntil([&] { return run.contentOnShow(); }, 600)) return false;
  run.log().clear();
  return true;
}

bool contentShowsThenTap(ViewerRun& run, const char* entry) { return contentShows(run) && run.tap("MenuButton") && run.tap(entry); }

// The gallery's marker in view at the left until frame 150, and the picture's marker
// coming into view at the right a frame before that: the picture's target, made first,
// is confirmed in the frame the gallery's goes.
void swapInOneFrame(DemoScript& d) {
  constexpr int kSwap = 150;
  SyntheticScript& s = d.camera;
  const CameraIntrinsics k = s.intrinsics;
  const auto at = [&](const SyntheticMarker& m, int frame, Vec2 centre, bool visible) {
    MarkerKeyframe key;
    key.frame = frame;
    key.pose = placeMarker({0.1f, 10, 0, 0, centre}, k, s.width, s.height, 1,
                           static_cast<float>(m.picture.height) / static_cast<float>(m.picture.width));
    key.visible = visible;
    return key;
  };
  SyntheticMarker& picture = s.markers[0];
  SyntheticMarker& gallery = s.markers[1];
  gallery.keyframes = {at(gallery, 0, {0.3f, 0.5f}, false), at(gallery, 20, {0.3f, 0.5f}, true),
                       at(gallery, kSwap, {0.3f, 0.5f}, false)};
  picture.keyframes = {at(picture, 0, {0.72f, 0.5f}, false), at(picture, kSwap - 1, {0.72f, 0.5f}, true)};
  s.frameCount = kSwap + 200;
}

// The site's marker `shown` alone in view from frame 20 on, with bursts of six heavily
// blurred frames every 60 frames from frame 120: the camera's focus hunting.
constexpr int kFirstBurst = 120, kBurstEvery = 60, kBurstFrames = 6;

void blurBurstsOver(DemoScript& d, std::size_t shown) {
  SyntheticScript& s = d.camera;
  const int shift = d.timeline.segments.at(shown).begin - 20;
  for (std::size_t m = 0; m < s.markers.size(); ++m)
    for (MarkerKeyframe& k : s.markers[m].keyframes) {
      if (m != shown) k.visible = false;
      if (m == shown && k.frame > 0) k.frame -= shift;
    }
  s.imaging = {{0, 0.7f, 2.5f, 1, 0}};
  for (int b = kFirstBurst; b + kBurstFrames < d.timeline.segments.at(shown).end - shift; b += kBurstEvery) {
    s.imaging.push_back({b - 1, 0.7f, 2.5f, 1, 0});
    s.imaging.push_back({b, 6.0f, 2.5f, 1, 0});
    s.imaging.push_back({b + kBurstFrames - 1, 6.0f, 2.5f, 1, 0});
    s.imaging.push_back({b + kBurstFrames, 0.7f, 2.5f, 1, 0});
  }
}

// Runs the camera to a frame just before a burst at which ready() holds, and through the
// burst; true when the row's content stayed on show (an unload shows the scan frame) and
// kept() held on every frame of it.
bool throughABurst(ViewerRun& run, const char* row, const std::function<bool()>& ready,
                   const std::function<bool()>& kept) {
  const auto nextBurst = [&] {
    int b = kFirstBurst;
    while (b <= run.camera().frame()) b += kBurstEvery;
    return b;
  };
  if (!run.runUntil([&] { return rowShowing(run) == row && run.camera().frame() == nextBurst() - 1 && ready(); }, 900))
    return false;
  const int burst = nextBurst();
  while (run.camera().frame() <= burst + kBurstFrames) {
    run.frame();
    if (rowShowing(run) != row || !kept()) {
      ADD_FAILURE() << "the burst at frame " << burst << " changed the content at frame " << run.camera().frame();
      return false;
    }
  }
  return true;
}

bool galleryPageKept(ViewerRun& run) {
  auto* gallery = run.world().find<ManageMultipleImages>(true);
  if (!gallery || !run.runUntil([&] { return rowShowing(run) == "Gallery" && gallery->MultipleImageAmount == 3; }, 600) ||
      !run.tap("NextButton"))
    return false;
  const auto secondPage = [&] { return gallery->Index == 1; };
  return secondPage() && throughABurst(run, "Gallery", secondPage, secondPage);
}

bool videoKeptPlaying(ViewerRun& run) {
  auto* video = run.world().find<manageVideo>(true);
  double last = 0;
  // From a moment with time left in the clip to run through the burst without looping.
  const auto playing = [&] {
    VideoPlayer* p = video ? video->ExternalPlayer : nullptr;
    if (!p || !p->isPlaying() || p->time() < 0.1 || p->time() > 2.5) return false;
    last = p->time();
    return true;
  };
  const auto onwards = [&] {
    const double now = video->ExternalPlayer->time();
    const bool kept = video->ExternalPlayer->isPlaying() && now >= last;
    last = now;
    return kept;
  };
  return throughABurst(run, "Video", playing, onwards);
}

std::string galleryRowOnPicturesPoster(const Site& s, std::string sheet) {
  const std::string gallery = s.baseUrl + s.site.markers[1].posterPath, picture = s.baseUrl + s.site.markers[0].posterPath;
  sheet.replace(sheet.find(gallery), gallery.size(), picture);
  return sheet;
}

INSTANTIATE_TEST_SUITE_P(
    OnTheRealEngine, Journeys,
    ::testing::Values(
        Journey{"reloadTheMarkers", {600, 1, nullptr}, nullptr,
                [](ViewerRun& r) { return contentShowsThenTap(r, "ReloadEntry"); }, "Picture"},
        Journey{"restart", {600, 1, nullptr}, nullptr,
                [](ViewerRun& r) {
                  // The AR scene takes its first frames to lay out its panels before a tap lands.
                  if (!contentShowsThenTap(r, "RestartEntry") ||
                      !r.runUntil([&] { return r.world().activeScene().name() == kArSceneName; }, 300))
                    return false;
                  r.frames(3);
                  return r.tapThroughStart();
                },
                "Picture"},
        Journey{"downloadACategory", {600, 1, nullptr}, nullptr,
                [](ViewerRun& r) {
                  // The pass that the download starts makes every row's target again.
                  return contentShows(r) && r.tap("CategoriesButton") && r.tap("1", "CategorySelectionPanel") && r.tap("DownloadButton");
                },
                "Picture"},
        Journey{"twoRowsSharingOneMarkerPicture", {}, galleryRowOnPicturesPoster,
                [](ViewerRun& r) {
                  return r.runUntil([&] { return r.log().mentions("OnFound"); }, 300);
                },
                "Gallery"},
        Journey{"aSwapOfTwoTargetsInOneFrame", {240, 2, swapInOneFrame}, nullptr,
                [](ViewerRun& r) {
                  if (!r.runUntil([&] { return r.log().mentions("OnFound"); }, 300)) return false;
                  r.log().clear();
                  return true;
                },
                "Picture"},
        Journey{"aBlurBurstOverTheGallery", {240, 2, [](DemoScript& d) { blurBurstsOver(d, 1); }}, nullptr,
                galleryPageKept, "Gallery"},
        Journey{"aBlurBurstOverTheVideo", {240, 3, [](DemoScript& d) { blurBurstsOver(d, 2); }}, nullptr,
                videoKeptPlaying, "Video"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
