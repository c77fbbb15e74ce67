// Links: a tap on the shown content, the link buttons and texts of the interface, and the
// pop-up. What reaches the desktop's launcher is read back from its record.
#include "DispatchFixture.h"

#include "cache/manageLoaders.h"
#include "content/ClickObjectToOpenURL.h"
#include "content/LinkOpeners.h"
#include "content/PopupControl.h"
#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLinkFinder.h"
#include "support/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

namespace qm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The camera and the canvases share this size, so a point projected by the camera means the same
// place on the interface. The screen's centre is (400, 300).
const Vec2 kScreen{800, 600};

// The AR scene with a camera at the origin looking down +z, a marker found 4 units ahead
// and a model on it that carries a box collider, as models do.
struct TapScene : DispatchScene {
  Camera* camera = nullptr;
  ClickObjectToOpenURL* taps = nullptr;
  BoxCollider* modelCollider = nullptr;
  Metadata* marker = nullptr;

  TapScene() {
    SceneObject& eye = world.createObject("ARCamera");
    // The tap code depends on this tag to find its camera: the case that takes the tag away hits
    // nothing.
    eye.setTag(kMainCameraTag);
    camera = &eye.addComponent<Camera>();
    camera->setScreenSize(kScreen);
    taps = &world.createObject("Taps").addComponent<ClickObjectToOpenURL>();
    SceneObject& model = parts->model->object();
    modelCollider = &model.addComponent<BoxCollider>();
    modelCollider->size = {0.5f, 0.5f, 0.5f};
    // The frame lets the tap component do its set-up. The scene does not assign its parseData,
    // which a test below expects to be the dispatcher.
    driver.runFrames(1);
  }

  // Makes a target with one object row whose last cell is the link, places it ahead of the camera
  // and has the dispatcher parse it. It must run before a tap on the model, since the link comes
  // from what was parsed.
  void show(const std::string& link) {
    marker = &target("poster.png", row("object", Mode::Neither, {{1, "https://m/a.glb", "", "", link}}));
    marker->object().transform().setLocalPosition({0, 0, 4});
    dispatch->parseSpreadsheetMetadata(*marker);
  }
  // Projects through the scene's own camera pointer and drops the depth. It therefore still works
  // in the case where the camera has lost its tag and the tap code cannot find it.
  Vec2 screenPointOf(const SceneObject& o) const {
    const Vec3 p = camera->worldToScreenPoint(o.transform().position());
    return {p.x, p.y};
  }
  Vec2 onTheModel() const { return screenPointOf(modelCollider->object()); }
  // Press and release both come before the frame, so the tap has to be noticed even when the
  // pointer is already up by the time the frame runs.
  void tap(Vec2 at) {
    pointer.press(at);
    pointer.release();
    driver.runFrames(1);
  }
  // A screen canvas with one element that covers the screen's centre, where the model is.
  SceneObject& uiOverTheModel() {
    // The event system is left to the caller, because some cases need to tag it and the expected
    // log line ends with that tag.
    SceneObject& canvas = world.createObject("Canvas UI");
    canvas.addComponent<Canvas>().setScreenSize(kScreen);
    canvas.addComponent<RectTransform>();
    SceneObject& button = canvas.createChild("LinkButton");
    button.addComponent<RectTransform>().sizeDelta = {200, 100};
    button.addComponent<Image>();
    button.addComponent<Button>();
    return button;
  }
  std::vector<std::string> opened() { return platform.device->openedUrls(); }
};

// --- a tap on the content

struct TapCase {
  const char* name;
  std::string link;  // the marker's
  // May be null for a case that needs no change. It runs after the marker has been shown, so it
  // can alter a scene that is ready to be tapped.
  std::function<void(TapScene&)> arrange;
  // The exact list in order, unlike the log lines below: an extra or repeated launch fails the
  // case.
  std::vector<std::string> opened;
  std::vector<std::string> lines = {};   // written among others
  std::vector<std::string> absent = {};  // parts no line may have
  std::optional<Vec2> at = std::nullopt;  // where the tap lands; on the model unless set
  // Lets a failing test print the case's name instead of the raw bytes of the struct.
  friend std::ostream& operator<<(std::ostream& os, const TapCase& c) { return os << c.name; }
};

class Taps : public ::testing::TestWithParam<TapCase> {};

