/*
 * Checks the user interface components through the rectangles they lay out, the values they hold
 * and the events they raise. Most tests build a canvas with a known screen size, hang elements
 * below it, set fields and read results, so the expected numbers can be worked out by hand. The
 * scaler turns canvas units into pixels, and the image and scroll tests build on that layout.
 * Frames are run only for scrolling, where speed is measured and decays over time. Tables of named
 * cases feed the parameterised tests.
 */
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "support/CaseName.h"
#include "support/FrameDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {
namespace {

using ::testing::ElementsAre;

// Takes the lower left corner and the size, not two corners. The tolerance of 0.001 allows for
// float rounding in scaled layouts.
void expectRect(const Rect& r, Vec2 min, Vec2 size) {
  EXPECT_NEAR(r.min.x, min.x, 1e-3f);
  EXPECT_NEAR(r.min.y, min.y, 1e-3f);
  EXPECT_NEAR(r.size.x, size.x, 1e-3f);
  EXPECT_NEAR(r.size.y, size.y, 1e-3f);
}

// A screen-space canvas with a RectTransform, as the scene assembly builds one.
struct Ui {
  explicit Ui(Vec2 screen = {800, 600}, double frameSeconds = 1.0 / 60.0) : d(frameSeconds) {
    canvas.setScreenSize(screen);
  }
  // The new element keeps the default anchors and pivot, which lie at the centre of the parent;
  // tests that set only a size rely on that.
  RectTransform& element(SceneObject& parent, std::string name) {
    return parent.createChild(std::move(name)).addComponent<RectTransform>();
  }
  CanvasScaler& scaleFrom(Vec2 reference) {
    auto& s = root.addComponent<CanvasScaler>();
    s.referenceResolution = reference;
    return s;
  }

  // d has to come first: root is created in its world, and canvas and canvasRect are then added to
  // root.
  FrameDriver d;
  SceneObject& root = d.world().createObject("Canvas");
  Canvas& canvas = root.addComponent<Canvas>();
  RectTransform& canvasRect = root.addComponent<RectTransform>();
};

// --- layout

struct LayoutCase {
  const char* name;
  Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  Vec2 min, size;  // expected, in pixels, on an 800 x 600 screen
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, rectangleFollowsTheAnchorsPivotAndOffsets) {
  const LayoutCase& c = GetParam();
  Ui ui;
  RectTransform& rt = ui.element(ui.root, "element");
  rt.anchorMin = c.anchorMin;
  rt.anchorMax = c.anchorMax;
  rt.pivot = c.pivot;
  rt.anchoredPosition = c.anchoredPosition;
  rt.sizeDelta = c.sizeDelta;
  // Size is the anchor span times the parent's size, plus sizeDelta. The lower left corner is the
  // point of that span at the pivot, plus anchoredPosition, less pivot times size. The last case
  // spans 200 to 600 of 800, so it is 400 + 10 = 410 wide and starts at 200 + 5 = 205; it is 20
  // high and starts at 300 - 10 = 290.
  expectRect(rt.rect(), c.min, c.size);
}

INSTANTIATE_TEST_SUITE_P(
    AnchorsAndPivots, Layout,
    ::testing::Values(
        LayoutCase{"fixedSizeCentredOnItsParent", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}, {350, 275}, {100, 50}},
        LayoutCase{"cornerAnchoredAtTheBottomLeft", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {30, 40}, {10, 20}, {30, 40}},
        LayoutCase{"cornerAnchoredAtTheTopRightWithAnInset", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}, {690, 540}, {100, 50}},
        LayoutCase{"pivotAtTheLowerLeftPutsThatCornerOnTheAnchor", {.5f, .5f}, {.5f, .5f}, {0, 0}, {0, 0}, {100, 50}, {400, 300}, {100, 50}},
        LayoutCase{"stretchedWithMarginsOnEverySide", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -40}, {10, 20}, {780, 560}},
        LayoutCase{"stretchedAndShiftedMovesBothEdges", {0, 0}, {1, 1}, {.5f, .5f}, {30, -20}, {0, 0}, {30, -20}, {800, 600}},
        LayoutCase{"stretchedRectGrowsAwayFromItsPivot", {0, 0}, {1, 1}, {1, 0}, {0, 0}, {100, 100}, {-100, 0}, {900, 700}},
        LayoutCase{"barAcrossTheTop", {0, 1}, {1, 1}, {.5f, 1}, {0, 0}, {0, 60}, {0, 540}, {800, 60}},
        LayoutCase{"stretchedAcrossTheMiddleHalfWithItsPivotAtTheLeft", {.25f, .5f}, {.75f, .5f}, {0, .5f}, {5, 0}, {10, 20}, {205, 290}, {410, 20}}),
    caseName);

