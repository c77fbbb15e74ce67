// The tracking engine on our tracker, fed by the synthetic camera: targets become scene
// objects placed in camera space, and found and lost follow what the camera shows.
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "platform/Log.h"
#include "desktop/media/OpenCvPictures.h"
#include "desktop/store/DesktopFiles.h"
#include "support/CaseName.h"
#include "support/ExpectNear.h"
#include "support/FrameDriver.h"
#include "support/TempFolder.h"
#include "services/tracking/ImageTrackingEngine.h"
#include "vision/synthetic/SyntheticCamera.h"
#include "vision/synthetic/SyntheticPictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace qm::test {
namespace {

TEST(EnginePose, aMarkerFacingTheCameraUprightFacesItInTheEnginesFrame) {
  TargetPose pose;
  pose.rotation = {0, 0, 0};
  pose.translation = {0.1f, 0.2f, 2.0f};  // right of and below the view centre
  Vec3 position;
  Quat rotation;
  enginePoseOf(pose, position, rotation);
  expectNear(position, {0.1f, -0.2f, 2.0f}, 1e-5f);
  expectNear(rotation * Vec3(1, 0, 0), {1, 0, 0}, 1e-5f);   // the picture's right stays right
  expectNear(rotation * Vec3(0, 1, 0), {0, 0, -1}, 1e-5f);  // its face looks back at the camera
  expectNear(rotation * Vec3(0, 0, 1), {0, 1, 0}, 1e-5f);   // its top is up
}

TEST(EnginePose, aTurnAboutTheViewAxisKeepsItsSense) {
  // Rolled 90 degrees so that the picture's top points to the camera's right, as a person
  // sees it: in the tracker's frame (y down) the picture's x turns to +y.
  TargetPose pose;
  pose.rotation = {0, 0, glm::radians(90.0f)};
  pose.translation = {0, 0, 1};
  Vec3 position;
  Quat rotation;
  enginePoseOf(pose, position, rotation);
  expectNear(rotation * Vec3(1, 0, 0), {0, -1, 0}, 1e-5f);  // its right now points down
  expectNear(rotation * Vec3(0, 0, 1), {1, 0, 0}, 1e-5f);   // its top points right
}

// A marker shown over frames [from, to) where the placement puts it.
SyntheticMarker shownMarker(const Picture& picture, int from, int to, Placement where = {0.25f, 0, 0, 0, {0.5f, 0.5f}}) {
  SyntheticMarker m;
  m.picture = picture;
  MarkerKeyframe hidden;
  hidden.visible = false;
  MarkerKeyframe shown;
  shown.frame = from;
  shown.pose = placeMarker(where, CameraIntrinsics::fromFieldOfView(640, 480), 640, 480, 1.0f,
                           static_cast<float>(picture.height) / static_cast<float>(picture.width));
  hidden.pose = shown.pose;
  if (from > 0) m.keyframes.push_back(hidden);
  m.keyframes.push_back(shown);
  hidden.frame = to;
  m.keyframes.push_back(hidden);
  return m;
}

struct Rig {
  DebugLog log;
  TempFolder folder;
  DesktopFiles files{folder.str()};
  OpenCvPictures pictures;
  FrameDriver driver{1.0 / 30.0};
  SyntheticCamera* camera = nullptr;
  std::unique_ptr<ImageTrackingEngine> engine;
  Picture marker = makeMarkerPicture(7, 400, 300);

