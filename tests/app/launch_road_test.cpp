// The launch road end to end: the whole viewer, headless, over a fresh data folder, on the
// synthetic camera, with the sample site served from the loopback server. A user taps
// through the tutorial and the start button; the camera then shows the picture marker.
#include "app/DemoContent.h"
#include "app/DemoScript.h"
#include "app/DemoServer.h"
#include "app/SceneQueries.h"
#include "app/Viewer.h"
#include "cache/DownloadContent.h"
#include "catalogue/GetSpreadsheetData.h"
#include "content/manageImage.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "platform/TrackingEngine.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"
#include "tracking/GenerateTrackers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

constexpr double kFrameSeconds = 1.0 / 30;
// Frames the picture marker stays in view once the camera rolls: long enough for a failed
// download, a retry and the second download; a case ends as soon as it has seen its content.
constexpr int kSegmentFrames = 240;
constexpr const char* kContentPath = "/media/hello.png";  // what the picture marker shows

// The sample site, made once: encoding its videos takes a while. Its server lives as long
// as the suite; each case heals the faults it set.
struct Site {
  LoopbackServer server;
  DemoSite site;
  std::string baseUrl;

  Site() : baseUrl(server.url("")) {
    if (baseUrl.back() == '/') baseUrl.pop_back();
    TempFolder work;
    auto made = makeDemoSite(baseUrl, work.str());
    if (!made) throw std::runtime_error(made.error());
    site = std::move(made).value();
    for (const auto& [path, file] : site.files) server.setFile(path, file.body, file.contentType);
  }

  int markerPictureRequests() const {
    int n = 0;
    for (const DemoMarker& m : site.markers) n += server.requestCount(m.posterPath);
    return n;
  }
  int requests() const {
    int n = 0;
    for (const auto& [path, file] : site.files) n += server.requestCount(path);
    return n;
  }
};

// One run of the viewer over a data folder, as a user starts it.
class ViewerRun {
 public:
  ViewerRun(const Site& s, const TempFolder& folder, bool online) : site_(s), network_((folder / "network").string()) {
    if (Status written = writeDemoNetwork(network_, online); !written) throw std::runtime_error(written.error());
    // Only the picture marker comes into view.
    DemoSite shown = s.site;
    shown.markers.resize(1);
    DemoScript script = makeDemoScript(shown, 320, 240, kSegmentFrames);
    segmentEnd_ = script.timeline.segments.front().end;
    auto camera = std::make_unique<DemoCamera>(std::move(script.camera));
    camera_ = camera.get();

    ViewerOptions o;
    o.desktop.dataFolder = (folder / "data").string();
    o.desktop.devicePaths = demoNetworkPaths(network_);
    o.desktop.logToStderr = false;
    o.scene.sheetKey = s.site.sheetKey;
    o.scene.sheetName = s.site.sheetName;
    o.scene.sheetHost = s.baseUrl;
    o.camera = std::move(camera);
    o.screen = {640, 360};
    o.clock = &clock_;
    auto made = Viewer::create(std::move(o));
    if (!made) throw std::runtime_error(made.error());
    viewer_ = std::move(made).value();
    viewer_->platform().device().setRecordUrlsOnly(true);
    log_.emplace(viewer_->platform().log());
    viewer_->start();
    runUntil([this] { return world().activeScene().name() == kArSceneName; }, 300);
    frames(3);
  }
  ~ViewerRun() { log_.reset(); }

  World& world() { return viewer_->world(); }
  LogCapture& log() { return *log_; }
  GetSpreadsheetData& loader() { return *world().find<GetSpreadsheetData>(true); }
  DownloadContent& preloader() { return *world().find<DownloadContent>(true); }
  GenerateTrackers& generator() { return *world().find<GenerateTrackers>(true); }
  manageImage& image() { return *world().find<manageImage>(true); }
  void goOnline(bool online) {
    if (Status written = writeDemoNetwork(network_, online); !written) throw std::runtime_error(written.error());
  }