// Shows the marker, changes the scene, taps, and then compares the launcher's record and the log.
// A refused link has to leave both traces: nothing launched and a line that says why.
TEST_P(Taps, openTheMarkersLinkOnlyWhenTheyLandOnACollider) {
  const TapCase& c = GetParam();
  TapScene s;
  s.show(c.link);
  if (c.arrange) c.arrange(s);
  // The model's screen point is worked out after the arrangement, so it fits the scene as it is
  // when the tap lands.
  s.tap(c.at.value_or(s.onTheModel()));
  EXPECT_THAT(s.opened(), ElementsAreArray(c.opened));
  for (const std::string& line : c.lines) EXPECT_TRUE(s.log().contains(line)) << line;
  for (const std::string& part : c.absent) EXPECT_FALSE(s.log().mentions(part)) << part;
}

const std::string kLink = "https://example.org/poster";

// With the camera at the origin and the marker at (0, 0, 4), the model projects to (400, 300); the
// miss at (460, 300) is 60 pixels to its right. The later cases settle which schemes get through:
// http whatever its letter case, and mailto, while file, javascript, ftp and a missing scheme are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Taps,
    ::testing::Values(
        TapCase{"onTheModelOpensTheMarkersLink", kLink, nullptr, {kLink},
                {"Model clicked ", "parseData dataList link: " + kLink}},
        TapCase{"onAModelWithoutALinkOpensNothing", "", nullptr, {}, {"Model clicked ", "parseData dataList link: "},
                {"Refused"}},
        TapCase{"besideTheModelOpensNothing", kLink, nullptr, {}, {}, {"clicked", "parseData dataList link"},
                Vec2{460, 300}},
        TapCase{"overAButtonOpensNothingEvenOverTheModel", kLink,
                [](TapScene& s) {
                  // The event system added next gets no tag, so the log line ends with the
                  // default, "Untagged".
                  s.uiOverTheModel();
                  s.world.createObject("EventSystem").addComponent<EventSystem>();
                },
                {}, {"UI Touched. Ignore.Untagged"}, {"clicked", "parseData dataList link"}},
        TapCase{"overUiTheLineEndsWithTheEventSystemsTag", kLink,
                [](TapScene& s) {
                  s.uiOverTheModel();
                  SceneObject& events = s.world.createObject("EventSystem");
                  // The tag is copied to the end of the log line, so this case differs from the
                  // one before in the text alone; the tap is ignored in both.
                  events.setTag("EventSystem");
                  events.addComponent<EventSystem>();
                },
                {}, {"UI Touched. Ignore.EventSystem"}},
        TapCase{"throughAnImageThatLetsTapsPassReachesTheModel", kLink,
                [](TapScene& s) {
                  // The button and its image are still there and visible, but an image that is no
                  // raycast target does not count as interface under the finger.
                  s.uiOverTheModel().getComponent<Image>()->raycastTarget = false;
                  s.world.createObject("EventSystem").addComponent<EventSystem>();
                },
                {kLink}, {"Model clicked "}},
        TapCase{"onUiOfAHiddenPanelReachesTheModel", kLink,
                [](TapScene& s) {
                  // A hidden element is out of the interface's hit test, so the same spot belongs
                  // to the model again.
                  s.uiOverTheModel().setActive(false);
                  s.world.createObject("EventSystem").addComponent<EventSystem>();
                },
                {kLink}},
        TapCase{"withoutAMainCameraHitsNothing", kLink, [](TapScene& s) { s.camera->object().setTag("Untagged"); }, {},
                {}, {"clicked"}},
        TapCase{"namesTheNearestCollider", kLink,
                [](TapScene& s) {
                  // The glass stands at depth 2, in front of the model at 4, and so takes the hit.
                  // The link opened is still the marker's: the collider decides that a tap counts
                  // and gives the name for the log, but carries no link.
                  SceneObject& front = s.world.createObject("Glass");
                  front.transform().setLocalPosition({0, 0, 2});
                  front.addComponent<BoxCollider>();
                },
                {kLink}, {"Glass clicked "}, {"Model clicked"}},
        TapCase{"aMailLinkGoesToTheMailClient", "mailto:desk@example.org", nullptr, {"mailto:desk@example.org"}},
        TapCase{"aSchemeInCapitalsIsStillHttp", "HTTPS://EXAMPLE.ORG/P", nullptr, {"HTTPS://EXAMPLE.ORG/P"}},
        TapCase{"aFileLinkIsRefused", "file:///etc/passwd", nullptr, {},
                {"parseData dataList link: file:///etc/passwd", "Refused to open a URL with scheme 'file'"}},
        TapCase{"aScriptLinkIsRefused", "javascript:alert(1)", nullptr, {},
                {"Refused to open a URL with scheme 'javascript'"}},
        TapCase{"anFtpLinkIsRefused", "ftp://files.example.org/a", nullptr, {}, {"Refused to open a URL with scheme 'ftp'"}},
        TapCase{"aLinkWithoutASchemeIsRefused", "www.example.org", nullptr, {},
                {"Refused to open a URL without a scheme: 'www.example.org'"}}),
    caseName);

