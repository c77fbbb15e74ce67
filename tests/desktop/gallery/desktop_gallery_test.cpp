// The desktop gallery: where albums live, how saves are named, and loading a picked image.
#include "platform/Log.h"
#include "desktop/gallery/DesktopGallery.h"
#include "desktop/media/OpenCvPictures.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that the bytes compare exactly. A file that cannot be opened reads as an
// empty string.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder of a case is a suffix, because the temporary HOME it hangs below is known only at run
// time. The userDirs line is written as it stands, with $HOME left for the gallery to expand.
struct FolderCase {
  const char* name;
  const char* picturesDir;  // XDG_PICTURES_DIR, or null
  const char* userDirs;     // the line in user-dirs.dirs, or null for no file
  const char* expected;     // below HOME
};

class PicturesFolder : public ::testing::TestWithParam<FolderCase> {};

// XDG_CONFIG_HOME is unset so that a setting of the machine running the test cannot lead the
// lookup away from .config below the temporary HOME.
TEST_P(PicturesFolder, comesFromTheEnvironmentThenTheUserDirsFileThenHome) {
  TempFolder home;
  const FolderCase& c = GetParam();
  ScopedEnv homeEnv("HOME", home.str().c_str());
  ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);
  // Kept in a variable declared before picturesEnv, so the pointer handed over there stays valid
  // for as long as that guard lives.
  const std::string dir = c.picturesDir ? home.str() + c.picturesDir : std::string();
  ScopedEnv picturesEnv("XDG_PICTURES_DIR", c.picturesDir ? dir.c_str() : nullptr);
  if (c.userDirs) {
    fs::create_directories(home / ".config");
    // A comment and another key come first, so the wanted key has to be searched for and not just
    // read from the first line.
    std::ofstream(home / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                    << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                    << c.userDirs << "\n";
  }
  EXPECT_EQ(DesktopGallery::picturesFolderFromEnvironment(), home.str() + c.expected);
}

// The first case sets both sources to different folders, which proves the order: /Shots from the
// variable beats /Bilder from the file.
INSTANTIATE_TEST_SUITE_P(
    Environments, PicturesFolder,
    ::testing::Values(FolderCase{"theVariableWins", "/Shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", "/Shots"},
                      FolderCase{"theUserDirsFileBelowHome", nullptr, "XDG_PICTURES_DIR=\"$HOME/Bilder\"", "/Bilder"},
                      FolderCase{"noFileMeansPicturesInHome", nullptr, nullptr, "/Pictures"},
                      FolderCase{"aFileWithoutTheKeyMeansPicturesInHome", nullptr, "XDG_MUSIC_DIR=\"$HOME/Music\"",
                                 "/Pictures"}),
    [](const auto& info) { return std::string(info.param.name); });

// The order of the members matters: gallery is built from log and pictures, so they must come
// before it, and they are destroyed after it.
struct Gallery : ::testing::Test {
  TempFolder folder;
  DebugLog log;
  OpenCvPictures pictures;
  DesktopGallery gallery{log, pictures, {(folder / "Pictures").string(), "zenity"}};

  // Puts the file beside the Pictures folder and not in it, so that listing Pictures shows only
  // what the gallery itself wrote.
  std::string source(const std::string& name, const std::string& bytes) {
    const fs::path p = folder / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

// The number goes before the extension, as in "QuillmarkAR (1).png". The third save needs none,
// since "QuillmarkAR" and "QuillmarkAR.png" are different names; only the fourth meets a name
// already taken. The source's own .png is not added to the video's name.
TEST_F(Gallery, savesOfOneNameAreAllKeptEachUnderANumber) {
  const std::string a = source("a.png", "first"), b = source("b.png", "second"), c = source("c.png", "third");
  auto first = gallery.saveImage(a, "QuillmarkAR", "QuillmarkAR.png");
  auto second = gallery.saveImage(b, "QuillmarkAR", "QuillmarkAR.png");
  auto third = gallery.saveVideo(c, "QuillmarkAR", "QuillmarkAR");
  auto fourth = gallery.saveVideo(c, "QuillmarkAR", "QuillmarkAR");
  ASSERT_TRUE(first && second && third && fourth);
  const std::string album = (folder / "Pictures/QuillmarkAR/").string();
  EXPECT_EQ(*first, album + "QuillmarkAR.png");
  EXPECT_EQ(*second, album + "QuillmarkAR (1).png");
  EXPECT_EQ(*third, album + "QuillmarkAR");
  EXPECT_EQ(*fourth, album + "QuillmarkAR (1)");
  EXPECT_EQ(readBytes(*first), "first");
  EXPECT_EQ(readBytes(*second), "second");
  EXPECT_EQ(listFiles(folder / "Pictures").size(), 4u);  // no temporary copy is left
}

// Covers four refusals: no permission, a missing source, and a ".." in the album or in the file
// name.
TEST_F(Gallery, refusesWhatItCannotSaveAndLeavesTheAlbumAsItWas) {
  const std::string a = source("a.png", "bytes");
  gallery.setPermission(GalleryPermission::Denied);
  auto denied = gallery.saveImage(a, "QuillmarkAR", "QuillmarkAR.png");
  ASSERT_FALSE(denied);
  EXPECT_NE(denied.error().find("Denied"), std::string::npos);
  // Granted again, so that each refusal below comes from its own argument and not from the
  // permission.
  gallery.setPermission(GalleryPermission::Granted);
  EXPECT_FALSE(gallery.saveImage((folder / "missing.png").string(), "QuillmarkAR", "QuillmarkAR.png"));
  EXPECT_FALSE(gallery.saveImage(a, "../Elsewhere", "QuillmarkAR.png"));
  EXPECT_FALSE(gallery.saveImage(a, "QuillmarkAR", "../QuillmarkAR.png"));
  EXPECT_TRUE(listFiles(folder / "Pictures").empty());
}

// The limit applies to the longer side and the shape is kept: 2048 x 1024 under a limit of 1024 is
// halved to 1024 x 512. A limit of 4096 is above both sides, and the picture is not enlarged to
// meet it.
TEST_F(Gallery, loadsAnImageScaledDownToTheLargestSideAllowed) {
  Picture big;
  big.width = 2048;
  big.height = 1024;
  big.channels = 3;
  big.pixels.assign(static_cast<std::size_t>(big.width) * big.height * 3, 200);
  const std::string path = source("big.png", pictures.encodePng(big).value());
  auto scaled = gallery.loadImage(path, 1024);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->width, 1024);
  EXPECT_EQ(scaled->height, 512);
  auto whole = gallery.loadImage(path, 4096);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->width, 2048);
  EXPECT_FALSE(gallery.loadImage(source("broken.png", "not a picture"), 1024));
}

}  // namespace
}  // namespace qm::test