  explicit Rig(int visibleFrames, int frames = 120) {
    SyntheticScript script;
    script.frameCount = frames;
    script.markers.push_back(shownMarker(marker, 0, visibleFrames));
    use(std::move(script));
  }
  explicit Rig(SyntheticScript script) { use(std::move(script)); }
  void use(SyntheticScript script) {
    auto cam = std::make_unique<SyntheticCamera>(std::move(script));
    camera = cam.get();
    engine = std::make_unique<ImageTrackingEngine>(driver.world(), log, files, pictures, std::move(cam));
  }
  // A target of the picture whose found and lost events, under the tracked-only filter,
  // go to events as "found NAME" and "lost NAME" with the frame they came in.
  SceneObject& target(const Picture& picture, const std::string& name,
                      std::vector<std::pair<int, std::string>>& events, float printedWidth = 1.0f) {
    SceneObject& object = *engine->createImageTargetFromPicture(picture, printedWidth, name).value();
    FoundLostHandler& handler = engine->attachHandler(object);
    handler.statusFilter = StatusFilter::Tracked;
    const auto now = [this] { return static_cast<int>(driver.world().time().frameCount); };
    handler.onTargetFound.addListener([&events, now, name] { events.push_back({now(), "found " + name}); });
    handler.onTargetLost.addListener([&events, now, name] { events.push_back({now(), "lost " + name}); });
    return object;
  }
  ~Rig() {
    // Scene objects go before the engine that placed them.
    engine.reset();
  }
};

TEST(ImageTrackingEngine, aShownMarkerIsFoundPlacedFacingTheCameraAndLostWhenItGoes) {
  Rig rig(45);
  auto made = rig.engine->createImageTargetFromPicture(rig.marker, 1.0f, "poster");
  ASSERT_TRUE(made) << made.error();
  SceneObject& target = **made;
  FoundLostHandler& handler = rig.engine->attachHandler(target);
  handler.statusFilter = StatusFilter::Tracked;
  int foundAt = -1, lostAt = -1;
  handler.onTargetFound.addListener([&] { foundAt = static_cast<int>(rig.driver.world().time().frameCount); });
  handler.onTargetLost.addListener([&] { lostAt = static_cast<int>(rig.driver.world().time().frameCount); });

  rig.driver.runFrames(5);  // not started: nothing is processed
  EXPECT_EQ(foundAt, -1);
  EXPECT_EQ(rig.engine->currentFrame(), nullptr);

  int reports = 0;
  rig.engine->onInitialized.addListener([&](int error) {
    EXPECT_EQ(error, 0);
    ++reports;
  });
  rig.engine->start();
  rig.engine->start();  // again: no harm, no second report
  EXPECT_EQ(reports, 1);
  rig.driver.runFrames(30);
  ASSERT_GE(foundAt, 0) << "never found";
  EXPECT_LE(foundAt - 5, 5) << "found late";
  EXPECT_EQ(target.getComponent<ImageTarget>()->status(), TrackingStatus::Tracked);
  // A quarter of the frame, straight on, at the centre: in front of the camera and facing it.
  const Vec3 p = target.transform().position();
  EXPECT_GT(p.z, 0.5f);
  EXPECT_NEAR(p.x, 0.0f, 0.05f * p.z);
  EXPECT_NEAR(p.y, 0.0f, 0.05f * p.z);
  expectNear(target.transform().up(), {0, 0, -1}, 0.1f);

  rig.driver.runFrames(40);  // the marker left at the camera's frame 45
  EXPECT_GT(lostAt, foundAt);
  EXPECT_FALSE(handler.isFound());
}

TEST(ImageTrackingEngine, withoutACameraTheStartReportsAnErrorAndNothingIsTracked) {
  DebugLog log;
  FrameDriver driver;
  DesktopFiles files{"/nonexistent"};
  OpenCvPictures pictures;
  ImageTrackingEngine engine(driver.world(), log, files, pictures, nullptr);
  int error = 0;
  engine.onInitialized.addListener([&](int e) { error = e; });
  engine.start();
  EXPECT_NE(error, 0);
  EXPECT_FALSE(engine.isStarted());
}

TEST(ImageTrackingEngine, aPictureTooPlainToTrackMakesNoTarget) {
  Rig rig(10);
  Picture grey;
  grey.width = 200;
  grey.height = 200;
  grey.channels = 3;
  grey.pixels.assign(200 * 200 * 3, 128);
  auto made = rig.engine->createImageTargetFromPicture(grey, 1.0f, "blank");
  EXPECT_FALSE(made);
  EXPECT_EQ(rig.driver.world().activeScene().rootCount(), 0u);
}

// A target file in the data folder, as the marker cache keeps it: what it holds, and what
// the engine makes of it.
struct TargetFileCase {
  const char* name;
  enum Content { MarkerPng, MarkerJpeg, NotAPicture, Missing } content;
  bool relative;       // named inside the data folder rather than by its full path
  const char* refusal;  // empty: a target is made and found; else part of the reason
};

class TargetFiles : public ::testing::TestWithParam<TargetFileCase> {};

TEST_P(TargetFiles, areReadThroughThePlatformFilesAndDecodedAsPicturesOrRefusedNamingTheFile) {
  const TargetFileCase& c = GetParam();
  Rig rig(45);
  const std::string fileName = c.content == TargetFileCase::MarkerJpeg ? "marker.jpg" : "marker.png";
  if (c.content == TargetFileCase::MarkerPng)
    ASSERT_TRUE(rig.files.writeAll(fileName, rig.pictures.encodePng(rig.marker).value()));
  if (c.content == TargetFileCase::MarkerJpeg)
    ASSERT_TRUE(rig.files.writeAll(fileName, rig.pictures.encodeJpeg(rig.marker, 95).value()));
  if (c.content == TargetFileCase::NotAPicture) ASSERT_TRUE(rig.files.writeAll(fileName, "not a picture"));
  const std::string path = c.relative ? fileName : (rig.folder / fileName).string();

  auto made = rig.engine->createImageTargetFromFile(path, 1.0f, "poster");
  if (*c.refusal) {
    ASSERT_FALSE(made);
    EXPECT_THAT(made.error(), ::testing::HasSubstr(path));
    EXPECT_THAT(made.error(), ::testing::HasSubstr(c.refusal));
    EXPECT_EQ(rig.driver.world().activeScene().rootCount(), 0u);
    return;
  }
  ASSERT_TRUE(made) << made.error();
  FoundLostHandler& handler = rig.engine->attachHandler(**made);
  handler.statusFilter = StatusFilter::Tracked;
  rig.engine->start();
  rig.driver.runFrames(30);
  EXPECT_TRUE(handler.isFound());
}

const TargetFileCase kTargetFileCases[] = {
    {"aPngByItsFullPath", TargetFileCase::MarkerPng, false, ""},
    {"aJpegInsideTheDataFolder", TargetFileCase::MarkerJpeg, true, ""},
    {"aFileThatIsNoPicture", TargetFileCase::NotAPicture, false, "is not a PNG or JPEG picture"},
    {"noFileAtAll", TargetFileCase::Missing, false, "no picture file"},
};
INSTANTIATE_TEST_SUITE_P(Cases, TargetFiles, ::testing::ValuesIn(kTargetFileCases), caseName);

using Events = std::vector<std::pair<int, std::string>>;

std::vector<std::string> namesOf(const Events& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.second);
  return out;
}