// The press spans several frames, so opening has to happen once per press and not once per frame
// while the pointer is down. One launch and one log line prove it, and touched is clear again
// after the release.
TEST(Tap, opensTheLinkOnceForAPressHeldOverManyFrames) {
  TapScene s;
  s.show(kLink);
  s.pointer.press(s.onTheModel());
  s.driver.runFrames(5);
  s.pointer.release();
  s.driver.runFrames(2);
  EXPECT_THAT(s.opened(), ElementsAre(kLink));
  EXPECT_EQ(s.linesMentioning(" clicked "), 1);
  EXPECT_FALSE(s.taps->touched);
}

// Unloading hides the content but leaves the last link with the dispatcher, and a tap reads it
// from there. Whatever collider is still hit therefore opens that link, with or without a marker.
TEST(Tap, withNoMarkerShownAnyRemainingColliderOpensTheLastLink) {
  TapScene s;
  s.show(kLink);
  s.dispatch->unloadAll();
  // The sign at depth 8 lies behind the model's place at 4, so an enabled collider there could
  // take the hit instead.
  s.modelCollider->setEnabled(false);  // the model went with its marker
  SceneObject& sign = s.world.createObject("Sign");
  sign.transform().setLocalPosition({0, 0, 8});
  sign.addComponent<BoxCollider>();
  s.tap(s.screenPointOf(sign));
  EXPECT_THAT(s.opened(), ElementsAre(kLink));
  EXPECT_TRUE(s.log().contains("Sign clicked "));
}

TEST(Tap, theFingerTestedOverTheUiIsThePrimaryOne) {
  TapScene s;
  EXPECT_EQ(s.taps->fingerID, 0);
  EXPECT_EQ(ClickObjectToOpenURL::touchFinger, 0);
  // The scene never sets this field, so the component must have found the dispatcher by itself.
  EXPECT_EQ(s.taps->parseData, s.dispatch);
}

// --- the link buttons and texts of the interface

struct OpenerCase {
  // Each case acts on a new object and is judged by the launcher's record. The log line is
  // optional and is checked just when it is not empty.
  const char* name;
  std::function<void(SceneObject&)> act;  // on a fresh object of the scene
  std::vector<std::string> opened;
  std::string line = {};
  friend std::ostream& operator<<(std::ostream& os, const OpenerCase& c) { return os << c.name; }
};

class Openers : public ::testing::TestWithParam<OpenerCase> {};

