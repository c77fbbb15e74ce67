// The loading scene, scene changes, quitting, keeping the screen awake, the audio session,
// releasing media, the camera's intermediate picture and the device facts.
#include "ShellFixture.h"

#include "engine/Camera.h"
#include "engine/Scene.h"
#include "engine/ui/Image.h"
#include "desktop/media/FfmpegVideoPlayer.h"
#include "desktop/media/SdlAudioPlayer.h"
#include "shell/DeviceInfoSenderAnal.h"
#include "shell/ExitApp.h"
#include "shell/Loading.h"
#include "shell/SceneLoading.h"
#include "shell/ScreenSleep.h"
#include "shell/UnloadUnusedAssets.h"
#include "shell/ZZZSetAudioSessionCategory.h"
#include "shell/forceIntoRenderTexture.h"
#include "support/CaseName.h"
#include "support/SoundFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// --- the loading scene

struct LoadingScenes : Shell {
  // The builders run when their scene is loaded, not when it is registered, so a test may change
  // next after construction and before loadScene, and the change still reaches the component.
  LoadingScenes() {
    world().registerScene("Loading", [this](Scene& s) {
      SceneObject& bar = s.createObject("LoadingBar");
      image = &bar.addComponent<Image>();
      // Half full is a value the component has to overwrite: a reading of 0.5 in fills means
      // nothing has touched the image since it was built.
      image->setFillAmount(0.5f);
      auto& loading = bar.addComponent<Ferrowin::Loading>();
      loading._loadingImage = image;
      loading.nextScene = next;
    });
    world().registerScene("ARCloud", [](Scene& s) { s.createObject("ARCamera"); });
    // What the image shows as each frame is drawn, and which scene it is drawn in.
    world().render.addListener([this] {
      // The image belongs to the Loading scene, so the name check also keeps the pointer from
      // being read once another scene has taken over.
      if (world().activeScene().name() == "Loading") fills.push_back(image->fillAmount());
    });
  }

  std::string next = "ARCloud";
  Image* image = nullptr;
  std::vector<float> fills;
};

// A load takes three frames here. The draws show 0.0, 0.9 and 1.0, and the switch comes after the
// third draw but within the same frame, so the name is still Loading after frames 1 and 2 and
// ARCloud after frame 3.
TEST(Loading, fillsWithTheProgressAndIsFullOnlyInTheFrameTheLoadIsDoneThenSwitches) {
  LoadingScenes s;
  ASSERT_TRUE(s.world().loadScene("Loading"));
  for (int frame = 1; frame <= 3; ++frame) {
    s.driver.runFrames(1);
    EXPECT_EQ(s.world().activeScene().name(), frame < 3 ? "Loading" : "ARCloud") << "after frame " << frame;
  }
  // The whole list has to match, so a draw still showing the builder's 0.5, or a second draw of
  // the full bar, would fail.
  EXPECT_THAT(s.fills, ElementsAre(0.0f, 0.9f, 1.0f));
  EXPECT_NE(s.world().activeScene().findObject("ARCamera"), nullptr);
}

TEST(Loading, anUnknownSceneIsReportedAndTheLoadingSceneStays) {
  LoadingScenes s;
  s.next = "Nowhere";
  ASSERT_TRUE(s.world().loadScene("Loading"));
  // Five frames are more than the three a known scene needs, so a late switch would be noticed.
  s.driver.runFrames(5);
  EXPECT_EQ(s.world().activeScene().name(), "Loading");
  EXPECT_TRUE(s.log().contains("Loading: there is no scene named 'Nowhere' to load"));
  // With nothing to load there is no progress to write, and the fill stays as the builder left it.
  EXPECT_THAT(s.fills, ::testing::Each(0.5f));
}

// --- scene changes