TEST(Layout, rootCanvasCoversTheScreenWhateverItsOwnSettings) {
  Ui ui({1280, 720});
  ui.canvasRect.anchoredPosition = {50, 50};
  ui.canvasRect.sizeDelta = {10, 10};
  expectRect(ui.canvasRect.rect(), {0, 0}, {1280, 720});
  ui.canvas.setScreenSize({720, 1280});
  expectRect(ui.canvasRect.rect(), {0, 0}, {720, 1280});
}

TEST(Layout, nestedElementsUnderAScalerAreMeasuredInScreenPixels) {
  Ui ui({1600, 1200});
  ui.scaleFrom({800, 600});  // two pixels to a canvas unit
  RectTransform& panel = ui.element(ui.root, "panel");
  panel.sizeDelta = {200, 100};
  panel.anchoredPosition = {50, 0};
  RectTransform& inner = ui.element(panel.object(), "inner");
  inner.stretchToParent();
  inner.sizeDelta = {-20, -20};

  // The panel's centre is (800,600) plus 50 units times 2, so (900,600), and half of 400 x 200
  // below and left of it lies (700,500). The inner margin of -20 units takes 40 pixels off each
  // axis, 20 from each side.
  expectRect(panel.rect(), {700, 500}, {400, 200});
  expectRect(inner.rect(), {720, 520}, {360, 160});
  EXPECT_FLOAT_EQ(inner.canvasScale(), 2.0f);
  EXPECT_TRUE(inner.contains({720, 520}));
  EXPECT_TRUE(inner.contains({1079.9f, 679.9f}));
  // The upper edges belong to whatever lies beyond them.
  EXPECT_FALSE(inner.contains({1080, 600}));
  EXPECT_FALSE(inner.contains({900, 680}));
}

TEST(Layout, canvasBelowAnotherIsNotARootAndFollowsTheRootsScreen) {
  Ui ui({1600, 1200});
  ui.scaleFrom({800, 600});
  RectTransform& panel = ui.element(ui.root, "panel");
  panel.sizeDelta = {100, 100};
  Canvas& nested = panel.object().addComponent<Canvas>();
  nested.setScreenSize({10, 10});  // only the root's counts

  EXPECT_TRUE(ui.canvas.isRootCanvas());
  EXPECT_FALSE(nested.isRootCanvas());
  EXPECT_EQ(&nested.rootCanvas(), &ui.canvas);
  EXPECT_EQ(nested.screenSize(), Vec2(1600, 1200));
  EXPECT_FLOAT_EQ(nested.scaleFactor(), 2.0f);
  // Laid out inside its parent, not over the screen.
  expectRect(panel.rect(), {700, 500}, {200, 200});
}

TEST(Layout, worldSpaceCanvasLaysOutInItsOwnPlaneAndIgnoresTheScreen) {
  Ui ui({1600, 1200});
  ui.scaleFrom({800, 600});
  ui.canvas.renderMode = RenderMode::WorldSpace;
  ui.canvasRect.sizeDelta = {4, 2};
  RectTransform& half = ui.element(ui.root, "half");
  half.anchorMin = {0, 0};
  half.anchorMax = {0.5f, 1};
  half.sizeDelta = {0, 0};

  // Centred on its own origin, a 4 x 2 canvas starts at (-2,-1). The child spans the left half, 2
  // wide, with no scaling applied.
  expectRect(ui.canvasRect.rect(), {-2, -1}, {4, 2});
  expectRect(half.rect(), {-2, -1}, {2, 2});
  EXPECT_FLOAT_EQ(ui.canvas.scaleFactor(), 1.0f);
}

// --- canvas scaler

struct ScalerCase {
  const char* name;
  Vec2 reference, screen;
  float match;
  float scale;
};

class Scaler : public ::testing::TestWithParam<ScalerCase> {};

TEST_P(Scaler, scaleFactorBlendsTheWidthAndHeightRatios) {
  const ScalerCase& c = GetParam();
  Ui ui(c.screen);
  CanvasScaler& s = ui.scaleFrom(c.reference);
  s.matchWidthOrHeight = c.match;
  // The ratios are blended on a log scale: the width ratio to the power 1 - match, times the
  // height ratio to the power match. With ratios 2 and 1 and a match of 0.25 that is 2 to the
  // power 0.75, about 1.6818; a straight average would give 1.75.
  EXPECT_NEAR(s.scaleFactor(c.screen), c.scale, 1e-4f);
  EXPECT_NEAR(ui.canvas.scaleFactor(), c.scale, 1e-4f);
}