TEST_P(Openers, handTheirURLToTheDevice) {
  const OpenerCase& c = GetParam();
  DispatchScene s;
  SceneObject& o = s.world.createObject("Opener");
  c.act(o);
  // Runs after the action. A case whose component has to start before it is used, like the website
  // button, must run a frame of its own inside the action.
  s.driver.runFrames(1);
  EXPECT_THAT(s.platform.device->openedUrls(), ElementsAreArray(c.opened));
  if (!c.line.empty()) {
    EXPECT_TRUE(s.log().contains(c.line)) << c.line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Components, Openers,
    ::testing::Values(
        OpenerCase{"theMarkersLinkButton",
                   [](SceneObject& o) {
                     // One launch is expected from the two calls, so getWebsite must do no more
                     // than keep the link and leave the opening to OpenLink.
                     auto& w = o.addComponent<manageWebsite>();
                     w.getWebsite("https://l/marker");
                     w.OpenLink();
                   },
                   {"https://l/marker"}},
        OpenerCase{"theMarkersLinkButtonHasNoGuard", [](SceneObject& o) { o.addComponent<manageWebsite>().OpenLink(); }, {},
                   "Refused to open an empty URL"},
        OpenerCase{"aWebsiteButtonOpensWhenClicked",
                   [](SceneObject& o) {
                     // The button is added before OpenWebsite, which attaches itself to it in its
                     // first frame. A click before that frame would reach no listener.
                     Button& b = o.addComponent<Button>();
                     o.addComponent<OpenWebsite>().URL = "https://l/category";
                     o.world().frame();  // its start binds the button
                     b.click();
                   },
                   {"https://l/category"}, "Open Website: https://l/category"},
        OpenerCase{"aCustomURL", [](SceneObject& o) { o.addComponent<OpenWebsite>().OpenCustomURL("https://l/c"); },
                   {"https://l/c"}},
        OpenerCase{"aWebSite",
                   [](SceneObject& o) {
                     // WebSite opens its text as it stands; an empty one is caught earlier, with a
                     // message of its own, as the next case but one expects.
                     auto& w = o.addComponent<WebSite>();
                     w.Web = "https://www.example.org";
                     w.OnClick();
                   },
                   {"https://www.example.org"}},
        OpenerCase{"anEmptyWebSiteIsNotOpened", [](SceneObject& o) { o.addComponent<WebSite>().OnClick(); }, {},
                   "Wrong Web site"},
        OpenerCase{"aWebSiteOfAnotherSchemeIsRefused",
                   [](SceneObject& o) {
                     // The text is not empty, so it passes the component's own check and is
                     // stopped by the device's check of the scheme, which writes a different line.
                     auto& w = o.addComponent<WebSite>();
                     w.Web = "file:///home";
                     w.OnClick();
                   },
                   {}, "Refused to open a URL with scheme 'file'"},
        OpenerCase{"aMailWithTheAppsSubject",
                   [](SceneObject& o) {
                     // The space in the subject goes out as %20, because a URL cannot hold a bare
                     // space. Without an address the same URL is built with nothing between
                     // "mailto:" and the question mark.
                     auto& m = o.addComponent<MailTo>();
                     m.Mail = "desk@example.org";
                     m.OnClick();
                   },
                   {"mailto:desk@example.org?subject=Quillmark%20App"}},
        OpenerCase{"aMailWithoutAnAddressStillOpens", [](SceneObject& o) { o.addComponent<MailTo>().OnClick(); },
                   {"mailto:?subject=Quillmark%20App"}},
        OpenerCase{"aFixedLink",
                   [](SceneObject& o) {
                     auto& l = o.addComponent<LinkClickOpener>();
                     l.URL = "https://l/fixed";
                     l.OpenByClick();
                   },
                   {"https://l/fixed"}}),
    caseName);

// Destroys the website component and keeps the button on the same object. Its listener has to go
// with it, or the next click would call into a component that no longer exists.
TEST(OpenWebsite, aButtonLeftBehindNoLongerReachesIt) {
  DispatchScene s;
  SceneObject& o = s.world.createObject("Opener");
  Button& b = o.addComponent<Button>();
  OpenWebsite& w = o.addComponent<OpenWebsite>();
  w.URL = "https://l/gone";
  s.driver.runFrames(1);
  EXPECT_EQ(b.onClick.listenerCount(), 1u);
  s.world.destroy(w);
  // The count is read after another frame, which gives the world the chance to finish the
  // destruction.
  s.driver.runFrames(1);
  EXPECT_EQ(b.onClick.listenerCount(), 0u);
  b.click();
  EXPECT_THAT(s.platform.device->openedUrls(), IsEmpty());
}

// --- links inside rich text

// Lays a text out as the renderer would say: each character 10 pixels wide from the left
// of its rectangle, with one link over the characters from 5 to 9.
class FixedAdvanceLinks final : public TextLinkFinder {
 public:
  std::optional<std::string> findIntersectingLink(const Text& text, Vec2 point) const override {
    const Rect r = text.object().getComponent<RectTransform>()->rect();
    // Counts from the rectangle's left edge in steps of 10 pixels: x = 70 gives character 7,
    // inside the link, and x = 20 gives 2, outside it. The link covers x from 50 up to but not
    // including 100. The height is not looked at, so a point above the text would still match
    // here.
    const int character = static_cast<int>((point.x - r.min.x) / 10);
    if (character >= 5 && character < 10) return "https://l/in-text";
    return std::nullopt;
  }
};

struct TextClickCase {
  const char* name;
  Vec2 down, up;  // screen points; the text spans x 0 to 200, y 0 to 40
  // When false, the world has no link finder at all, and a click on the text must then do nothing
  // rather than fail.
  bool finder = true;
  std::vector<std::string> opened;
  friend std::ostream& operator<<(std::ostream& os, const TextClickCase& c) { return os << c.name; }
};

class TextClicks : public ::testing::TestWithParam<TextClickCase> {};

TEST_P(TextClicks, openTheLinkUnderAClickOnTheText) {
  const TextClickCase& c = GetParam();
  FixedAdvanceLinks links;  // outlives the world it serves
  DispatchScene s;
  // The world is given the finder by reference, hence the order of the two declarations above. It
  // is provided before the label exists, so the opener can rely on it from its first frame.
  if (c.finder) s.world.provide<TextLinkFinder>(links);
  SceneObject& canvas = s.world.createObject("Canvas About");
  canvas.addComponent<Canvas>().setScreenSize(kScreen);
  canvas.addComponent<RectTransform>();
  SceneObject& label = canvas.createChild("About");
  RectTransform& rt = label.addComponent<RectTransform>();
  // With anchors and pivot in the corner, the text's rectangle starts at the screen's origin.
  // Screen x then equals the distance from the text's left edge, which the finder's sums and the
  // cases' points rely on.
  rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
  rt.sizeDelta = {200, 40};
  label.addComponent<Text>().text = "Read <link=\"https://l/in-text\">more</link>";
  label.addComponent<LinkOpener>();
  s.driver.runFrames(1);

  s.pointer.press(c.down);
  // Press and release fall into separate frames, so the two points are seen as two events and a
  // case can move off the text in between.
  s.driver.runFrames(1);
  s.pointer.moveTo(c.up);
  s.pointer.release();
  s.driver.runFrames(1);
  EXPECT_THAT(s.platform.device->openedUrls(), ElementsAreArray(c.opened));
}

// In the first case x = 70 and x = 75 both fall on character 7. The points with y = 60 lie above
// the text, which ends at 40. The finder would accept them by their x, so those two cases show
// that press and release must both be on the text.
INSTANTIATE_TEST_SUITE_P(
    Clicks, TextClicks,
    ::testing::Values(TextClickCase{"onTheLink", {70, 20}, {75, 20}, true, {"https://l/in-text"}},
                      TextClickCase{"onPlainTextOutsideEveryLink", {20, 20}, {20, 20}, true, {}},
                      TextClickCase{"pressedOnTheLinkReleasedOffTheText", {70, 20}, {70, 60}, true, {}},
                      TextClickCase{"pressedOffTheTextReleasedOnTheLink", {70, 60}, {70, 20}, true, {}},
                      TextClickCase{"withNothingThatKnowsWhereTheLinksAre", {70, 20}, {70, 20}, false, {}}),
    caseName);

// --- the pop-up

TEST(Popup, atStartAndWhenShownThePackageProgressPanelIsHidden) {
  DispatchScene s;
  SceneObject& panel = s.world.createObject("ContentPanel");
  Slider& bar = panel.createChild("ContentSlider").addComponent<Slider>();
  // Just the loaders are given the panel and the bar. The pop-up has to find the loaders by itself
  // and hide the panel through them.
  s.loaders->ContentPanel = &panel;
  s.loaders->ContentSlider = &bar;
  SceneObject& window = s.world.createObject("PopupWindow");
  window.setActive(false);
  Text& heading = window.createChild("Heading").addComponent<Text>();
  Text& body = window.createChild("Body").addComponent<Text>();
  PopupControl& popup = s.world.createObject("Popup").addComponent<PopupControl>();
  popup.PopupWindow = &window;
  popup.headingText = &heading;
  popup.bodyText = &body;
  // A value other than zero makes the reset at the start visible in the check below.
  bar.setValue(0.5f);
  s.driver.runFrames(1);
  EXPECT_EQ(popup.manageLoaders, s.loaders);
  EXPECT_FALSE(panel.activeSelf());
  EXPECT_EQ(bar.value(), 0.0f);

  // The start has already hidden the panel, so it is shown again to prove that PopupTurnOn hides
  // it as well. No frame runs before the checks, so the call must do everything at once.
  panel.setActive(true);
  popup.PopupTurnOn("Saved", "The picture is in your gallery.");
  EXPECT_TRUE(window.activeSelf());
  EXPECT_EQ(heading.text, "Saved");
  EXPECT_EQ(body.text, "The picture is in your gallery.");
  EXPECT_FALSE(panel.activeSelf());

  // A second message while the window is open replaces both texts and leaves the window showing.
  // The tags must reach the text unchanged, since the component passes the string on without
  // escaping it.
  popup.PopupTurnOn("Error", "<b>No</b> connection");
  EXPECT_EQ(heading.text, "Error");
  EXPECT_EQ(body.text, "<b>No</b> connection");
  EXPECT_TRUE(window.activeSelf());
}

}  // namespace
}  // namespace qm::test