  // One frame on the manual clock, with a pause that lets the loopback server answer.
  void frame() {
    clock_.advance(kFrameSeconds);
    viewer_->frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  bool runUntil(const std::function<bool()>& done, int maxFrames = 900) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      frame();
    }
    return done();
  }

  SceneObject* object(const std::string& name) { return world().activeScene().findObject(name); }
  bool onShow(const std::string& name) {
    SceneObject* o = object(name);
    return o && o->activeInHierarchy();
  }
  // The first object of that name on show, below parent when given.
  SceneObject* shownObject(const std::string& name, const std::string& parent = {}) {
    if (!parent.empty()) {
      SceneObject* p = object(parent);
      return p && p->activeInHierarchy() ? shownObjectUnder(*p, name) : nullptr;
    }
    const Scene& scene = world().activeScene();
    for (std::size_t i = 0; i < scene.rootCount(); ++i)
      if (SceneObject* found = shownObjectUnder(scene.root(i), name)) return found;
    return nullptr;
  }
  // Presses the middle of a button on show and lets go in the next frame.
  bool tap(const std::string& name, const std::string& parent = {}) {
    SceneObject* o = shownObject(name, parent);
    const RectTransform* rt = o ? o->getComponent<RectTransform>() : nullptr;
    if (!rt) return false;
    viewer_->pointer().press(rt->rect().center());
    frame();
    viewer_->pointer().release();
    frames(2);
    return true;
  }
  // Past the tutorial (shown at the first launch only) and the start button.
  bool tapThroughStart() {
    if (onShow("TutorialPanel") && !tap("SkipButton")) return false;
    return tap("StartButton") && !onShow("MainPanel");
  }

  bool targetsForEveryRow() {
    const std::size_t rows = loader().markers.size();
    return rows > 0 && generator().GeneratedTargetList.size() >= rows && !preloader().passRunning();
  }
  bool waitForTargets() { return runUntil([this] { return targetsForEveryRow(); }); }

  // The picture the image plane shows, when it is on show.
  const Picture* shownPicture() {
    if (!onShow("NormalImagePlane")) return nullptr;
    const Image* widget = object("NormalImagePlane")->getComponent<Image>();
    return widget && widget->picture ? widget->picture.get() : nullptr;
  }
  bool contentOnShow() {
    const Picture* p = shownPicture();
    return p && p != image().noImage.get();
  }
  bool stillInView() const { return camera_->frame() < segmentEnd_; }
  void rollCamera() { camera_->roll(); }
  // Rolls the camera until the picture marker's content shows, or the marker has gone.
  bool rollUntilContentShows() {
    rollCamera();
    return runUntil([this] { return contentOnShow() || !stillInView(); }, segmentEnd_ + 10) && contentOnShow();
  }

 private:
  const Site& site_;
  std::string network_;
  ManualClock clock_;
  DemoCamera* camera_ = nullptr;
  int segmentEnd_ = 0;
  std::unique_ptr<Viewer> viewer_;
  std::optional<LogCapture> log_;
};

class LaunchRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    try {
      site_ = new Site();
    } catch (const std::exception& e) {
      siteError_ = e.what();
    }
  }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(site_, nullptr) << "no sample site: " << siteError_; }
  void TearDown() override {
    if (site_) site_->server.heal(kContentPath);
  }

  static Site& site() { return *site_; }
  std::string cached(const std::string& name) const { return (folder / "data" / name).string(); }
  std::size_t rows() const { return site().site.markers.size(); }

  // A first launch online that reaches the picture marker's content, so that it is cached.
  void firstLaunchWithContent() {
    ViewerRun run(site(), folder, true);
    ASSERT_TRUE(run.tapThroughStart());
    ASSERT_TRUE(run.waitForTargets());
    ASSERT_TRUE(run.rollUntilContentShows());
  }

  TempFolder folder;

 private:
  static Site* site_;
  static std::string siteError_;
};

Site* LaunchRoad::site_ = nullptr;
std::string LaunchRoad::siteError_;

