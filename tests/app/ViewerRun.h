#pragma once
// The whole viewer, headless, over a data folder, on the synthetic camera, with the sample
// site served from the loopback server: a run as a user starts it, with taps on what is
// on show and the queries the launch road and journey tests ask of it.
#include "app/demo/DemoContent.h"
#include "app/demo/DemoScript.h"
#include "app/demo/DemoServer.h"
#include "app/scenes/SceneQueries.h"
#include "app/cli/Viewer.h"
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
#include "services/tracking/ImageTrackingEngine.h"
#include "tracking/GenerateTrackers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

namespace qm::test {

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

// A fixture whose suite shares one sample site, made before its first case.
template <class Base = ::testing::Test>
class WithSite : public Base {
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
  static Site& site() { return *site_; }
  static bool hasSite() { return site_ != nullptr; }

 private:
  inline static Site* site_ = nullptr;
  inline static std::string siteError_;
};

// What the camera shows: by default the picture marker alone, for segmentFrames frames
// once it rolls. A journey may show more of the site's markers and rewrite the script; the
// marker then counts as in view until the script's end.
struct CameraPlan {
  int segmentFrames = kSegmentFrames;
  std::size_t markers = 1;  // the site's first ones, each in turn
  std::function<void(DemoScript&)> rewrite;
};

// One run of the viewer over a data folder, as a user starts it.
class ViewerRun {
 public:
  ViewerRun(const Site& s, const TempFolder& folder, bool online, const CameraPlan& plan = {})
      : site_(s), network_((folder / "network").string()) {
    if (Status written = writeDemoNetwork(network_, online); !written) throw std::runtime_error(written.error());
    DemoSite shown = s.site;
    shown.markers.resize(plan.markers);
    DemoScript script = makeDemoScript(shown, 320, 240, plan.segmentFrames);
    segmentEnd_ = script.timeline.segments.front().end;
    if (plan.rewrite) {
      plan.rewrite(script);
      segmentEnd_ = script.camera.frameCount;
    }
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
  Viewer& viewer() { return *viewer_; }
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
  DemoCamera& camera() { return *camera_; }
  // Pictures registered with the tracker, however many targets share them.
  int trackedPictures() {
    ImageTrackingEngine* engine = viewer_->platform().tracking();
    return engine ? engine->tracker().targetCount() : -1;
  }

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

}  // namespace qm::test
