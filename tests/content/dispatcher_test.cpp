// The content dispatcher: what a found row, a JSON description, an unload and a repeat
// ask of the content components, and in which order.
#include "DispatchFixture.h"

#include "engine/BoxCollider.h"
#include "engine/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "support/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace qm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Drives a dispatcher with found rows, JSON texts, unloads and repeats, and checks what it asks of
// recording content components. Those components append a line per request to the shared `calls`,
// which grows until a test clears it, so a test of a later step clears it first. Comparisons take
// the whole list, so a wrong order, an extra request or a missing one fails. The parameterised
// suites keep input and expectation together in a case struct, and afterUnload() puts the unload
// requests ahead of the ones the case names.
struct Dispatch : ::testing::Test, DispatchScene {};

TEST_F(Dispatch, atStartTheScanFrameShowsThePeersAreFoundAndTheDescriptionIsEmpty) {
  EXPECT_TRUE(scanFrame->activeSelf());
  EXPECT_EQ(dispatch->manageImage, parts->image);
  EXPECT_EQ(dispatch->manageVideo, parts->video);
  EXPECT_EQ(dispatch->manageMusic, parts->music);
  EXPECT_EQ(dispatch->manageModel, parts->model);
  EXPECT_EQ(dispatch->ManageMultipleImages, parts->gallery);
  EXPECT_EQ(dispatch->manageWebsite, website);
  EXPECT_EQ(dispatch->manageLoaders, loaders);
  EXPECT_FALSE(dispatch->cloud);
  EXPECT_FALSE(dispatch->spreadsheet);
  EXPECT_TRUE(dispatch->Link.empty());
  EXPECT_THAT(dispatch->URLList, IsEmpty());
  EXPECT_TRUE(dispatch->dataList.image.url.empty());
  // An unfilled description has scale 0, not the 1 of an identity transform.
  EXPECT_EQ(dispatch->dataList.asset.transform.scale.z, 0.0f);
  // Start-up by itself asks nothing of the components, not even an unload.
  EXPECT_THAT(calls, IsEmpty());
}

// --- a found row

struct RowCase {
  const char* name;
  // A builder rather than a finished row: the test body calls it, so a case can also set fields
  // that row() has no argument for.
  std::function<MetadataFields()> row;
  Calls calls;  // after the unload calls
  std::string link;
  bool scanFrameShown = false;
  std::vector<std::string> lines = {};  // written among others
  // GoogleTest prints a parameter through this operator; without it a failing case would show up
  // as raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const RowCase& c) { return os << c.name; }
};

class FoundRows : public Dispatch, public ::testing::WithParamInterface<RowCase> {};

TEST_P(FoundRows, unloadThenFillTheGalleryThenDispatchEveryURLInOrder) {
  const RowCase& c = GetParam();
  // Has to be set before found(), because the variant is drawn while the row is being handled.
  // Only the random-mode case depends on it.
  draw = 1;
  found("poster.png", c.row());
  EXPECT_THAT(calls, ElementsAreArray(afterUnload(c.calls)));
  EXPECT_EQ(dispatch->dataList.link, c.link);
  // The link must reach the website component as well as the description, also when it is empty.
  EXPECT_EQ(website->URL, c.link);
  EXPECT_EQ(scanFrame->activeSelf(), c.scanFrameShown);
  for (const std::string& line : c.lines) EXPECT_TRUE(log().contains(line)) << line;
}

const std::string kImage = "https://i/a.png";
const std::string kAudio = "https://a/a.ogg";