struct SceneList : Shell {
  // Registration order decides the build index: Start comes first and gets 0, which is where
  // SceneLoader goes. ARCloud is loaded and given a frame here so that loader and load point at
  // live components when a test begins; they are good only while that scene is loaded.
  SceneList() {
    world().registerScene("Start", [](Scene& s) { s.createObject("Title"); });
    world().registerScene("ARCloud", [this](Scene& s) {
      SceneObject& buttons = s.createObject("Buttons");
      loader = &buttons.addComponent<SceneLoader>();
      load = &buttons.addComponent<LoadScene>();
      load->scene = "Credits";
    });
    world().registerScene("Credits", [](Scene& s) { s.createObject("Names"); });
    world().loadScene("ARCloud");
    driver.runFrames(1);
  }
  SceneLoader* loader = nullptr;
  LoadScene* load = nullptr;
};

TEST(SceneLoader, goesToTheFirstSceneOfTheListAtOnceFromInsideAFrame) {
  SceneList s;
  // The click is made from inside the frame. The name check keeps loader from being used after the
  // switch, when the scene that owned it has been replaced.
  s.world().frameStarted.addListener([&] {
    if (s.world().activeScene().name() == "ARCloud") s.loader->OnClick();
  });
  s.driver.runFrames(1);
  EXPECT_EQ(s.world().activeScene().name(), "Start");
  EXPECT_EQ(s.world().activeScene().buildIndex(), 0);
  EXPECT_TRUE(s.log().contains("SceneLoading"));
}

TEST(SceneLoader, goesToTheFirstSceneEvenWhenItIsAlreadyThere) {
  SceneList s;
  // The builder points s.loader at the new button, since the old one went with ARCloud. Start is
  // neither the latest scene registered nor the one shown before Menu, so only going by the list's
  // order leads there.
  s.world().registerScene("Menu", [&](Scene& scene) { s.loader = &scene.createObject("Back").addComponent<SceneLoader>(); });
  ASSERT_TRUE(s.world().loadScene("Menu"));
  s.loader->OnClick();
  EXPECT_EQ(s.world().activeScene().name(), "Start");
  // The new object joins the active scene, here Start, so it disappears if Start is really rebuilt
  // and stays if the click is ignored.
  s.loader = &s.world().createObject("Again").addComponent<SceneLoader>();
  const Scene* before = &s.world().activeScene();
  s.loader->OnClick();
  EXPECT_EQ(s.world().activeScene().name(), "Start");
  EXPECT_NE(&s.world().activeScene(), before);  // built afresh
  EXPECT_EQ(s.world().activeScene().findObject("Again"), nullptr);
}

// Load() changes nothing at once. The first frame builds Credits and the second makes it active,
// whereas SceneLoader gets to its scene within one frame.
TEST(LoadScene, loadsTheNamedSceneInTheBackgroundAndSwitchesWhenItIsBuilt) {
  SceneList s;
  s.load->Load();
  EXPECT_EQ(s.world().activeScene().name(), "ARCloud");
  s.driver.runFrames(1);
  EXPECT_EQ(s.world().activeScene().name(), "ARCloud");  // built, not yet done
  s.driver.runFrames(1);
  EXPECT_EQ(s.world().activeScene().name(), "Credits");
}

TEST(LoadScene, anUnknownSceneIsReportedAndNothingChanges) {
  SceneList s;
  s.load->scene = "Nowhere";
  s.load->Load();
  // One frame more than a known scene needs to become active.
  s.driver.runFrames(3);
  EXPECT_EQ(s.world().activeScene().name(), "ARCloud");
  EXPECT_TRUE(s.log().contains("LoadScene: there is no scene named 'Nowhere'"));
}

TEST(ExitApp, quitEndsTheApplicationThroughTheDevice) {
  Shell s;
  // The handler turns the device's quit into a request on the world, so the test can read a flag
  // instead of ending the process.
  s.device().real().setQuitHandler([&] { s.world().requestQuit(); });
  auto& exit = s.world().createObject("Exit").addComponent<ExitApp>();
  EXPECT_FALSE(s.world().quitRequested());
  exit.Quit();
  EXPECT_TRUE(s.world().quitRequested());
}

// --- keeping the screen awake