// Ratios 2 and 0.5 cancel to 1 halfway. A screen of zero size would give a factor of 0 and
// collapse the layout, so it counts as 1.
INSTANTIATE_TEST_SUITE_P(
    Ratios, Scaler,
    ::testing::Values(ScalerCase{"screenOfTheReferenceSizeIsNotScaled", {800, 600}, {800, 600}, 0.3f, 1},
                      ScalerCase{"fittingTheWidthFollowsTheWidth", {800, 600}, {1600, 600}, 0, 2},
                      ScalerCase{"fittingTheHeightFollowsTheHeight", {800, 600}, {1600, 600}, 1, 1},
                      ScalerCase{"halfwayBetweenOppositeRatiosCancelsOut", {800, 600}, {1600, 300}, 0.5f, 1},
                      ScalerCase{"quarterWayBlendsOnALogScale", {1000, 1000}, {2000, 1000}, 0.25f, 1.6817929f},
                      ScalerCase{"portraitScreenFittedByHeight", {1920, 1080}, {1080, 1920}, 1, 1.7777778f},
                      ScalerCase{"matchBeyondOneCountsAsOne", {800, 600}, {1600, 600}, 3, 1},
                      ScalerCase{"screenNotYetKnownIsNotScaled", {800, 600}, {0, 0}, 0, 1}),
    caseName);

// --- image

TEST(Image, fillAmountStaysBetweenZeroAndOne) {
  Ui ui;
  Image& image = ui.element(ui.root, "image").object().addComponent<Image>();
  image.setFillAmount(1.5f);
  EXPECT_EQ(image.fillAmount(), 1.0f);
  image.setFillAmount(-0.25f);
  EXPECT_EQ(image.fillAmount(), 0.0f);
  image.setFillAmount(0.4f);
  // Comparisons with NaN are false, so a plain clamp could let it through. The image ignores it
  // and keeps the 0.4 set just before.
  image.setFillAmount(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(image.fillAmount(), 0.4f);
}

TEST(Image, preservedAspectFitsThePictureInsideItsRectangle) {
  Ui ui;
  RectTransform& rt = ui.element(ui.root, "image");
  rt.sizeDelta = {100, 100};
  Image& image = rt.object().addComponent<Image>();
  auto picture = std::make_shared<Picture>();
  picture->width = 200;
  picture->height = 100;
  image.picture = picture;
  expectRect(image.drawRect(), {350, 250}, {100, 100});  // stretched until asked not to be
  image.preserveAspect = true;
  // A 200 x 100 picture fits the 100 x 100 square at half size, 100 x 50, and is centred: 275 is
  // 250 plus half of the 50 left over. At 50 x 100 the picture then fits as it is, and the space
  // is left at the sides.
  expectRect(image.drawRect(), {350, 275}, {100, 50});
  picture->width = 50;
  expectRect(image.drawRect(), {375, 250}, {50, 100});
}

// --- text

struct RichTextCase {
  const char* name;
  const char* written;
  const char* plain;
};

class RichText : public ::testing::TestWithParam<RichTextCase> {};

TEST_P(RichText, strippingLeavesOnlyTheWordsAsTheyRead) {
  EXPECT_EQ(stripRichText(GetParam().written), GetParam().plain);
}

// What isn't a complete, known tag stays as text: an unknown name, a bad colour or size, a closing
// tag with nothing open, a bracket that is never closed. With two opening brackets in a row the
// first is text and the second begins the tag, so a failed match must give up one bracket and not
// the text after it.
INSTANTIATE_TEST_SUITE_P(
    MarkUp, RichText,
    ::testing::Values(RichTextCase{"plainTextIsUnchanged", "Hello, world", "Hello, world"},
                      RichTextCase{"colourIsRemoved", "<color=#FF0000>Error</color>: no table", "Error: no table"},
                      RichTextCase{"namedColourIsRemoved", "<color=yellow>[Loading]</color> 3 markers", "[Loading] 3 markers"},
                      RichTextCase{"quotedColourIsRemoved", "<color=\"#0f0\">ok</color>", "ok"},
                      RichTextCase{"nestedBoldAndItalicAreRemoved", "<b><i>both</i> bold</b> none", "both bold none"},
                      RichTextCase{"sizeIsRemoved", "<size=20>Big</size> small", "Big small"},
                      RichTextCase{"tagsIgnoreLetterCase", "<B>x</B><COLOR=Red>y</Color>", "xy"},
                      RichTextCase{"tagLeftOpenRunsToTheEnd", "<b>bold to the end", "bold to the end"},
                      RichTextCase{"unknownTagIsText", "a <s>b</s>", "a <s>b</s>"},
                      RichTextCase{"underlineIsRemoved", "see the <u>link</u>", "see the link"},
                      RichTextCase{"closingTagWithNothingOpenIsText", "done</b>", "done</b>"},
                      RichTextCase{"malformedColourIsText", "<color=#12345>x</color>", "<color=#12345>x</color>"},
                      RichTextCase{"sizeThatIsNotANumberIsText", "<size=big>x</size>", "<size=big>x</size>"},
                      RichTextCase{"comparisonSignsAreText", "1 < 2 and 3 > 2", "1 < 2 and 3 > 2"},
                      RichTextCase{"bracketJustBeforeATagIsText", "<<b>x</b>", "<x"},
                      RichTextCase{"bracketNeverClosedIsText", "a <b", "a <b"}),
    caseName);

TEST(RichText, runsCarryTheColourSizeAndWeightOfEachStretch) {
  const Vec4 white(1);
  // Each run carries its full style, not a difference from the one before. The last two digits of
  // the hex colour are alpha, 80 hex being 128 of 255, and size 14 applies wherever no size tag is
  // open.
  const auto runs = parseRichText("<color=#ff000080>red</color> plain <b>bold <i>both</i></b><size=30>big</size>", white, 14);
  auto run = [](std::string text, Vec4 color, float size, bool bold, bool italic) {
    return TextRun{std::move(text), color, size, bold, italic};
  };
  EXPECT_THAT(runs, ElementsAre(run("red", Vec4(1, 0, 0, 128 / 255.0f), 14, false, false),
                                run(" plain ", white, 14, false, false), run("bold ", white, 14, true, false),
                                run("both", white, 14, true, true), run("big", white, 30, false, false)));
}

TEST(RichText, nestedColoursReturnToTheOuterOneAndEmptyTagsLeaveOneRun) {
  const Vec4 base(0.5f, 0.5f, 0.5f, 1);
  // Closing the inner colour goes back to blue, not to the base, so the outer tag has to be
  // remembered while the inner one is open. The empty bold pair adds no text, and d and e have the
  // same style, so they join into one run.
  const auto runs = parseRichText("<color=blue>a<color=red>b</color>c</color>d<b></b>e", base, 14);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].text, "a");
  EXPECT_EQ(runs[0].color, Vec4(0, 0, 1, 1));
  EXPECT_EQ(runs[1].color, Vec4(1, 0, 0, 1));
  EXPECT_EQ(runs[2].text, "c");
  EXPECT_EQ(runs[2].color, Vec4(0, 0, 1, 1));
  EXPECT_EQ(runs[3].text, "de");
  EXPECT_EQ(runs[3].color, base);
}