INSTANTIATE_TEST_SUITE_P(
    Rows, FoundRows,
    ::testing::Values(
        RowCase{"aVideoRowShowsItsVideoTogetherWithTheImageAndTheAudio",
                [] {
                  // A variant lists its number, URL, start, end and link. This row fills three
                  // kinds of content at once, which pins their order: gallery, video, image,
                  // audio.
                  MetadataFields r = row("Video", Mode::Neither, {{1, "https://v/1.mp4", "", "", "https://l/1"}},
                                         {{"ImageURL", kImage}, {"AudioURL", kAudio}});
                  // Must come out as "setLooping on" ahead of getVideo; the video rows that leave
                  // it alone expect "setLooping off".
                  r.VideoLoop = true;
                  return r;
                },
                {"RecheckMultipleImageList [" + kImage + "]", "setLooping on", "getVideo https://v/1.mp4",
                 "checkImage " + kImage, "getMusic " + kAudio},
                "https://l/1"},
        RowCase{"videoAlphaInAnyLetterCaseSelectsAVideo",
                [] { return row("VideoAlpha", Mode::Neither, {{1, "https://v/a.mp4", "", "", "https://l/a"}}); },
                {"RecheckMultipleImageList []", "setLooping off", "getVideo https://v/a.mp4"}, "https://l/a"},
        RowCase{"videoAlphaWrittenWithASpaceSelectsNone",
                [] {
                  // The type is compared without regard to case but not to spaces, so this text
                  // matches no video type. The variant's URL and link are both dropped, while the
                  // image, which does not depend on the type, is still shown.
                  return row("video alpha", Mode::Neither, {{1, "https://v/a.mp4", "", "", "https://l/a"}},
                             {{"ImageURL", kImage}});
                },
                {"RecheckMultipleImageList [" + kImage + "]", "checkImage " + kImage}, ""},
        RowCase{"anObjectRowShowsItsModel",
                [] { return row("OBJECT", Mode::Neither, {{1, "https://m/a.glb", "", "", "https://l/m"}}); },
                {"RecheckMultipleImageList []", "downloadSingleModelAB https://m/a.glb"}, "https://l/m"},
        RowCase{"anObjectRowWithoutAModelShowsNothingAndHidesTheScanFrame",
                [] { return row("object", Mode::TimeRange); },
                {"RecheckMultipleImageList []"}, "", false, {"Error - UNDEFINED BEHAVIOUR"}},
        RowCase{"theGalleryTakesTheSetImageURLsInOrder",
                [] {
                  // Gaps between the numbered fields are skipped, not passed on as empty entries,
                  // and 10 comes after 3 as a number would, not after 1 as text would. The
                  // single-image component gets ImageURL alone.
                  return row("image", Mode::Neither, {},
                             {{"ImageURL", "https://i/1.png"}, {"ImageURL3", "https://i/3.png"},
                              {"ImageURL10", "https://i/10.png"}});
                },
                {"RecheckMultipleImageList [https://i/1.png,https://i/3.png,https://i/10.png]",
                 "checkImage https://i/1.png"},
                ""},
        RowCase{"theWindowHoldingNowShowsItsVariantAndLink",
                [] {
                  // The scene's clock stands at 10:05, which is minute 605. The first window
                  // covers 360 to 540 and misses; the second covers 600 to 660 and holds, so
                  // variant 2 supplies both video and link. The log writes the minute without
                  // padding, as 10:5.
                  return row("video", Mode::TimeRange,
                             {{1, "https://v/1.mp4", "6:00", "9:00", "https://l/1"},
                              {2, "https://v/2.mp4", "10:00", "11:00", "https://l/2"}});
                },
                {"RecheckMultipleImageList []", "setLooping off", "getVideo https://v/2.mp4"}, "https://l/2", false,
                {"10:00 > 10:5 < 11:00   or  600 > 605 < 660  Link: https://l/2"}},
        RowCase{"noWindowHoldingNowShowsTheRestOfTheRow",
                [] {
                  // Minute 605 lies outside 360 to 540, so no video is asked for and no link is
                  // set. A missed window is not an error that ends the event: the image still
                  // follows and the scan frame is hidden.
                  return row("video", Mode::TimeRange, {{1, "https://v/1.mp4", "6:00", "9:00", "https://l/1"}},
                             {{"ImageURL", kImage}});
                },
                {"RecheckMultipleImageList [" + kImage + "]", "checkImage " + kImage}, "", false,
                {"Wrong Time Limits for URL: "}},
        RowCase{"aTimeThatDoesNotReadEndsTheFoundEventAfterTheGalleryAndTakesItsButtonsAway",
                [] {
                  // "8" has no minutes part and cannot be read. The gallery has been filled by
                  // then, so it gets a second request that removes its buttons. Neither the image
                  // nor the audio is asked for, though the row has both, and the scan frame stays
                  // visible.
                  return row("video", Mode::TimeRange, {{1, "https://v/1.mp4", "8", "9:00", "https://l/1"}},
                             {{"ImageURL", kImage}, {"AudioURL", kAudio}});
                },
                {"RecheckMultipleImageList [" + kImage + "]", "UnloadMultipleImageUI"}, "", true},
        RowCase{"randomModeShowsTheDrawnVariant",
                [] {
                  // The draw counts the filled variants from 0, not their numbers: a draw of 1
                  // among variants 2 and 5 gives variant 5.
                  return row("video", Mode::Random,
                             {{2, "https://v/2.mp4", "", "", "https://l/2"}, {5, "https://v/5.mp4", "", "", "https://l/5"}});
                },
                {"RecheckMultipleImageList []", "setLooping off", "getVideo https://v/5.mp4"}, "https://l/5"},
        RowCase{"anAudioRowOfNoKnownType", [] { return row("", Mode::Neither, {}, {{"AudioURL", kAudio}}); },
                {"RecheckMultipleImageList []", "getMusic " + kAudio}, ""}),
    caseName);