TEST_F(LaunchRoad, anOnlineFirstLaunchFetchesTheTableMakesEveryTargetAndShowsTheContentOfTheFoundMarker) {
  const int sheetBefore = site().server.requestCount(site().site.sheetPath());
  const int picturesBefore = site().markerPictureRequests();
  const int contentBefore = site().server.requestCount(kContentPath);
  ViewerRun run(site(), folder, true);
  ASSERT_TRUE(run.onShow("TutorialPanel"));
  ASSERT_TRUE(run.tapThroughStart());
  ASSERT_TRUE(run.waitForTargets());

  EXPECT_EQ(site().server.requestCount(site().site.sheetPath()), sheetBefore + 1);
  EXPECT_EQ(run.loader().markers.size(), rows());
  EXPECT_EQ(site().markerPictureRequests(), picturesBefore + static_cast<int>(rows()));
  EXPECT_TRUE(fs::exists(cached("markers.csv")));
  std::vector<std::string> targets = run.generator().GeneratedTargetList;
  std::sort(targets.begin(), targets.end());
  std::vector<std::string> posters;
  for (const DemoMarker& m : site().site.markers) posters.push_back(fs::path(m.posterPath).filename().string());
  std::sort(posters.begin(), posters.end());
  EXPECT_EQ(targets, posters);
  EXPECT_FALSE(run.onShow("NormalImagePlane"));  // nothing before the camera finds a marker

  ASSERT_TRUE(run.rollUntilContentShows());
  EXPECT_TRUE(run.log().mentions("OnFound"));
  EXPECT_EQ(site().server.requestCount(kContentPath), contentBefore + 1);
  EXPECT_TRUE(fs::exists(cached("hello.png")));
  EXPECT_FALSE(run.onShow("ARScanFrame"));
  EXPECT_FALSE(run.onShow("RepeatDownload"));
  // The content hangs under the found target.
  SceneObject* content = run.object("ARContent");
  ASSERT_NE(content, nullptr);
  const ImageTarget* target = content->parent() ? content->parent()->getComponent<ImageTarget>() : nullptr;
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->TargetName, "poster-Picture.png");
}

TEST_F(LaunchRoad, aSecondLaunchOverTheSameDataFolderTakesTargetsAndContentFromTheCache) {
  firstLaunchWithContent();
  if (HasFatalFailure()) return;
  const int pictures = site().markerPictureRequests();
  const int content = site().server.requestCount(kContentPath);
  const int sheet = site().server.requestCount(site().site.sheetPath());

  ViewerRun run(site(), folder, true);
  EXPECT_FALSE(run.onShow("TutorialPanel"));  // skipped once, for good
  ASSERT_TRUE(run.tapThroughStart());
  ASSERT_TRUE(run.waitForTargets());
  EXPECT_EQ(site().server.requestCount(site().site.sheetPath()), sheet + 1);  // the table is always fetched online
  EXPECT_EQ(site().markerPictureRequests(), pictures);
  EXPECT_EQ(run.generator().GeneratedTargetList.size(), rows());

  ASSERT_TRUE(run.rollUntilContentShows());
  EXPECT_EQ(site().server.requestCount(kContentPath), content);
  EXPECT_TRUE(run.log().mentions("LOADED IMAGE FROM CACHE"));
}

TEST_F(LaunchRoad, anOfflineRelaunchAfterTheCategoriesWereGeneratedWorksFromTheCacheWithoutTheServer) {
  firstLaunchWithContent();  // its start button generated the categories
  if (HasFatalFailure()) return;
  const int requests = site().requests();

  ViewerRun run(site(), folder, false);
  EXPECT_TRUE(run.onShow("WorkWithoutInternet"));
  EXPECT_TRUE(run.log().mentions("Sheet: markers  "));  // the stored marker file
  EXPECT_EQ(run.loader().markers.size(), rows());
  EXPECT_TRUE(run.generator().GeneratedTargetList.empty());  // no pass starts by itself offline
  ASSERT_TRUE(run.tapThroughStart());
  ASSERT_TRUE(run.tap("Button", "WorkWithoutInternet"));
  EXPECT_FALSE(run.onShow("WorkWithoutInternet"));
  EXPECT_TRUE(run.log().contains("1 - No Internet, but not the first app Launch"));
  ASSERT_TRUE(run.waitForTargets());
  EXPECT_FALSE(run.onShow("NoInternetConnection"));

  ASSERT_TRUE(run.rollUntilContentShows());
  EXPECT_EQ(site().requests(), requests);
}