TEST(RichText, textWithRichTextOffShowsTheMarkUpAsWritten) {
  Ui ui;
  Text& label = ui.element(ui.root, "label").object().addComponent<Text>();
  label.text = "<b>Scan</b> a marker";
  EXPECT_EQ(label.plainText(), "Scan a marker");
  EXPECT_EQ(label.text, "<b>Scan</b> a marker");
  label.richText = false;
  EXPECT_EQ(label.plainText(), "<b>Scan</b> a marker");
  ASSERT_EQ(label.runs().size(), 1u);
  EXPECT_EQ(label.runs()[0].text, "<b>Scan</b> a marker");
  EXPECT_FALSE(label.runs()[0].bold);
}

// --- slider

struct SliderCase {
  const char* name;
  float min, max;
  bool wholeNumbers;
  float start, set;
  float value;  // expected
  bool raised;
};

class SliderValue : public ::testing::TestWithParam<SliderCase> {};

TEST_P(SliderValue, valueIsHeldInRangeAndReportedOnlyWhenItChanges) {
  const SliderCase& c = GetParam();
  Ui ui;
  Slider& slider = ui.element(ui.root, "slider").object().addComponent<Slider>();
  slider.minValue = c.min;
  slider.maxValue = c.max;
  slider.wholeNumbers = c.wholeNumbers;
  // The start value is set before the listener exists and without notice, so reported holds
  // nothing but the effect of the call under test.
  slider.setValueWithoutNotify(c.start);
  std::vector<float> reported;
  slider.onValueChanged.addListener([&](float v) { reported.push_back(v); });

  slider.setValue(c.set);

  EXPECT_EQ(slider.value(), c.value);
  if (c.raised) {
    EXPECT_THAT(reported, ElementsAre(c.value));
  } else {
    EXPECT_TRUE(reported.empty());
  }
}

// Used as an input and not as an expected value, since NaN is unequal even to itself.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Rounding must not leave the range: 3.6 is held at 3.5, which would round up to 4, past the end,
// so 3 is expected. A half rounds up, 2.5 to 3, and not to the nearest even number. With the ends
// reversed, 20 is held at 10, the larger of the two. NaN has no place in the order, so it becomes
// the minimum.
INSTANTIATE_TEST_SUITE_P(
    Clamping, SliderValue,
    ::testing::Values(SliderCase{"valueInsideTheRangeIsKept", 0, 10, false, 2, 7.5f, 7.5f, true},
                      SliderCase{"valueAboveTheRangeIsHeldAtTheMaximum", 0, 10, false, 2, 42, 10, true},
                      SliderCase{"valueBelowTheRangeIsHeldAtTheMinimum", -5, 5, false, 0, -9, -5, true},
                      SliderCase{"wholeNumbersRoundToTheNearest", 0, 10, true, 2, 6.6f, 7, true},
                      SliderCase{"wholeNumbersRoundHalvesUp", 0, 10, true, 0, 2.5f, 3, true},
                      SliderCase{"wholeNumbersStayInsideAFractionalRange", 0.5f, 3.5f, true, 1, 3.6f, 3, true},
                      SliderCase{"reversedRangeStillHoldsTheValue", 10, 0, false, 5, 20, 10, true},
                      SliderCase{"notANumberFallsToTheMinimum", 2, 10, false, 5, kNaN, 2, true},
                      SliderCase{"sameValueReportsNothing", 0, 10, false, 4, 4, 4, false},
                      SliderCase{"valueHeldAtTheEndItIsAlreadyAtReportsNothing", 0, 10, false, 10, 11, 10, false},
                      SliderCase{"valueRoundedToTheCurrentOneReportsNothing", 0, 10, true, 3, 3.2f, 3, false}),
    caseName);