TEST_F(Dispatch, aTimeThatDoesNotReadIsLoggedOnceNamingTheVariantAndTheText) {
  found("poster.png", row("video", Mode::TimeRange, {{1, "https://v/1.mp4", "8", "9:00", ""}}));
  // The message quotes the text as written and names the field, so the faulty cell can be found in
  // the sheet.
  EXPECT_EQ(linesMentioning("Wrong time in variant 1 (Video1StartTime): \"8\""), 1);
  // The event ends at the unreadable time, before the point where a row with nothing to show is
  // reported.
  EXPECT_EQ(linesMentioning("Error - UNDEFINED BEHAVIOUR"), 0);
}

TEST_F(Dispatch, aFoundRowLogsItsTargetAndIsRememberedForARepeat) {
  Metadata& m = found("poster.png", row("image", Mode::Neither, {}, {{"ImageURL", kImage}}));
  EXPECT_TRUE(log().contains("STARTED parseSpreadsheetMetadata: ImageTarget-poster.png"));
  EXPECT_TRUE(log().contains("<color=red> Unload All </color>"));
  EXPECT_EQ(dispatch->DetectedImageTarget, &m.object());
  // What is remembered is the component itself, not a copy of its fields, so a repeat depends on
  // the target still existing.
  EXPECT_EQ(dispatch->tempRepeatMetadataSpreadsheet, &m);
  // The two flags exclude each other: a row sets this one and clears the other, a JSON description
  // does the reverse. A repeat follows the one that came last.
  EXPECT_TRUE(dispatch->spreadsheet);
  EXPECT_FALSE(dispatch->cloud);
}

TEST_F(Dispatch, theSelectionLogNamesTheMetadataComponentOfTheTarget) {
  // No link is given here; the log line carries the type and the chosen URL only.
  found("poster.png", row("video", Mode::Neither, {{1, "https://v/1.mp4", "", "", ""}}));
  EXPECT_TRUE(log().contains("<color=green>Image Target: ImageTarget-poster.png (Metadata)   Metadata.Type: video"
                             "    Selected URL: https://v/1.mp4</color>"));
}

