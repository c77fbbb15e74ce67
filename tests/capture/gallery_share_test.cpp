// The gallery copy, the picker, the built-in pictures and the share button.
#include "capture/CaptureScene.h"
#include "capture/GalleryManager.h"
#include "capture/SocialSharing.h"
#include "capture/getGalleryImage.h"
#include "capture/getPredefinedImage.h"
#include "engine/ObjectTemplate.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// One row of the name table. inAlbum is the expected result: a fixed stem for the kind of save
// plus the source's own extension, so AR_1.png saved as an image becomes QuillmarkAR.png and
// ARVideo_1.mp4 saved as a video becomes QuillmarkARVideo.mp4.
struct NameCase {
  const char* name;
  const char* source;  // in the data folder
  bool video;
  const char* inAlbum;
};

class GalleryNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(GalleryNames, areTheAlbumNameAndTheSourceExtension) {
  CaptureScene s;
  auto& gallery = s.world.createObject("Gallery").addComponent<GalleryManager>();
  s.driver.runFrames(1);
  const std::string source = s.data(GetParam().source);
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // save is asked for.
  std::ofstream(source) << "bytes of " << GetParam().source;
  // The caller picks the kind by the method it calls; the extension has no say in it, which is why
  // a video without an extension still gets the video stem.
  GetParam().video ? gallery.SaveVideoToGallery(source) : gallery.SaveImageToGallery(source);
  EXPECT_FALSE(fs::exists(s.album(GetParam().inAlbum)));  // copied at the end of the frame
  s.driver.runFrames(1);
  EXPECT_EQ(readBytes(s.album(GetParam().inAlbum)), readBytes(source));
  EXPECT_TRUE(s.log().contains("Permission result: Granted"));
}

// The last row guards how the extension is found: in "in.folder/shot" the last dot belongs to the
// folder, so a search over the whole path would take ".folder/shot" as the extension. The lambda
// turns each row's name into the test name, and GoogleTest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Sources, GalleryNames,
                         ::testing::Values(NameCase{"png", "AR_1.png", false, "QuillmarkAR.png"},
                                           NameCase{"jpg", "shot.jpg", false, "QuillmarkAR.jpg"},
                                           NameCase{"mp4", "ARVideo_1.mp4", true, "QuillmarkARVideo.mp4"},
                                           NameCase{"imageWithoutExtension", "shot", false, "QuillmarkAR"},
                                           NameCase{"videoWithoutExtension", "clip", true, "QuillmarkARVideo"},
                                           NameCase{"aDotInTheFolderOnly", "in.folder/shot", false, "QuillmarkAR"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GalleryManagerSaves, twoSavesOfOneNameAreBothKeptAndADeniedGalleryGetsNothing) {
  CaptureScene s;
  auto& gallery = s.world.createObject("Gallery").addComponent<GalleryManager>();
  s.driver.runFrames(1);
  std::ofstream(s.data("a.png")) << "first";
  std::ofstream(s.data("b.png")) << "second";
  // Both saves are asked for before a frame runs, so neither album file exists yet when the second
  // request comes. They must still end up under different names, the second with " (1)" before its
  // extension.
  gallery.SaveImageToGallery(s.data("a.png"));
  gallery.SaveImageToGallery(s.data("b.png"));
  s.driver.runFrames(1);
  EXPECT_EQ(readBytes(s.album("QuillmarkAR.png")), "first");
  EXPECT_EQ(readBytes(s.album("QuillmarkAR (1).png")), "second");

  // Two names are taken by now, so a save that got through would land in "QuillmarkAR (2).png".
  // That is the name checked for absence below.
  s.gallery.setPermission(GalleryPermission::Denied);
  gallery.SaveImageToGallery(s.data("a.png"));
  s.driver.runFrames(1);
  EXPECT_TRUE(s.log().contains("Permission result: Denied"));
  EXPECT_FALSE(fs::exists(s.album("QuillmarkAR (2).png")));
}

// Members are built in the order they are declared, and each reference points into the world owned
// by s, so s has to stay first.
struct Picker : ::testing::Test {
  CaptureScene s;
  SceneObject& preview = s.panel("Preview", {0, 0}, {100, 100}, {1, 1, 1, 1});
  SceneObject& placeholder = preview.createChild("Placeholder");
  getGalleryImage& picker = s.world.createObject("Picker").addComponent<getGalleryImage>();

  Picker() {
    picker.SelectedImage = preview.getComponent<Image>();
    s.driver.runFrames(1);
  }
  // Writes the one line that the file picker will answer with. A test that never calls this gets a
  // cancelled pick.
  void answer(const std::string& path) { std::ofstream(s.pickerAnswer) << path << "\n"; }
  // Starts a pick and waits for its log line. That line is written for a cancel and for an
  // unreadable file too, so true means the picker has answered, not that a picture is shown.
  bool pickAndWait() {
    picker.getImage();
    return s.runUntil([&] { return s.log().mentions("Image was picked."); });
  }
};

// The longer side is brought down to 1024 and the other follows by the same factor: 2048 x 1024 is
// halved to 1024 x 512.
TEST_F(Picker, showsThePickedPictureScaledToAtMost1024PixelsHidesThePlaceholderAndVibrates) {
  Picture big;
  big.width = 2048;
  big.height = 1024;
  big.channels = 3;
  // The cast comes first so that the whole product, 2048 * 1024 * 3 = 6291456 bytes, is worked out
  // in std::size_t and not in int.
  big.pixels.assign(static_cast<std::size_t>(big.width) * big.height * 3, 90);
  const std::string path = (s.platform.folder / "picked.png").string();
  std::ofstream(path, std::ios::binary) << s.platform.pictures.encodePng(big).value();
  answer(path);
  ASSERT_TRUE(pickAndWait());
  EXPECT_TRUE(s.log().contains("Permission result: Granted"));
  EXPECT_TRUE(s.log().contains("Image was picked.  Image path: " + path));
  const PicturePtr shown = picker.SelectedImage->picture;
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->width, 1024);
  EXPECT_EQ(shown->height, 512);
  EXPECT_FALSE(placeholder.activeSelf());
  EXPECT_EQ(s.platform.device->vibrations, 1);
  const auto args = readLines(s.pickerArgs);
  // Guards the three index accesses below. Further arguments may follow, but these three must come
  // first and in this order.
  ASSERT_GE(args.size(), 3u);
  EXPECT_EQ(args[0], "--file-selection");
  EXPECT_EQ(args[1], "--title=Select a PNG image");
  EXPECT_EQ(args[2], "--file-filter=PNG images | *.png *.PNG");
}