struct SleepCase {
  const char* name;
  bool dontSleep;
  bool aliveSettings;
  // Counts only when aliveSettings is true; the cases without that object still have to fill it
  // in.
  SleepTimeOutSetting setting;
  bool aliveSettingsFirst;  // which object the scene makes first
  // Timeouts the device was given, in the order of the calls.
  std::vector<SleepTimeout> expected;
};

class ScreenSleep : public ::testing::TestWithParam<SleepCase> {};

// ScreenAliveSettings acts on waking and DontSleep at its start, and a scene's objects all wake
// before any of them starts. The order in which the builder makes them therefore has no effect on
// the order of the calls.
TEST_P(ScreenSleep, settingsActWhenCreatedAndDontSleepAtStartSoDontSleepHasTheLastWord) {
  const SleepCase& c = GetParam();
  Shell s;
  s.world().registerScene("ARCloud", [&](Scene& scene) {
    auto addAlive = [&] {
      // The setting is assigned after addComponent and still counts, because objects made by a
      // scene builder wake once the builder has finished.
      if (c.aliveSettings) scene.createObject("Alive").addComponent<ScreenAliveSettings>().SleepSettings = c.setting;
    };
    if (c.aliveSettingsFirst) addAlive();
    if (c.dontSleep) scene.createObject("DontSleep").addComponent<DontSleep>();
    if (!c.aliveSettingsFirst) addAlive();
  });
  ASSERT_TRUE(s.world().loadScene("ARCloud"));
  // Three frames, with the whole list compared afterwards, also show that the timeout is not set
  // again in later frames.
  s.driver.runFrames(3);
  EXPECT_THAT(s.device().sleepTimeouts, ElementsAreArray(c.expected));
}

constexpr auto kSystem = SleepTimeout::SystemSetting;
constexpr auto kNever = SleepTimeout::NeverSleep;

// In defaultSettingMadeLast the builder makes DontSleep before the settings object, yet the device
// hears SystemSetting first and NeverSleep second, just as in defaultSettingMadeFirst.
INSTANTIATE_TEST_SUITE_P(
    Orders, ScreenSleep,
    ::testing::Values(SleepCase{"dontSleepAlone", true, false, SleepTimeOutSetting::Default, false, {kNever}},
                      SleepCase{"defaultSettingAlone", false, true, SleepTimeOutSetting::Default, false, {kSystem}},
                      SleepCase{"neverSleepSettingAlone", false, true, SleepTimeOutSetting::NeverSleep, false, {kNever}},
                      SleepCase{"defaultSettingMadeFirst", true, true, SleepTimeOutSetting::Default, true, {kSystem, kNever}},
                      SleepCase{"defaultSettingMadeLast", true, true, SleepTimeOutSetting::Default, false, {kSystem, kNever}}),
    caseName);

// --- the audio session

struct AudioSessionCase {
  const char* name;
  PlatformKind platform;
  // What the device replies when it is asked for a category.
  bool accepts;
  bool result;  // of SetAudioSessionCategory(Playback)
  // Categories the device was asked for, in order, including those it refused.
  std::vector<AudioSessionCategory> asked;
};

class AudioSession : public ::testing::TestWithParam<AudioSessionCase> {};

// On Android the device would accept, yet the result is false and nothing was asked, so the
// component itself stops there. On the refusing platform both categories are still asked for and
// the device's false is handed back.
TEST_P(AudioSession, isSetAtStartAndOnRequestExceptOnAndroid) {
  const AudioSessionCase& c = GetParam();
  Shell s;
  // The platform and its reply are set before the component exists, because its start already asks
  // for SoloAmbient.
  s.device().kind = c.platform;
  s.device().audioSessionAccepts = c.accepts;
  auto& session = s.world().createObject("Audio").addComponent<ZZZSetAudioSessionCategory>();
  s.driver.runFrames(2);
  EXPECT_EQ(session.SetAudioSessionCategory(AudioSessionCategory::Playback), c.result);
  EXPECT_THAT(s.device().audioSessionCategories, ElementsAreArray(c.asked));
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, AudioSession,
    ::testing::Values(AudioSessionCase{"androidDoesNothing", PlatformKind::Android, true, false, {}},
                      AudioSessionCase{"iosTakesIt", PlatformKind::IOS, true, true,
                                       {AudioSessionCategory::SoloAmbient, AudioSessionCategory::Playback}},
                      AudioSessionCase{"aPlatformThatRefuses", PlatformKind::Linux, false, false,
                                       {AudioSessionCategory::SoloAmbient, AudioSessionCategory::Playback}}),
    caseName);