TEST_F(Dispatch, aRowWithoutVariantsCarriesTheLinkOfTheLastSelection) {
  found("film.png", row("video", Mode::Neither, {{1, "https://v/1.mp4", "", "", "https://l/film"}}));
  found("poster.png", row("image", Mode::Neither, {}, {{"ImageURL", kImage}}));
  // Only a chosen variant writes the link, and the poster row has none to choose from. The row
  // cases that expect an empty link get it because each runs in a fresh scene with no earlier
  // selection.
  EXPECT_EQ(dispatch->dataList.link, "https://l/film");
  EXPECT_EQ(dispatch->CurrentLink(), "https://l/film");
  EXPECT_EQ(website->URL, "https://l/film");
  // A time-range row whose windows miss now keeps it as well.
  found("late.png", row("video", Mode::TimeRange, {{1, "https://v/2.mp4", "20:00", "21:00", "https://l/late"}},
                        {{"ImageURL", kImage}}));
  // The window runs from minute 1200 to 1260 and the clock stands at 605, so nothing is chosen and
  // the film's link stays.
  EXPECT_EQ(dispatch->dataList.link, "https://l/film");
}

TEST_F(Dispatch, contentRoutinesBelongToTheirComponentsNotToTheDispatcher) {
  found("both.png", row("object", Mode::Neither, {{1, "https://m/a.glb", "", "", ""}}, {{"ImageURL", kImage}}));
  // One routine for the model and one for the image. The later counts mean nothing unless both are
  // running, hence the assertion that ends the test.
  ASSERT_EQ(world.routineCount(), 2u);
  dispatch->stopAllRoutines();
  // Stopping a component's routines ends those it owns. The downloads belong to the content
  // components, so stopping the dispatcher's own leaves both running.
  EXPECT_EQ(world.routineCount(), 2u);
  parts->image->stopAllRoutines();
  EXPECT_EQ(world.routineCount(), 1u);
  parts->model->stopAllRoutines();
  EXPECT_EQ(world.routineCount(), 0u);
}

TEST_F(Dispatch, aFoundTargetHasItsRenderersCollidersAndCanvasesSwitchedOnHiddenOnesToo) {
  // Only makes the target. The children have to be in place before the row is handled below, since
  // that is when the components are switched on.
  Metadata& m = target("poster.png", row("image", Mode::Neither, {}, {{"ImageURL", kImage}}));
  SceneObject& hidden = m.object().createChild("hidden");
  SceneObject& deeper = hidden.createChild("deeper");
  auto& renderer = deeper.addComponent<Renderer>();
  auto& collider = hidden.addComponent<BoxCollider>();
  auto& canvas = m.object().addComponent<Canvas>();
  auto& text = deeper.addComponent<Text>();
  // The list type is spelled out because the four pointers have different types, from which no
  // common element type can be deduced.
  for (Component* c : std::initializer_list<Component*>{&renderer, &collider, &canvas, &text}) c->setEnabled(false);
  // The renderer sits two levels down below an inactive object, so a search that skipped inactive
  // objects would miss it and the collider.
  hidden.setActive(false);

  dispatch->parseSpreadsheetMetadata(m);
  EXPECT_TRUE(renderer.enabled());
  EXPECT_TRUE(collider.enabled());
  EXPECT_TRUE(canvas.enabled());
  // Text is not among the kinds switched on; a text that was disabled stays so even beneath a
  // found target.
  EXPECT_FALSE(text.enabled());
  // Components are enabled without activating their object, so content hidden on purpose stays
  // hidden.
  EXPECT_FALSE(hidden.activeSelf());
}

// --- unloading

TEST_F(Dispatch, unloadAllUnloadsEveryComponentInOrderHidesTheLinkButtonAndShowsTheScanFrame) {
  found("poster.png", row("image", Mode::Neither, {}, {{"ImageURL", kImage}}));
  linkButton->setActive(true);
  // Finding the poster has already recorded an unload of its own, which would otherwise be counted
  // with this one.
  calls.clear();
  dispatch->unloadAll();
  EXPECT_THAT(calls, ElementsAreArray(kUnloadCalls));
  EXPECT_FALSE(linkButton->activeSelf());
  EXPECT_TRUE(scanFrame->activeSelf());
  // One line from the unload that opens the found event and one from the explicit call.
  EXPECT_EQ(linesMentioning("<color=red> Unload All </color>"), 2);
}