TEST_F(Picker, aCancelWritesThePickedLineWithNoPathAndChangesNothing) {
  ASSERT_TRUE(pickAndWait());
  EXPECT_TRUE(s.log().contains("Image was picked.  Image path: "));
  EXPECT_EQ(picker.SelectedImage->picture, nullptr);
  EXPECT_TRUE(placeholder.activeSelf());
  EXPECT_EQ(s.platform.device->vibrations, 0);
}

// The name ends in .png, so only decoding the contents can turn the file down. The picked line is
// still logged, followed by the load error.
TEST_F(Picker, aFileThatIsNoPictureLeavesThePreviewAsItWas) {
  const std::string path = (s.platform.folder / "notes.png").string();
  std::ofstream(path) << "not a picture";
  answer(path);
  ASSERT_TRUE(pickAndWait());
  EXPECT_TRUE(s.log().contains("Couldn't load texture from " + path));
  EXPECT_EQ(picker.SelectedImage->picture, nullptr);
  EXPECT_TRUE(placeholder.activeSelf());
}

TEST_F(Picker, aPickThatAnswersAfterThePickerIsGoneReachesNoOne) {
  answer((s.platform.folder / "whatever.png").string());
  picker.getImage();
  s.world.destroy(picker.object());
  // Waits on the gallery's own state, because the log line that pickAndWait() looks for must not
  // appear in this test.
  s.runUntil([&] { return !s.gallery.picking(); });
  // Gives a late answer two frames in which it could still be delivered, so that the missing log
  // line means something.
  s.driver.runFrames(2);
  EXPECT_FALSE(s.log().mentions("Image was picked."));
}

// The template is an Image inside Holder, and it is Holder as a whole that gets copied, next to
// itself under List. List therefore starts with one child.
struct PredefinedImages : ::testing::Test {
  CaptureScene s;
  SceneObject& list = s.panel("List", {0, 0}, {320, 180}, {0, 0, 0, 1});
  SceneObject& holder = list.createChild("Holder");
  // Both pointers are filled later: templateImage once the recipe has built the holder, images
  // when a test calls start().
  Image* templateImage = nullptr;
  getPredefinedImage* images = nullptr;