TEST(ImageTrackingEngine, targetsOfOnePictureShareOneTrackerEntryAndEachGetsFoundAndLostInCreationOrder) {
  Rig rig(40, 70);
  Events events;
  Picture copy = rig.marker;  // the same pixels handed over again, as a second row does
  SceneObject& first = rig.target(rig.marker, "first", events);
  SceneObject& second = rig.target(copy, "second", events, 2.0f);
  EXPECT_EQ(rig.engine->tracker().targetCount(), 1);
  rig.engine->start();
  rig.driver.runFrames(70);
  EXPECT_THAT(namesOf(events), ::testing::ElementsAre("found first", "found second", "lost first", "lost second"));
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].first, events[1].first);
  EXPECT_EQ(events[2].first, events[3].first);
  // Twice the printed width is the same picture twice as large: twice as far.
  EXPECT_NEAR(glm::length(second.transform().position()), 2 * glm::length(first.transform().position()), 1e-3f);
}

TEST(ImageTrackingEngine, aTargetWhoseObjectIsDestroyedOrThatIsRemovedLeavesTheTracker) {
  Rig rig(120);
  Events events;
  SceneObject& a = rig.target(rig.marker, "a", events);
  SceneObject& b = rig.target(makeMarkerPicture(8, 400, 300), "b", events);
  SceneObject& c = rig.target(makeMarkerPicture(9, 400, 300), "c", events);
  rig.engine->start();
  rig.driver.runFrames(10);
  ASSERT_THAT(namesOf(events), ::testing::ElementsAre("found a"));
  EXPECT_EQ(rig.engine->tracker().targetCount(), 3);

  rig.driver.world().destroy(b);
  rig.driver.runFrames(1);
  EXPECT_EQ(rig.engine->tracker().targetCount(), 2);
  EXPECT_TRUE(rig.engine->removeImageTarget(a));
  EXPECT_THAT(namesOf(events), ::testing::ElementsAre("found a", "lost a"));
  EXPECT_EQ(rig.engine->tracker().targetCount(), 1);
  EXPECT_FALSE(rig.engine->removeImageTarget(a));
  rig.driver.runFrames(10);
  EXPECT_EQ(events.size(), 2u) << "a removed target hears no more";

  // Made again, as a reloaded scene makes it: found again, with one entry per live target.
  rig.driver.world().destroy(a);
  rig.target(rig.marker, "again", events);
  rig.driver.runFrames(10);
  EXPECT_EQ(rig.engine->tracker().targetCount(), 2);
  EXPECT_THAT(namesOf(events), ::testing::ElementsAre("found a", "lost a", "found again"));
  (void)c;
}