TEST(SliderValue, rangeChangedAfterwardsIsRespectedAtOnce) {
  Ui ui;
  Slider& slider = ui.element(ui.root, "slider").object().addComponent<Slider>();
  slider.maxValue = 10;
  slider.setValue(8);
  // Nothing sets the value after this, yet it reads as 5 at once. The next setValue(5) is compared
  // with that reading and not with the 8 set earlier, so it reports nothing.
  slider.maxValue = 5;
  EXPECT_EQ(slider.value(), 5.0f);
  EXPECT_EQ(slider.normalizedValue(), 1.0f);

  int reports = 0;
  slider.onValueChanged.addListener([&](float) { ++reports; });
  slider.setValue(5);  // what it already reads
  EXPECT_EQ(reports, 0);
  slider.setNormalizedValue(0.25f);
  EXPECT_EQ(slider.value(), 1.25f);
  EXPECT_EQ(reports, 1);

  slider.setValueWithoutNotify(4);
  EXPECT_EQ(slider.value(), 4.0f);
  EXPECT_EQ(reports, 1);
  // With an empty range the fraction would be zero divided by zero; 0 is returned instead.
  slider.maxValue = slider.minValue;
  EXPECT_EQ(slider.normalizedValue(), 0.0f);
}

// --- button

struct ButtonCase {
  const char* name;
  // Runs after the listener is added and just before the click. It may change the panel above the
  // button, the button's own object or the button.
  std::function<void(SceneObject& parent, SceneObject& self, Button&)> arrange;
  bool clicks;
};

class ButtonClick : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ButtonClick, clickReachesTheListenersOnlyWhenTheButtonCanBeUsed) {
  Ui ui;
  SceneObject& panel = ui.element(ui.root, "panel").object();
  SceneObject& self = ui.element(panel, "button").object();
  Button& button = self.addComponent<Button>();
  int clicks = 0;
  button.onClick.addListener([&] { ++clicks; });
  GetParam().arrange(panel, self, button);

  // The return value and the listener must agree, so a caller can tell a refused click from one
  // that was delivered. A hidden panel refuses it too, although the button's own object was not
  // switched off.
  EXPECT_EQ(button.click(), GetParam().clicks);
  EXPECT_EQ(clicks, GetParam().clicks ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    States, ButtonClick,
    ::testing::Values(ButtonCase{"shownInteractableButtonClicks", [](auto&, auto&, auto&) {}, true},
                      ButtonCase{"buttonOnAHiddenObjectDoesNotClick", [](auto&, SceneObject& self, auto&) { self.setActive(false); }, false},
                      ButtonCase{"buttonInAHiddenPanelDoesNotClick", [](SceneObject& panel, auto&, auto&) { panel.setActive(false); }, false},
                      ButtonCase{"disabledButtonDoesNotClick", [](auto&, auto&, Button& b) { b.setEnabled(false); }, false},
                      ButtonCase{"nonInteractableButtonDoesNotClick", [](auto&, auto&, Button& b) { b.interactable = false; }, false},
                      ButtonCase{"buttonShownAgainClicks",
                                 [](SceneObject& panel, auto&, auto&) {
                                   panel.setActive(false);
                                   panel.setActive(true);
                                 },
                                 true}),
    caseName);

// --- input field

struct InputCase {
  const char* name;
  ContentType type;
  // Zero means no limit; otherwise it counts the characters kept, not bytes.
  int limit;
  const char* entered;
  const char* text;
  const char* shown;
};

class InputText : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputText, fieldKeepsWhatItsTypeAllowsUpToItsLimit) {
  const InputCase& c = GetParam();
  Ui ui;
  InputField& field = ui.element(ui.root, "field").object().addComponent<InputField>();
  field.contentType = c.type;
  field.characterLimit = c.limit;
  field.setText(c.entered);
  EXPECT_EQ(field.text(), c.text);
  EXPECT_EQ(field.displayText(), c.shown);