TEST_F(Dispatch, unloadContentLeavesTheLinkButton) {
  found("poster.png", row("image", Mode::Neither, {}, {{"ImageURL", kImage}}));
  linkButton->setActive(true);
  calls.clear();
  dispatch->unloadContent();
  EXPECT_THAT(calls, ElementsAreArray(kUnloadCalls));
  // This and the log line are what set it apart from unloadAll(); the requests to the components
  // are the same.
  EXPECT_TRUE(linkButton->activeSelf());
  EXPECT_TRUE(scanFrame->activeSelf());
  EXPECT_TRUE(log().contains("<color=red> Unload Content </color>"));
}

TEST_F(Dispatch, unloadingKeepsTheMarkersLinkForTheLinkButton) {
  found("film.png", row("video", Mode::Neither, {{1, "https://v/1.mp4", "", "", "https://l/film"}}));
  dispatch->unloadAll();
  // Unloading takes content away but does not touch the link, neither here nor in the dispatcher's
  // own record.
  EXPECT_EQ(website->URL, "https://l/film");
  EXPECT_EQ(dispatch->CurrentLink(), "https://l/film");
}

TEST_F(Dispatch, theTestListenerOnlyLogs) {
  dispatch->Test();
  EXPECT_TRUE(log().contains("TEST"));
  EXPECT_THAT(calls, IsEmpty());
}

TEST(DispatchWithoutComponents, aSceneWithoutContentComponentsStillHandlesTheRow) {
  // Declared before the driver, so it is destroyed after it and outlives the world attached to it.
  TestPlatform platform;
  FrameDriver driver;
  platform.attach(driver.world());
  parseData& dispatch = driver.world().createObject("AR").addComponent<parseData>();
  driver.runFrames(1);
  Metadata& m = driver.world().createObject("ImageTarget-a").addComponent<Metadata>();
  m.ImageURL = kImage;
  m.Link1 = "https://l/1";
  dispatch.parseSpreadsheetMetadata(m);
  dispatch.parseMetadata(R"({"video": {"url": "https://v/1.mp4"}})");
  dispatch.RepeatDownload();
  dispatch.unloadAll();
  // The description is read in full even when no component is there to take its URLs.
  EXPECT_EQ(dispatch.dataList.video.url, "https://v/1.mp4");
  // That line reports a description with nothing to show. Here each one has a URL, and a missing
  // component does not count as the same thing.
  EXPECT_FALSE(platform.capture.contains("Error - UNDEFINED BEHAVIOUR"));
}

// --- a JSON description

const char* const kEveryURL = R"({"ContentType": "video",
  "image": {"url": "https://i/j.png"}, "audio": {"url": "https://a/j.ogg"},
  "video": {"url": "https://v/j.mp4", "Loop": true}, "asset": {"url": "https://m/j.glb", "orientation": 270},
  "link": "https://l/json"})";

struct JsonCase {
  const char* name;
  std::string json;
  Calls calls;             // after the unload calls
  std::string link;        // handed to the marker's link
  std::string line = {};   // written among others
  // Compared with whether the old image URL is still there, so one check covers both replacing and
  // keeping.
  bool read = true;        // the description replaced the previous one
  friend std::ostream& operator<<(std::ostream& os, const JsonCase& c) { return os << c.name; }
};

class JsonDescriptions : public Dispatch, public ::testing::WithParamInterface<JsonCase> {};