  PredefinedImages() {
    // The order of creation matters: Frame becomes child 0 and Image child 1, and the tests reach
    // the image of the holder and of each copy as child(1).
    buildFromRecipe(holder, [](SceneObject& o) {
      o.addComponent<RectTransform>();
      o.createChild("Frame");
      o.createChild("Image").addComponent<Image>();
    });
    // A scale other than 1 shows whether the copies get a scale of their own; one that merely
    // inherited the holder's would read (2, 2, 2).
    holder.transform().setLocalScale({2, 2, 2});
    templateImage = holder.child(1).getComponent<Image>();
  }
  PicturePtr picture(std::uint8_t v) {
    auto p = std::make_shared<Picture>();
    p->width = p->height = 2;
    p->channels = 3;
    // 2 x 2 pixels with 3 channels make 12 bytes.
    p->pixels.assign(12, v);
    return p;
  }
  // The template and the list are set before the frame runs, since the copies are made from them
  // during that frame.
  void start(std::vector<NamedPicture> pictures) {
    images = &s.world.createObject("Images").addComponent<getPredefinedImage>();
    images->ImageTemplate = templateImage;
    images->Images = std::move(pictures);
    s.driver.runFrames(1);
  }
};

TEST_F(PredefinedImages, makeOneShownCopyPerPictureUnderTheHoldersParent) {
  holder.setActive(false);
  const PicturePtr a = picture(10), b = picture(20);
  start({{"Sunrise", a}, {"Harbour", b}});
  ASSERT_EQ(list.childCount(), 3u);
  // Child 0 is the holder itself, so the copies are children 1 and 2, in the order of the list.
  for (std::size_t i = 1; i < 3; ++i) {
    const SceneObject& copy = list.child(i);
    EXPECT_TRUE(copy.activeSelf());
    EXPECT_EQ(copy.transform().localScale(), Vec3(1, 1, 1));
    // Compares pointers: the copies show the very Picture objects that were passed in.
    EXPECT_EQ(copy.child(1).getComponent<Image>()->picture, i == 1 ? a : b);
  }
  EXPECT_EQ(list.child(1).name(), "Sunrise");
  EXPECT_EQ(list.child(2).name(), "Harbour");
  EXPECT_EQ(templateImage->picture, b);  // the template keeps the last picture
  EXPECT_FALSE(holder.activeSelf());
}

TEST_F(PredefinedImages, anEmptyListMakesNoCopyAndLeavesTheTemplateAlone) {
  start({});
  EXPECT_EQ(list.childCount(), 1u);
  EXPECT_EQ(templateImage->picture, nullptr);
}

// The button and the sharing component are wired by hand here, as a scene would do it. The shared
// file lies in the data folder, apart from the folder that shares are prepared in.
struct Sharing : ::testing::Test {
  CaptureScene s;
  SceneObject& shareButton = s.panel("ShareButton", {0, 0}, {40, 40}, {1, 1, 1, 1});
  SocialSharing& sharing = s.world.createObject("Sharing").addComponent<SocialSharing>();
  ShareButton& button = s.world.createObject("ShareControl").addComponent<ShareButton>();
  std::string file = s.data("AR_1.png");

  Sharing() {
    shareButton.setActive(false);
    button.button = &shareButton;
    button.SocialSharing = &sharing;
    std::ofstream(file) << "picture";
    s.driver.runFrames(1);
  }
};

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // A directory iterator gives its entries in no particular order, so they are sorted to make
  // comparisons with a fixed list possible.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Sharing, showButtonOffersTheFileAndShareHidesItAtOnceThenShowsAFolderHoldingJustThatFile) {
  std::ofstream(s.data("hello.png")) << "a cached picture";  // the data folder holds more
  button.ShowButton(file);
  EXPECT_TRUE(shareButton.activeSelf());
  EXPECT_EQ(sharing.SetSharingPath, file);
  button.Share();
  EXPECT_FALSE(shareButton.activeSelf());
  EXPECT_TRUE(s.share.sharing());  // hidden before the share has completed
  ASSERT_TRUE(s.runUntil([&] { return s.log().mentions("Successfully shared items: "); }));
  const std::vector<std::string> opened = readLines(s.launcherArgs);
  ASSERT_EQ(opened.size(), 1u);
  // The desktop is handed a folder made for this share inside the share folder, not the data
  // folder, where hello.png would be on view as well.
  EXPECT_EQ(fs::path(opened[0]).parent_path(), fs::path(s.shareFolder));
  EXPECT_EQ(namesIn(opened[0]), std::vector<std::string>{"AR_1.png"});
  EXPECT_EQ(readBytes(fs::path(opened[0]) / "AR_1.png"), "picture");
  EXPECT_TRUE(s.log().contains("Successfully shared items: opened " + opened[0] + " on the desktop"));
}