// Uses the desktop device directly, since the fixture's device replies with whatever the case
// tells it to.
TEST(AudioSession, theDesktopHasNoAudioSessionToSet) {
  DebugLog log;
  DesktopDevice desktop(log);
  EXPECT_FALSE(desktop.setAudioSessionCategory(AudioSessionCategory::Playback));
}

// --- releasing media

TEST(UnloadUnusedAssets, takesTheClipsOutOfBothPlayersThenFreesWhatNothingHolds) {
  Shell s;
  SdlAudioPlayer audio(s.platform.log);
  FfmpegVideoPlayer video(s.platform.log, "engine video player");
  std::string error;
  // Without a clip really loaded, the later check that the player has none would prove nothing.
  ASSERT_TRUE(audio.loadBytes(encodeTone({}), error)) << error;
  video.setSource((s.platform.folder / "clip.mp4").string());
  auto& unload = s.world().createObject("Unload").addComponent<UnloadUnusedAssets>();
  unload.audioSource = &audio;
  unload.videoPlayer = &video;
  unload.UnloadClick();
  EXPECT_FALSE(audio.hasClip());
  EXPECT_EQ(video.source(), "");
  EXPECT_EQ(s.device().resourceReleases, 1);

  // Without players set there is still the freeing.
  unload.audioSource = nullptr;
  unload.videoPlayer = nullptr;
  unload.UnloadClick();
  // The count runs on from the first click: 1 then, 2 now.
  EXPECT_EQ(s.device().resourceReleases, 2);
}

// --- the camera's intermediate picture

TEST(forceIntoRenderTexture, switchesItOnForTheCameraOnItsObjectAtStart) {
  Shell s;
  SceneObject& eye = s.world().createObject("ARCamera");
  Camera& camera = eye.addComponent<Camera>();
  eye.addComponent<forceIntoRenderTexture>();
  // Adding the component changes nothing yet; the camera is switched over when the first frame
  // starts it.
  EXPECT_FALSE(camera.forceIntoRenderTexture);
  s.driver.runFrames(1);
  EXPECT_TRUE(camera.forceIntoRenderTexture);
}

// The camera sits on the parent and the component on the child, which shows that the search stays
// on the component's own object and does not climb the hierarchy. The message names the child.
TEST(forceIntoRenderTexture, withoutACameraOnItsObjectSaysSo) {
  Shell s;
  SceneObject& parent = s.world().createObject("Rig");
  parent.addComponent<Camera>();
  parent.createChild("Screen").addComponent<forceIntoRenderTexture>();
  s.driver.runFrames(1);
  EXPECT_FALSE(parent.getComponent<Camera>()->forceIntoRenderTexture);
  EXPECT_TRUE(s.log().contains("forceIntoRenderTexture: there is no camera on 'Screen'"));
}

// --- device facts

TEST(DeviceInfoSenderAnal, tellsTheDevicesFacts) {
  Shell s;
  // Given in the order model, operating system, memory size; each getter has to hand its value on
  // unchanged.
  s.device().facts = {"ThinkStation P3", "Debian GNU/Linux 12 (bookworm)", 31842};
  auto& info = s.world().createObject("Info").addComponent<DeviceInfoSenderAnal>();
  EXPECT_EQ(info.deviceModel(), "ThinkStation P3");
  EXPECT_EQ(info.operatingSystem(), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(info.systemMemorySize(), 31842);
}

}  // namespace
}  // namespace qm::test