TEST_P(JsonDescriptions, dispatchTheirURLsOrStopAfterTheUnload) {
  const JsonCase& c = GetParam();
  // Leaves an image and a link behind, so that a refused text can be told from an accepted one:
  // the first keeps both, the second overwrites both, even with nothing.
  dispatch->parseMetadata(R"({"image": {"url": "https://i/old.png"}, "link": "https://l/old"})");
  calls.clear();
  dispatch->parseMetadata(c.json);
  EXPECT_THAT(calls, ElementsAreArray(afterUnload(c.calls)));
  EXPECT_EQ(website->URL, c.link);
  // A case without a line leaves the log unchecked; it does not claim that nothing was written.
  if (!c.line.empty()) {
    EXPECT_TRUE(log().contains(c.line)) << c.line;
  }
  EXPECT_EQ(dispatch->dataList.image.url == "https://i/old.png", !c.read);
  EXPECT_TRUE(dispatch->cloud);
  EXPECT_FALSE(dispatch->spreadsheet);
  // The text is kept for a repeat even when it could not be read, so a repeat fails in the same
  // way instead of falling back to the older description.
  EXPECT_EQ(dispatch->tempRepeatMetadataCloud, c.json);
}

// Requests go out as video, image, audio, model, whatever the order of the keys in the text. An
// empty URL counts as none. A refused text still costs an unload, because the unload comes before
// the reading. In the nesting case 64 arrays sit inside the outer object, which makes 65 levels,
// one more than is accepted.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonDescriptions,
    ::testing::Values(
        JsonCase{"everyURLGoesToItsComponent", kEveryURL,
                 {"setLooping on", "getVideo https://v/j.mp4", "checkImage https://i/j.png", "getMusic https://a/j.ogg",
                  "downloadSingleModelAB https://m/j.glb"},
                 "https://l/json"},
        JsonCase{"anEmptyDescriptionStillHandsOnItsEmptyLink", "{}", {}, "", "Error - UNDEFINED BEHAVIOUR"},
        JsonCase{"aLinkAloneIsHandedOn", R"({"link": "https://l/only", "video": {"url": ""}})", {}, "https://l/only",
                 "Error - UNDEFINED BEHAVIOUR"},
        JsonCase{"unknownKeysAreIgnored", R"({"image": {"url": "https://i/k.png", "colour": 3}, "extra": [null]})",
                 {"checkImage https://i/k.png"}, ""},
        JsonCase{"noTextAtAll", "", {}, "https://l/old", "<color=red>No content shown: the content description is empty</color>",
                 false},
        JsonCase{"garbage", "{not json", {}, "https://l/old", "", false},
        JsonCase{"aWrongType", R"({"image": {"url": 7}})", {}, "https://l/old",
                 "<color=red>No content shown: the content description's \"image.url\" is a number, not a string</color>",
                 false},
        JsonCase{"tooDeep", R"({"extra": )" + std::string(64, '[') + std::string(64, ']') + "}", {}, "https://l/old",
                 "<color=red>No content shown: the content description nests deeper than 64 levels</color>", false}),
    caseName);

TEST_F(Dispatch, aJsonDescriptionLeavesTheContentRootTheScanFrameAndTheSelectionAlone) {
  Metadata& m = found("film.png", row("video", Mode::Neither, {{1, "https://v/1.mp4", "", "", "https://l/film"}}));
  ASSERT_EQ(content->parent(), &m.object());
  ASSERT_FALSE(scanFrame->activeSelf());
  // Added after the target was found, so only a second pass over the target's components could
  // switch it on.
  BoxCollider& collider = m.object().addComponent<BoxCollider>();
  collider.setEnabled(false);
  dispatch->parseMetadata(kEveryURL);
  EXPECT_EQ(content->parent(), &m.object());
  EXPECT_FALSE(collider.enabled());
  // The unload brings the frame back, and unlike a found row a JSON description does not hide it
  // again.
  EXPECT_TRUE(scanFrame->activeSelf());
  // Link belongs to the last row selection and dataList.link to the last description, so after a
  // JSON text the two may differ.
  EXPECT_EQ(dispatch->Link, "https://l/film");
  EXPECT_EQ(dispatch->dataList.link, "https://l/json");
}

TEST_F(Dispatch, aRowLeavesWhatTheLastJsonPutInFieldsARowHasNothingFor) {
  dispatch->parseMetadata(kEveryURL);
  found("poster.png", row("image", Mode::Neither, {}, {{"ImageURL", kImage}}));
  // A row has no orientation to write, so the JSON's 270 stays. It does write the model URL, and
  // having no model it empties it.
  EXPECT_EQ(dispatch->dataList.asset.orientation, 270.0f);
  EXPECT_TRUE(dispatch->dataList.asset.url.empty());
  EXPECT_EQ(dispatch->dataList.ContentType, "image");
}