  // Typed one character at a time, the field ends the same.
  InputField& typed = ui.element(ui.root, "typed").object().addComponent<InputField>();
  typed.contentType = c.type;
  typed.characterLimit = c.limit;
  const std::string entered = c.entered;
  for (std::size_t i = 0; i < entered.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so n grows to take in the whole of
    // it; for é that is two bytes. The field is thus handed whole characters, and i then moves on
    // by n in all.
    std::size_t n = 1;
    while (i + n < entered.size() && (static_cast<unsigned char>(entered[i + n]) & 0xc0) == 0x80) ++n;
    typed.type(entered.substr(i, n));
    i += n - 1;
  }
  EXPECT_EQ(typed.text(), c.text);
}

// Characters the type refuses are dropped one by one while the rest is kept, and they don't use up
// the limit: 12a345 with a limit of 4 gives 1234. A second point or at sign, or a minus further
// along, is dropped in the same way.
INSTANTIATE_TEST_SUITE_P(
    ContentTypes, InputText,
    ::testing::Values(InputCase{"standardKeepsEverything", ContentType::Standard, 0, "héllo wörld!", "héllo wörld!", "héllo wörld!"},
                      InputCase{"limitCountsCharactersNotBytes", ContentType::Standard, 3, "héllo", "hél", "hél"},
                      InputCase{"passwordIsMaskedOneStarPerCharacter", ContentType::Password, 0, "pä55", "pä55", "****"},
                      InputCase{"pinKeepsDigitsAndIsMasked", ContentType::Pin, 4, "12a345", "1234", "****"},
                      InputCase{"integerTakesAMinusOnlyInFront", ContentType::IntegerNumber, 0, "-12-3x", "-123", "-123"},
                      InputCase{"decimalTakesOnePoint", ContentType::DecimalNumber, 0, "-3.14.15", "-3.1415", "-3.1415"},
                      InputCase{"alphanumericDropsPunctuationAndAccents", ContentType::Alphanumeric, 0, "ab-c é1", "abc1", "abc1"},
                      InputCase{"emailTakesOneAt", ContentType::EmailAddress, 0, "a.b@c@d e", "a.b@cde", "a.b@cde"},
                      InputCase{"limitCountsOnlyTheCharactersKept", ContentType::IntegerNumber, 3, "a1b2c3d4", "123", "123"}),
    caseName);

TEST(InputText, editingReportsEachChangeAndTheEndOfEditing) {
  Ui ui;
  SceneObject& o = ui.element(ui.root, "field").object();
  InputField& field = o.addComponent<InputField>();
  field.characterLimit = 4;
  std::vector<std::string> changes, ends;
  field.onValueChanged.addListener([&](std::string s) { changes.push_back(std::move(s)); });
  field.onEndEdit.addListener([&](std::string s) { ends.push_back(std::move(s)); });

  field.type("ab");
  field.type("ç");
  field.backspace();  // the whole two-byte letter goes
  field.type("cde");  // only one more fits
  field.type("f");    // full: nothing changes
  // This is the text the field already holds, so no change is reported; ending the edit still
  // reports it.
  field.setText("abcd");
  field.endEdit();
  EXPECT_THAT(changes, ElementsAre("ab", "abç", "ab", "abcd"));
  EXPECT_THAT(ends, ElementsAre("abcd"));

  // A hidden field takes no keyboard input, but the scene can still set it.
  o.setActive(false);
  field.type("x");
  field.backspace();
  field.endEdit();
  field.setText("zz");
  EXPECT_THAT(changes, ElementsAre("ab", "abç", "ab", "abcd", "zz"));
  EXPECT_THAT(ends, ElementsAre("abcd"));
}

// --- scroll rect

// A 200 x 200 viewport (lower left at 100, 100 on a 400 x 400 screen) over a 1000 x 2000
// content whose top left starts at the viewport's: scrolled to the top left, (0, 1).
struct Scroll {
  // Screen and scaler both follow pixelsPerUnit, so the canvas stays 400 x 400 units and the
  // layout in units is the same at each scale; only the pixels differ.
  explicit Scroll(double frameSeconds = 1.0 / 60.0, float pixelsPerUnit = 1)
      : ui(Vec2(400, 400) * pixelsPerUnit, frameSeconds) {
    if (pixelsPerUnit != 1) ui.scaleFrom({400, 400});
    viewport.sizeDelta = {200, 200};
    // With anchors and pivot at the top left, anchoredPosition is (0,0) while the two top left
    // corners meet. Scrolling right makes x negative and scrolling down makes y positive.
    content.anchorMin = content.anchorMax = content.pivot = {0, 1};
    content.sizeDelta = {1000, 2000};
    scroll.content = &content;
    // The listener captures this, so a Scroll must not be copied or moved.
    scroll.onValueChanged.addListener([this](Vec2 p) { reported.push_back(p); });
  }
  Vec2 position() const { return content.anchoredPosition; }

  Ui ui;
  RectTransform& viewport = ui.element(ui.root, "viewport");
  ScrollRect& scroll = viewport.object().addComponent<ScrollRect>();
  RectTransform& content = ui.element(viewport.object(), "content");
  std::vector<Vec2> reported;
};

