/*
 * Tests DesktopFiles against a real disk, from choosing the data folder to writing, reading,
 * removing and sweeping up temporaries. Each test works in its own TempFolder and sets up or
 * checks the disk with plain streams and std::filesystem as well, so that a fault in DesktopFiles
 * can't hide itself. Tests of writing also compare the folder's listing, because a temporary left
 * behind counts as a failure even when the content is right. The environment, the umask and the
 * file size limit belong to a whole process, so the tests that change them confine the change.
 */
#include "desktop/store/DesktopFiles.h"

#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The stream is a temporary, so it is flushed and closed before the function returns and the code
// under test sees the whole content.
void writeFile(const fs::path& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// A missing file reads as an empty string here, unlike with readAll, so use exists or a listing
// where the difference matters.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets an environment variable for the length of a test and puts the old value back.

struct DataFolderCase {
  // Becomes the end of the test's name, where GoogleTest takes only letters, digits and
  // underscores.
  const char* name;
  const char* override;  // relative to the test's folder; nullptr for none
  const char* xdgDataHome;  // "@/x" is x inside the test's folder
  const char* home;
  const char* expected;  // inside the test's folder
};

class DesktopFilesDataFolder : public ::testing::TestWithParam<DataFolderCase> {};

TEST_P(DesktopFilesDataFolder, isFoundInTheRightPlaceAndCreated) {
  TempFolder t;
  // Turns "@/xdg" into the test's folder plus "/xdg": only the "@" is cut, and the slash stays as
  // the separator. Other values pass unchanged, so "" and "relative/xdg" reach the environment as
  // written, and nullptr stays distinct from "".
  auto inside = [&](const char* v) -> std::optional<std::string> {
    if (!v) return std::nullopt;
    std::string s = v;
    if (s.rfind("@/", 0) == 0) return t.str() + s.substr(1);
    return s;
  };
  const auto xdg = inside(GetParam().xdgDataHome);
  const auto home = inside(GetParam().home);
  ScopedEnv xdgEnv("XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr);
  ScopedEnv homeEnv("HOME", home ? home->c_str() : nullptr);
  // Joined as plain text, so the doubled and trailing slashes of "mine//data/" reach
  // resolveDataFolder. An empty string stands for no override.
  const std::string override = GetParam().override ? t.str() + "/" + GetParam().override : std::string();

  auto folder = DesktopFiles::resolveDataFolder(override);
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, t.str() + "/" + GetParam().expected);
  EXPECT_TRUE(fs::is_directory(*folder));
}

// The first case sets all three sources and the second sets two, so they pass only if the order is
// override, XDG_DATA_HOME, HOME. An override is used as it is, while the other two get "quillmark"
// added below them.
INSTANTIATE_TEST_SUITE_P(
    Environments, DesktopFilesDataFolder,
    ::testing::Values(DataFolderCase{"overrideWins", "mine/data", "@/xdg", "@/home", "mine/data"},
                      DataFolderCase{"xdgDataHome", nullptr, "@/xdg", "@/home", "xdg/quillmark"},
                      DataFolderCase{"homeWhenXdgIsUnset", nullptr, nullptr, "@/home", "home/.local/share/quillmark"},
                      DataFolderCase{"homeWhenXdgIsEmpty", nullptr, "", "@/home", "home/.local/share/quillmark"},
                      // A relative XDG_DATA_HOME is invalid and must be ignored.
                      DataFolderCase{"homeWhenXdgIsRelative", nullptr, "relative/xdg", "@/home",
                                     "home/.local/share/quillmark"},
                      DataFolderCase{"trailingSlashesDropped", "mine//data/", nullptr, "@/home", "mine/data"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopFiles, aDataFolderThatCannotBeCreatedIsAnError) {
  TempFolder t;
  writeFile(t / "file", "x");
  auto folder = DesktopFiles::resolveDataFolder(t.str() + "/file/data");
  ASSERT_FALSE(folder.ok());
  EXPECT_THAT(folder.error(), HasSubstr("Cannot create folder " + t.str() + "/file/data"));
}

TEST(DesktopFiles, writeAllReplacesTheFileAndLeavesNoTemporaryBehind) {
  TempFolder t;
  DesktopFiles files(t.str());
  const std::string path = (t / "markers.csv").string();
  ASSERT_TRUE(files.writeAll(path, "old"));
  // The length is given because the constructor would otherwise stop at the zero byte and keep
  // only "new". Three letters, the zero, "data" and 0xff make 9.
  const std::string binary("new\0data\xff", 9);
  ASSERT_TRUE(files.writeAll(path, binary));
  EXPECT_EQ(files.readAll(path), binary);
  EXPECT_THAT(listFiles(t.path()), ElementsAre("markers.csv"));
  // An empty file must read back as "", not as nullopt, which readAll keeps for what it can't
  // read.
  ASSERT_TRUE(files.writeAll(path, ""));
  EXPECT_EQ(files.readAll(path), "");
}

TEST(DesktopFiles, writeAllKeepsTheModeOfTheFileItReplacesAndGivesNewFilesTheUsualOne) {
  TempFolder t;
  DesktopFiles files(t.str());
  // With a fixed mask the usual mode of a new file is known: 0666 without 022 is 0644, whatever
  // the shell's own mask is.
  const mode_t oldMask = umask(022);
  ASSERT_TRUE(files.writeAll((t / "new").string(), "x"));
  writeFile(t / "shared", "old");
  // 0640 differs from the 0644 a new file gets, so a replacement that forgot the old mode would
  // show.
  fs::permissions(t / "shared", fs::perms(0640));
  ASSERT_TRUE(files.writeAll((t / "shared").string(), "new"));
  umask(oldMask);
  struct stat st{};
  ASSERT_EQ(stat((t / "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(stat((t / "shared").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(DesktopFiles, aPathThatIsNotAbsoluteIsInsideTheDataFolder) {
  TempFolder t;
  DesktopFiles files(t.str());
  ASSERT_TRUE(files.createFolder("pictures"));
  ASSERT_TRUE(files.writeAll("pictures/a.png", "png"));
  EXPECT_EQ(readFile(t / "pictures" / "a.png"), "png");
  EXPECT_TRUE(files.exists("pictures/a.png"));
  EXPECT_EQ(files.readAll("pictures/a.png"), "png");
  EXPECT_TRUE(files.remove("pictures/a.png"));
  EXPECT_FALSE(fs::exists(t / "pictures" / "a.png"));
}

struct WriteFailureCase {
  const char* name;
  // Runs before the folder is listed, so what it makes belongs to the expected listing.
  std::function<void(const TempFolder&)> setUp;
  const char* target;
  const char* error;  // followed by the target's path
};

class DesktopFilesWriteFailure : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(DesktopFilesWriteFailure, reportsWhatFailedAndLeavesNoTemporaryBehind) {
  TempFolder t;
  GetParam().setUp(t);
  const auto before = listFiles(t.path());
  DesktopFiles files(t.str());
  const std::string target = (t / GetParam().target).string();
  Status written = files.writeAll(target, "new data");
  ASSERT_FALSE(written);
  // Checks up to the colon after the path; the reason that follows is left open.
  EXPECT_THAT(written.error(), StartsWith(std::string(GetParam().error) + target + ": "));
  EXPECT_EQ(listFiles(t.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DesktopFilesWriteFailure,
    ::testing::Values(
        // Root may write anywhere, but nobody can make a file inside a file.
        WriteFailureCase{"folderIsAFile", [](const TempFolder& t) { writeFile(t / "file", "x"); }, "file/child",
                         "Cannot create a temporary file for "},
        WriteFailureCase{"folderIsMissing", [](const TempFolder&) {}, "missing/child",
                         "Cannot create a temporary file for "},
        // Fails at the very last step, after the temporary is complete.
        WriteFailureCase{"targetIsAFolder",
                         [](const TempFolder& t) {
                           fs::create_directory(t / "cache");
                           // The file inside makes the folder show in the listing, so losing its
                           // content would fail the test too.
                           writeFile(t / "cache" / "kept", "kept");
                         },
                         "cache", "Cannot replace "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopFiles, aWriteThatFailsHalfwayLeavesTheOldFileIntact) {
  TempFolder t;
  const std::string path = (t / "markers.csv").string();
  writeFile(path, "old table");
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  // A file size limit makes write(2) fail partway; it is set in a child process only.
  const pid_t pid = fork();
  if (pid == 0) {
    // By default this signal kills the process at the limit; ignored, it lets write(2) return an
    // error that writeAll can report.
    signal(SIGXFSZ, SIG_IGN);
    // 4096 bytes fit and the 1048576 bytes written below don't, so the failure comes after the
    // write has begun.
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    DesktopFiles files(t.str());
    Status written = files.writeAll(path, std::string(1 << 20, 'n'));
    const std::string error = written ? "written" : written.error();
    if (write(report[1], error.data(), error.size()) < 0) _exit(1);
    // Ends the child without returning into GoogleTest, where a second copy of the run would carry
    // on, and without running destructors on the folder the parent still uses.
    _exit(0);
  }
  // While the parent holds this end open, the read loop below would never see the end of the pipe
  // and would hang.
  close(report[1]);
  std::string error;
  char buffer[512];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) error.append(buffer, static_cast<std::size_t>(n));
  close(report[0]);
  waitpid(pid, nullptr, 0);
  // Had the write succeeded, the text would be "written"; had the child died early, it would be
  // empty. Both fail here.
  EXPECT_THAT(error, StartsWith("Cannot write " + path + ": "));
  EXPECT_EQ(readFile(path), "old table");
  EXPECT_THAT(listFiles(t.path()), ElementsAre("markers.csv"));
}

TEST(DesktopFiles, aLongFileNameStillGetsATemporaryBesideIt) {
  TempFolder t;
  DesktopFiles files(t.str());
  // Names are usually limited to 255 bytes, so 250 leaves no room for a temporary named after the
  // target with a suffix of six characters.
  const std::string name(250, 'n');
  ASSERT_TRUE(files.writeAll((t / name).string(), "data"));
  EXPECT_EQ(readFile(t / name), "data");
  EXPECT_THAT(listFiles(t.path()), ElementsAre(name));
}

TEST(DesktopFiles, readingWhatIsNotAFileGivesNothing) {
  TempFolder t;
  DesktopFiles files(t.str());
  fs::create_directory(t / "folder");
  writeFile(t / "empty", "");
  EXPECT_EQ(files.readAll((t / "missing").string()), std::nullopt);
  // Linux lets a folder be opened for reading and fails only the read itself, so a successful open
  // isn't enough.
  EXPECT_EQ(files.readAll((t / "folder").string()), std::nullopt);
  EXPECT_EQ(files.readAll((t / "empty").string()), "");
  EXPECT_FALSE(files.exists((t / "missing").string()));
}

TEST(DesktopFiles, removeIsTrueWhenTheFileIsGoneAfterwards) {
  TempFolder t;
  DesktopFiles files(t.str());
  writeFile(t / "old.png", "x");
  fs::create_directories(t / "full" / "inside");
  EXPECT_TRUE(files.remove((t / "old.png").string()));
  EXPECT_FALSE(fs::exists(t / "old.png"));
  EXPECT_TRUE(files.remove((t / "never").string()));
  // A folder with content is refused and stays whole: remove doesn't descend.
  EXPECT_FALSE(files.remove((t / "full").string()));
  EXPECT_TRUE(fs::exists(t / "full" / "inside"));
}

TEST(DesktopFiles, createFolderMakesTheParentsAndAcceptsAnExistingFolder) {
  TempFolder t;
  DesktopFiles files(t.str());
  EXPECT_TRUE(files.createFolder((t / "a" / "b" / "c").string()));
  EXPECT_TRUE(fs::is_directory(t / "a" / "b" / "c"));
  EXPECT_TRUE(files.createFolder((t / "a" / "b").string()));
  writeFile(t / "file", "x");
  Status made = files.createFolder((t / "file" / "sub").string());
  ASSERT_FALSE(made);
  EXPECT_THAT(made.error(), HasSubstr((t / "file" / "sub").string()));
}

TEST(DesktopFiles, removeLeftTemporariesTakesAwayOnlyWhatInterruptedWritersLeft) {
  TempFolder t;
  const std::string temporaries = kTemporariesFolder;
  for (const fs::path& folder : {fs::path(temporaries), "packages" / fs::path(temporaries)})
    fs::create_directories(t / folder);
  // What a killed run leaves: a download, a file write, a recording, in the data folder
  // and below it.
  const std::vector<std::string> left{temporaries + "/Ab12Cd", "packages/" + temporaries + "/xYz123",
                                      temporaries + "/Q1w2E3.mp4"};
  // Cached files, whatever URLs called them, and the system's own.
  std::vector<std::string> kept{"intro.part-abcdef",     ".markers.csv.tmp-Ab12Cd", "clip.mp4.part-Q1w2E3",
                                ".demo.mp4.part-4242.mp4", "markers.csv",          "clip.mp4",
                                ".hidden",                "x.tmp-abcdef",          "preferences.sqlite-journal",
                                "packages/cube-1.package"};
  for (const std::string& name : left) writeFile(t / name, "x");
  // Many of these names look like temporaries but lie outside the temporaries folders, so a sweep
  // that went by name would delete them.
  for (const std::string& name : kept) writeFile(t / name, "x");
  const DesktopFiles::Sweep swept = DesktopFiles(t.str()).removeLeftTemporaries();
  EXPECT_EQ(swept.removed.size(), left.size());
  EXPECT_TRUE(swept.failures.empty());
  // The listing comes sorted, so the expected names must be too.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(listFiles(t.path()), kept);
  // A data folder that doesn't exist is reported as one failure naming it, not passed over as
  // nothing to sweep.
  EXPECT_THAT(DesktopFiles((t / "missing").string()).removeLeftTemporaries().failures,
              ElementsAre(HasSubstr((t / "missing").string())));
}

}  // namespace
}  // namespace qm::test