// --- the repeat after a failed download

struct RepeatCase {
  const char* name;
  // May be null for a case with no history; the test checks for that, as calling an empty
  // std::function throws.
  std::function<void(DispatchScene&)> before;
  // Unlike the other case structs this one holds the unload requests too, since some repeats do
  // not even unload.
  Calls repeated;  // what the repeat asks; empty for nothing at all
  std::string line = {};
  friend std::ostream& operator<<(std::ostream& os, const RepeatCase& c) { return os << c.name; }
};

class Repeats : public Dispatch, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(Repeats, dispatchTheLastDescriptionAgainByTheWayItCame) {
  const RepeatCase& c = GetParam();
  if (c.before) c.before(*this);
  calls.clear();
  // The first showing logs the same lines as its repeat, so leaving them in would let a silent
  // repeat pass.
  platform.capture.clear();
  dispatch->RepeatDownload();
  EXPECT_THAT(calls, ElementsAreArray(c.repeated));
  // With neither requests nor a line expected, the repeat has to be silent as well as idle.
  if (c.repeated.empty() && c.line.empty()) {
    EXPECT_THAT(log().lines(), IsEmpty());
  }
  if (!c.line.empty()) {
    // The expected text may be only the start of a line, as with the JSON error, whose details
    // follow it.
    EXPECT_TRUE(log().mentions(c.line)) << c.line;
  }
}

// The two helpers show different kinds of content, so the requests of a repeat tell which of them
// was taken: checkImage for the row, getMusic for the JSON.
void showPoster(DispatchScene& s) { s.found("poster.png", row("image", Mode::Neither, {}, {{"ImageURL", kImage}})); }
void showJson(DispatchScene& s) { s.dispatch->parseMetadata(R"({"audio": {"url": "https://a/j.ogg"}})"); }

INSTANTIATE_TEST_SUITE_P(
    Sequences, Repeats,
    ::testing::Values(
        RepeatCase{"nothingShownYetDoesNothing", nullptr, {}},
        RepeatCase{"aFoundRowIsHandledAgain", showPoster,
                   afterUnload({"RecheckMultipleImageList [" + kImage + "]", "checkImage " + kImage}),
                   "STARTED parseSpreadsheetMetadata: ImageTarget-poster.png"},
        RepeatCase{"aJsonDescriptionIsReadAgain", showJson, afterUnload({"getMusic https://a/j.ogg"})},
        RepeatCase{"aJsonAfterARowWins",
                   [](DispatchScene& s) {
                     showPoster(s);
                     showJson(s);
                   },
                   afterUnload({"getMusic https://a/j.ogg"})},
        RepeatCase{"aRowAfterAJsonWins",
                   [](DispatchScene& s) {
                     showJson(s);
                     showPoster(s);
                   },
                   afterUnload({"RecheckMultipleImageList [" + kImage + "]", "checkImage " + kImage})},
        RepeatCase{"anUnreadableJsonFailsAgain", [](DispatchScene& s) { s.dispatch->parseMetadata("[1"); },
                   kUnloadCalls, "<color=red>No content shown: the content description is not JSON"},
        RepeatCase{"aTargetDestroyedSinceHasNothingToRepeat",
                   [](DispatchScene& s) {
                     showPoster(s);
                     s.content->setParent(nullptr);  // the content root is the scene's, not the target's
                     // The remembered row goes with its target. The repeat must notice this, log
                     // it and ask for nothing, so that what is on screen is not unloaded with
                     // nothing to replace it.
                     s.world.destroy(*s.dispatch->DetectedImageTarget);
                     s.driver.runFrames(1);
                   },
                   {}, "<color=red>The last found target is gone: nothing to download again</color>"}),
    caseName);

}  // namespace
}  // namespace qm::test