TEST_F(LaunchRoad, anOfflineRelaunchBeforeTheCategoriesWereGeneratedOffersNothing) {
  {
    // Online, but the start button is never pressed: the categories are not generated.
    ViewerRun first(site(), folder, true);
    ASSERT_TRUE(first.waitForTargets());
  }
  ASSERT_TRUE(fs::exists(cached("markers.csv")));
  const int requests = site().requests();

  ViewerRun run(site(), folder, false);
  run.frames(10);
  EXPECT_FALSE(run.onShow("WorkWithoutInternet"));
  EXPECT_TRUE(run.onShow("NoInternetConnection"));
  EXPECT_TRUE(run.loader().markers.empty());
  EXPECT_FALSE(run.log().mentions("Sheet: markers"));
  ASSERT_TRUE(run.tapThroughStart());
  run.frames(30);
  EXPECT_TRUE(run.generator().GeneratedTargetList.empty());
  EXPECT_EQ(site().requests(), requests);
}

struct ContentFault {
  const char* name;
  std::function<void(LoopbackServer&)> breakIt;
};

class FailedContentDownload : public LaunchRoad, public ::testing::WithParamInterface<ContentFault> {};

TEST_P(FailedContentDownload, showsTheRetryPanelWhoseControlShowsTheContentOnceTheServerIsMended) {
  GetParam().breakIt(site().server);
  ViewerRun run(site(), folder, true);
  ASSERT_TRUE(run.tapThroughStart());
  ASSERT_TRUE(run.waitForTargets());
  run.rollCamera();
  ASSERT_TRUE(run.runUntil([&] { return run.onShow("RepeatDownload") || !run.stillInView(); }));
  ASSERT_TRUE(run.stillInView());
  EXPECT_TRUE(run.log().mentions("NO SUCH URL: " + site().baseUrl + kContentPath));
  // The stand-in picture shows where the content would be; nothing half-written is cached.
  run.frames(2);
  ASSERT_NE(run.shownPicture(), nullptr);
  EXPECT_EQ(run.shownPicture(), run.image().noImage.get());
  EXPECT_FALSE(fs::exists(cached("hello.png")));
  const int attempts = site().server.requestCount(kContentPath);

  site().server.heal(kContentPath);
  ASSERT_TRUE(run.tap("Button", "RepeatDownload"));
  ASSERT_TRUE(run.runUntil([&] { return run.contentOnShow() || !run.stillInView(); }));
  EXPECT_TRUE(run.contentOnShow());
  EXPECT_FALSE(run.onShow("RepeatDownload"));
  EXPECT_EQ(site().server.requestCount(kContentPath), attempts + 1);
  EXPECT_TRUE(fs::exists(cached("hello.png")));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedContentDownload,
    ::testing::Values(ContentFault{"serverError", [](LoopbackServer& s) { s.answerStatus(kContentPath, 500); }},
                      ContentFault{"resetMidBody", [](LoopbackServer& s) { s.resetAfter(kContentPath, 200); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Offline, the retry control only reports the missing connection: the panel stays up and
// nothing is asked of the server until the device is back online.
TEST_F(LaunchRoad, theRetryControlOfflineKeepsTheRetryPanelAndAsksNothing) {
  site().server.answerStatus(kContentPath, 500);
  ViewerRun run(site(), folder, true);
  ASSERT_TRUE(run.tapThroughStart());
  ASSERT_TRUE(run.waitForTargets());
  run.rollCamera();
  ASSERT_TRUE(run.runUntil([&] { return run.onShow("RepeatDownload") || !run.stillInView(); }));
  ASSERT_TRUE(run.stillInView());
  site().server.heal(kContentPath);
  const int attempts = site().server.requestCount(kContentPath);

  run.goOnline(false);
  run.log().clear();
  ASSERT_TRUE(run.tap("Button", "RepeatDownload"));
  run.frames(5);
  EXPECT_TRUE(run.log().contains("Error. Check internet connection!"));
  EXPECT_TRUE(run.onShow("RepeatDownload"));
  EXPECT_EQ(site().server.requestCount(kContentPath), attempts);

  run.goOnline(true);
  ASSERT_TRUE(run.tap("Button", "RepeatDownload"));
  ASSERT_TRUE(run.runUntil([&] { return run.contentOnShow() || !run.stillInView(); }));
  EXPECT_TRUE(run.contentOnShow());
}

}  // namespace
}  // namespace qm::test