TEST_F(Sharing, aShareTheDesktopRefusesIsLoggedAndToldToTheScene) {
  std::vector<std::string> told;
  sharing.ShareFailed.addListener([&](const std::string& path) { told.push_back(path); });
  // The launcher refuses as soon as this file exists; its content is empty.
  std::ofstream(s.launcherFails) << "";
  sharing.ShareMedia(file);
  ASSERT_TRUE(s.runUntil([&] { return !s.share.sharing(); }));
  s.driver.runFrames(1);
  EXPECT_TRUE(s.log().mentions("failed: '" + s.launcher + "' could not open"));
  EXPECT_FALSE(s.log().mentions("Successfully shared items: "));
  // Listeners hear the path that was passed to ShareMedia, once, and not the folder prepared for
  // the launcher.
  EXPECT_EQ(told, std::vector<std::string>{file});
}

TEST_F(Sharing, twoSharesInFlightCompleteEachWithItsOwnResultInAFolderOfItsOwn) {
  const std::string other = (s.platform.folder / "elsewhere.png").string();
  std::ofstream(other) << "other picture";
  sharing.ShareMedia(file);
  sharing.ShareMedia(other);
  ASSERT_TRUE(s.runUntil([&] { return !s.share.sharing(); }, 20000));
  s.driver.runFrames(1);
  // The two launchers run at once: either may write its line first.
  std::vector<std::string> opened = readLines(s.launcherArgs);
  ASSERT_EQ(opened.size(), 2u);
  // Puts the folder of AR_1.png first, so that the checks below hold whichever launcher wrote its
  // line first.
  if (namesIn(opened[0]) != std::vector<std::string>{"AR_1.png"}) std::swap(opened[0], opened[1]);
  EXPECT_NE(opened[0], opened[1]);
  EXPECT_EQ(namesIn(opened[0]), std::vector<std::string>{"AR_1.png"});
  EXPECT_EQ(namesIn(opened[1]), std::vector<std::string>{"elsewhere.png"});
  EXPECT_TRUE(s.log().contains("Successfully shared items: opened " + opened[0] + " on the desktop"));
  EXPECT_TRUE(s.log().contains("Successfully shared items: opened " + opened[1] + " on the desktop"));
}

TEST_F(Sharing, aNewLaunchClearsTheFoldersOfEarlierShares) {
  sharing.ShareMedia(file);
  ASSERT_TRUE(s.runUntil([&] { return !s.share.sharing(); }));
  // The folder of a finished share stays in place; it is the next launch that clears it.
  ASSERT_EQ(namesIn(s.shareFolder).size(), 1u);
  // Constructing a DesktopShare on the same folder is what a new launch amounts to, and the
  // clearing happens in the constructor. The shared file itself survives, because the share folder
  // held only a copy.
  DesktopShare next{s.shareFolder, s.launcher};
  EXPECT_TRUE(namesIn(s.shareFolder).empty());
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(Sharing, theWindowsEditorDoesNotShare) {
  s.platform.device->kind = PlatformKind::WindowsEditor;
  sharing.ShareMedia(file);
  s.driver.runFrames(3);
  EXPECT_TRUE(s.log().mentions("Sharing cannot be done from within the editor"));
  EXPECT_FALSE(s.share.sharing());
  // The launcher writes its arguments to this file when it runs, so a missing file shows that it
  // was not started.
  EXPECT_FALSE(fs::exists(s.launcherArgs));
}

}  // namespace
}  // namespace qm::test
