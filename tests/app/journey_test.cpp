// Journeys through the assembled AR scene on the real tracking engine and the synthetic
// camera: what a user does while a marker is in view, each ending with a found event and
// content on show, and one tracker entry per marker picture however often the targets
// were made.
#include "ViewerRun.h"
#include "catalogue/Metadata.h"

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
void swapInOneFrame(SyntheticScript& s) {
  constexpr int kSwap = 150;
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
                "Picture"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