struct ScrollPositionCase {
  const char* name;
  Vec2 set;
  Vec2 position;    // the content's anchored position afterwards
  Vec2 normalized;  // read back
};

class ScrollPosition : public ::testing::TestWithParam<ScrollPositionCase> {};

TEST_P(ScrollPosition, normalizedPositionPlacesTheContentAcrossItsHiddenLength) {
  const ScrollPositionCase& c = GetParam();
  Scroll s;
  EXPECT_EQ(s.scroll.normalizedPosition(), Vec2(0, 1));
  // The hidden length is the content less the viewport: 800 across and 1800 down. As the
  // normalized position goes from 0 to 1, x runs from 0 to -800 and y from 1800 to 0, so (0.5,
  // 0.5) gives (-400, 900).
  s.scroll.setNormalizedPosition(c.set);
  EXPECT_NEAR(s.position().x, c.position.x, 1e-3f);
  EXPECT_NEAR(s.position().y, c.position.y, 1e-3f);
  EXPECT_NEAR(s.scroll.normalizedPosition().x, c.normalized.x, 1e-5f);
  EXPECT_NEAR(s.scroll.normalizedPosition().y, c.normalized.y, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ScrollPosition,
    ::testing::Values(ScrollPositionCase{"topLeftIsWhereItStarts", {0, 1}, {0, 0}, {0, 1}},
                      ScrollPositionCase{"bottomRightShowsTheFarCorner", {1, 0}, {-800, 1800}, {1, 0}},
                      ScrollPositionCase{"middleShowsTheMiddle", {0.5f, 0.5f}, {-400, 900}, {0.5f, 0.5f}},
                      ScrollPositionCase{"positionsBeyondTheEndsAreHeldAtThem", {2, -1}, {-800, 1800}, {1, 0}}),
    caseName);

TEST(ScrollPosition, contentNoLargerThanTheViewportDoesNotScroll) {
  Scroll s;
  // 150 is less than the viewport's 200, so there is no hidden length to divide by; x reads 0
  // whatever was set, and a drag leaves it alone.
  s.content.sizeDelta = {150, 2000};
  s.scroll.setNormalizedPosition({1, 0});
  EXPECT_EQ(s.position().x, 0.0f);
  EXPECT_EQ(s.scroll.normalizedPosition(), Vec2(0, 0));
  s.scroll.beginDrag();
  s.scroll.drag({-50, 0});
  EXPECT_EQ(s.position().x, 0.0f);
}

struct DragCase {
  const char* name;
  bool horizontal, vertical;
  float pixelsPerUnit;
  Vec2 delta;  // screen pixels
  Vec2 moved;  // canvas units
};

class ScrollDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(ScrollDrag, draggingMovesTheContentAlongTheEnabledAxesWithinItsEnds) {
  const DragCase& c = GetParam();
  Scroll s(1.0 / 60.0, c.pixelsPerUnit);
  s.scroll.horizontal = c.horizontal;
  s.scroll.vertical = c.vertical;
  s.scroll.beginDrag();
  s.scroll.drag(c.delta);
  s.scroll.endDrag();
  EXPECT_NEAR(s.position().x, c.moved.x, 1e-3f);
  EXPECT_NEAR(s.position().y, c.moved.y, 1e-3f);
  // One drag that moves the content gives one report, and a drag that moves nothing gives none.
  EXPECT_EQ(s.reported.size(), c.moved == Vec2(0, 0) ? 0u : 1u);
}

// At two pixels to a unit, 30 pixels are 15 units. From the top left start, dragging right or down
// has nowhere to go, while -5000 stops at the far end, -800.
INSTANTIATE_TEST_SUITE_P(
    Axes, ScrollDrag,
    ::testing::Values(DragCase{"bothAxesFollowThePointer", true, true, 1, {-30, 40}, {-30, 40}},
                      DragCase{"verticalListIgnoresSidewaysMovement", false, true, 1, {-30, 40}, {0, 40}},
                      DragCase{"horizontalListIgnoresUpAndDown", true, false, 1, {-30, 40}, {-30, 0}},
                      DragCase{"dragPastTheEndsMovesNothing", true, true, 1, {50, -10}, {0, 0}},
                      DragCase{"dragFurtherThanTheContentStopsAtItsEnd", true, true, 1, {-5000, 0}, {-800, 0}},
                      DragCase{"pointerPixelsBecomeCanvasUnitsUnderAScaler", true, true, 2, {-30, 40}, {-15, 20}}),
    caseName);

TEST(ScrollInertia, flungContentCoastsOnSlowingEveryFrameAndComesToRest) {
  Scroll s;
  s.scroll.beginDrag();
  for (int i = 0; i < 10; ++i) {
    s.scroll.drag({0, 10});
    // A frame has to pass between drags, since speed is distance over time: 10 units in 1/60 s is
    // 600 a second, twice the lower bound checked after the release.
    s.ui.d.runFrames(1);
  }
  s.scroll.endDrag();
  const float released = s.position().y;
  EXPECT_FLOAT_EQ(released, 100.0f);
  EXPECT_GT(s.scroll.velocity().y, 300.0f);  // units per second, measured over the drag
  EXPECT_EQ(s.scroll.velocity().x, 0.0f);

  std::vector<float> steps;
  float last = released;
  for (int i = 0; i < 300; ++i) {
    s.ui.d.runFrames(1);
    steps.push_back(s.position().y - last);
    last = s.position().y;
  }
  ASSERT_GT(steps[0], 0.0f);
  // Stops at the first frame without movement, as the steps at rest are all zero and no longer
  // shrink.
  for (std::size_t i = 1; i < steps.size() && steps[i] > 0; ++i) EXPECT_LT(steps[i], steps[i - 1]) << i;
  // Decay by a factor gets smaller without reaching zero in this time, so an exact zero means that
  // very slow movement is cut off.
  EXPECT_EQ(s.scroll.velocity(), Vec2(0, 0));
  EXPECT_EQ(steps.back(), 0.0f);
  EXPECT_GT(last, released + 100);
  ASSERT_FALSE(s.reported.empty());
  EXPECT_EQ(s.reported.back(), s.scroll.normalizedPosition());
}

TEST(ScrollInertia, coastingCoversTheSameDistanceAtAnyFrameRate) {
  auto coast = [](double frameSeconds) {
    Scroll s(frameSeconds);
    s.scroll.setVelocity({0, 600});
    s.ui.d.runFor(6);
    // Not an ASSERT, since that returns without a value and can't be used in a lambda that returns
    // a float.
    EXPECT_EQ(s.scroll.velocity(), Vec2(0, 0)) << frameSeconds;
    return s.position().y;
  };
  const float slow = coast(1.0 / 30.0), fast = coast(1.0 / 120.0);
  // Decaying to 0.135 of its speed each second, 600 units a second coast 600 / ln(1 / 0.135).
  const float exact = 600.0f / std::log(1 / 0.135f);
  // exact is about 299.6 units, well short of the 1800 available, so no end cuts the coasting
  // short. The two frame rates may differ from each other by about 12 units, and each from exact
  // by about 15.
  EXPECT_NEAR(slow, fast, 0.04f * exact);
  EXPECT_NEAR(slow, exact, 0.05f * exact);
  EXPECT_NEAR(fast, exact, 0.05f * exact);
}

TEST(ScrollInertia, contentFlungIntoAnEndStopsThereAlongThatAxisOnly) {
  Scroll s;
  s.scroll.setNormalizedPosition({1, 1});
  // x starts at its far end and moves away from it, so it must keep going. y covers at most 1e5 /
  // 60, about 1667 units, in one frame, less than the 1800 there are, so it takes the second frame
  // to hit the end.
  s.scroll.setVelocity({300, 1e5f});
  s.ui.d.runFrames(2);
  EXPECT_EQ(s.scroll.normalizedPosition().y, 0.0f);
  EXPECT_EQ(s.scroll.velocity().y, 0.0f);
  EXPECT_GT(s.scroll.velocity().x, 0.0f);
  EXPECT_LT(s.scroll.normalizedPosition().x, 1.0f);
}

TEST(ScrollInertia, withoutInertiaTheContentStaysWhereTheDragEnds) {
  Scroll s;
  s.scroll.inertia = false;
  s.scroll.beginDrag();
  for (int i = 0; i < 10; ++i) {
    s.scroll.drag({0, 10});
    s.ui.d.runFrames(1);
  }
  s.scroll.endDrag();
  s.ui.d.runFrames(30);
  EXPECT_FLOAT_EQ(s.position().y, 100.0f);
  EXPECT_EQ(s.scroll.velocity(), Vec2(0, 0));
}

TEST(ScrollInertia, holdingStillBeforeLettingGoLeavesNothingToCoast) {
  Scroll s;
  s.scroll.beginDrag();
  for (int i = 0; i < 10; ++i) {
    s.scroll.drag({0, 10});
    s.ui.d.runFrames(1);
  }
  // The speed goes on being measured while the drag is held, so a second without movement brings
  // it down to almost nothing. The small tolerance leaves room for the remainder.
  s.ui.d.runFor(1);
  s.scroll.endDrag();
  s.ui.d.runFor(2);
  EXPECT_NEAR(s.position().y, 100.0f, 0.01f);
}

TEST(ScrollInertia, hidingTheListStopsItsCoasting) {
  Scroll s;
  s.scroll.setVelocity({0, 600});
  s.ui.d.runFrames(1);
  const float at = s.position().y;
  // No frame runs while the list is hidden, so it is the hiding itself that clears the speed, not
  // the time spent hidden.
  s.viewport.object().setActive(false);
  s.viewport.object().setActive(true);
  s.ui.d.runFrames(30);
  EXPECT_EQ(s.position().y, at);
}

}  // namespace
}  // namespace qm::test