// The newer marker's target was made first and has the lower id; the older one goes as
// the newer one is confirmed, in the frame the older one leaves the view.
TEST(ImageTrackingEngine, inOneFrameEveryLostComesBeforeAnyFound) {
  SyntheticScript script;
  script.frameCount = 60;
  const Picture newer = makeMarkerPicture(8, 400, 300), older = makeMarkerPicture(7, 400, 300);
  script.markers.push_back(shownMarker(newer, 29, 60, {0.12f, 0, 0, 0, {0.72f, 0.5f}}));
  script.markers.push_back(shownMarker(older, 0, 31, {0.12f, 0, 0, 0, {0.28f, 0.5f}}));
  Rig rig(std::move(script));
  Events events;
  rig.target(newer, "newer", events);
  rig.target(older, "older", events);
  rig.engine->start();
  rig.driver.runFrames(60);
  ASSERT_THAT(namesOf(events), ::testing::ElementsAre("found older", "lost older", "found newer"));
  EXPECT_EQ(events[1].first, events[2].first) << "the swap is meant to happen within one frame";
}

// A journey through the engine: a marker moving a little in the hand, five frames blurred
// far past what its patches measure (the hold keeps it found), then gone from the view
// (lost on that very frame, never placed over the scene without it).
TEST(ImageTrackingEngine, aBlurBurstKeepsTheMarkerFoundAndItsLeavingLosesItOnThatFrame) {
  constexpr int kFrames = 60, kBurstAt = 20, kGoneAt = 40;
  const Picture marker = makeMarkerPicture(7, 400, 300);
  SyntheticMarker m;
  m.picture = marker;
  const float aspect = static_cast<float>(marker.height) / static_cast<float>(marker.width);
  for (int f = 0; f < kGoneAt; ++f) {
    Placement p{0.2f, 15, 30, 0, {0.5f, 0.5f}};
    p.centre += Vec2(0.03f * std::sin(0.15f * f), 0.02f * std::cos(0.12f * f));
    MarkerKeyframe k;
    k.frame = f;
    k.pose = placeMarker(p, CameraIntrinsics::fromFieldOfView(640, 480), 640, 480, 1.0f, aspect);
    m.keyframes.push_back(k);
  }
  MarkerKeyframe gone = m.keyframes.back();
  gone.frame = kGoneAt;
  gone.visible = false;
  m.keyframes.push_back(gone);
  SyntheticScript script;
  script.frameCount = kFrames;
  script.markers.push_back(std::move(m));
  script.imaging = {{0, 0.5f, 1.5f, 1, 0},
                    {kBurstAt - 1, 0.5f, 1.5f, 1, 0},
                    {kBurstAt, 7.0f, 1.5f, 1, 0},
                    {kBurstAt + 4, 7.0f, 1.5f, 1, 0},
                    {kBurstAt + 5, 0.5f, 1.5f, 1, 0}};
  Rig rig(std::move(script));
  Events events;
  SceneObject& object = rig.target(marker, "m", events);
  rig.engine->start();
  int placedAfterGone = 0, goneInFrame = -1;
  for (int f = 0; f < kFrames; ++f) {
    rig.driver.runFrames(1);
    const int shown = rig.camera->nextFrame() - 1;  // the camera frame just processed
    if (shown == kGoneAt) goneInFrame = static_cast<int>(rig.driver.world().time().frameCount);
    if (shown >= kGoneAt) placedAfterGone += object.getComponent<ImageTarget>()->status() == TrackingStatus::Tracked;
    if (shown >= kBurstAt && shown < kBurstAt + 5)
      EXPECT_EQ(object.getComponent<ImageTarget>()->status(), TrackingStatus::Tracked) << "camera frame " << shown;
  }
  ASSERT_THAT(namesOf(events), ::testing::ElementsAre("found m", "lost m"));
  EXPECT_LT(events[0].first, kBurstAt);
  EXPECT_EQ(events[1].first, goneInFrame) << "lost later than the frame the marker left";
  EXPECT_EQ(placedAfterGone, 0);
}

}  // namespace
}  // namespace qm::test
