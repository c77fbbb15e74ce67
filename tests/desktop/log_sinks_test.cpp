/*
 * Tests how log lines leave the program: rendered to a descriptor or appended to a file.
 * renderMarkup is checked alone on a table of lines, and wantsColour on real terminals and pipes.
 * The sinks are then run, through a DebugLog or called directly, and their output is read back.
 * Descriptor sinks render the markup, while file sinks keep each line as written, with a UTC stamp
 * before it if asked.
 */
#include "desktop/LogSinks.h"

#include "support/TempFolder.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace qm::test {
namespace {

using ::testing::HasSubstr;

const std::string R = "\x1b[0m", B = "\x1b[1m", I = "\x1b[3m";
// Builds the 24-bit foreground colour sequence: rgb(255, 0, 0) gives ESC[38;2;255;0;0m.
std::string rgb(int r, int g, int b) {
  return "\x1b[38;2;" + std::to_string(r) + ";" + std::to_string(g) + ";" + std::to_string(b) + "m";
}
const std::string kRed = rgb(255, 0, 0), kBlue = rgb(0, 0, 255);

// One line with both of its renderings: plain is expected without colour, ansi with it.
struct MarkupCase {
  const char* name;
  std::string line;
  std::string plain;
  std::string ansi;
};

class LogSinksMarkup : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(LogSinksMarkup, isStrippedForFilesAndTurnedIntoEscapesForATerminal) {
  EXPECT_EQ(renderMarkup(GetParam().line, false), GetParam().plain);
  EXPECT_EQ(renderMarkup(GetParam().line, true), GetParam().ansi);
}

// In a short hex colour each digit is doubled, so #0f0 is 0, 255, 0; the last two of eight digits
// are ignored, and five digits give no colour. An unknown colour writes nothing but still opens a
// level. So in red a, banana b, c, the first closing tag ends banana and applies red again, and
// only the second ends red. Without that level, c would lose its red. Control characters other
// than tab are spelled out for a terminal and left alone in plain text.
INSTANTIATE_TEST_SUITE_P(
    Lines, LogSinksMarkup,
    ::testing::Values(
        MarkupCase{"noMarkup", "Loading markers", "Loading markers", "Loading markers"},
        MarkupCase{"namedColour", "<color=green>Ready</color>", "Ready", rgb(0, 128, 0) + "Ready" + R},
        MarkupCase{"hexColour", "<color=#ff0000>Error</color>: x", "Error: x", kRed + "Error" + R + ": x"},
        MarkupCase{"shortHexColour", "<color=#0f0>ok</color>", "ok", rgb(0, 255, 0) + "ok" + R},
        MarkupCase{"hexColourWithAlpha", "<color=#0000FF80>ok</color>", "ok", kBlue + "ok" + R},
        MarkupCase{"quotedColour", "<color=\"red\">ok</color>", "ok", kRed + "ok" + R},
        MarkupCase{"upperCaseTags", "<COLOR=RED>ok</COLOR>", "ok", kRed + "ok" + R},
        MarkupCase{"boldAndItalic", "<b>bold</b> <i>slanted</i>", "bold slanted", B + "bold" + R + " " + I + "slanted" + R},
        MarkupCase{"underline", "see the <u>link</u>", "see the link", "see the \x1b[4mlink" + R},
        // A terminal cannot end bold alone: the colour around it is applied again.
        MarkupCase{"boldInsideColour", "<color=red>a<b>b</b>c</color>d", "abcd",
                   kRed + "a" + B + "b" + R + kRed + "c" + R + "d"},
        MarkupCase{"colourInsideColour", "<color=red>a<color=blue>b</color>c</color>", "abc",
                   kRed + "a" + kBlue + "b" + R + kRed + "c" + R},
        MarkupCase{"unknownColourName", "<color=banana>a</color>", "a", "a"},
        MarkupCase{"unknownColourClosesItsOwnLevel", "<color=red>a<color=banana>b</color>c</color>d", "abcd",
                   kRed + "a" + "b" + R + kRed + "c" + R + "d"},
        MarkupCase{"badHexColour", "<color=#12345>a</color>", "a", "a"},
        MarkupCase{"size", "<size=20>Big</size> text", "Big text", "Big text"},
        MarkupCase{"unclosedColourEndsWithTheLine", "<color=red>oops", "oops", kRed + "oops" + R},
        MarkupCase{"closingTagsWithoutOpening", "done</b></color></size>", "done", "done"},
        MarkupCase{"textThatIsNotMarkup", "x < y and y > z, <3, <a href=x>link</a>", "x < y and y > z, <3, <a href=x>link</a>",
                   "x < y and y > z, <3, <a href=x>link</a>"},
        MarkupCase{"tagWithoutValue", "<color=>x</color>", "<color=>x", "<color=>x"},
        MarkupCase{"bracketsAroundATag", "<<b>>", "<>", "<" + B + ">" + R},
        // A downloaded table quoted in a line must not be able to clear the screen.
        MarkupCase{"controlCharacters", "a\x1b[2Jb\tc\x7f", "a\x1b[2Jb\tc\x7f", "a\\x1b[2Jb\tc\\x7f"}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets an environment variable for the length of a test and puts the old value back.

struct ColourCase {
  // A null noColour or term leaves that variable unset, which is a different case from an empty
  // string.
  const char* name;
  bool terminal;
  const char* noColour;
  const char* term;
  bool colour;
};

class LogSinksColour : public ::testing::TestWithParam<ColourCase> {};

// fd is the descriptor asked about; other is the far end of the same terminal or pipe, held open
// until the check is done.
TEST_P(LogSinksColour, isUsedOnlyOnATerminalThatWantsIt) {
  int fd = -1, other = -1;
  int pipeFds[2] = {-1, -1};
  if (GetParam().terminal) {
    // A pseudo-terminal, as a terminal window gives the viewer.
    other = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    // The terminal side can be opened only after grantpt and unlockpt have both succeeded on the
    // controlling side.
    ASSERT_EQ(grantpt(other), 0);
    ASSERT_EQ(unlockpt(other), 0);
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    fd = ::open(ptsname(other), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
  } else {
    ASSERT_EQ(pipe(pipeFds), 0);
    fd = pipeFds[1];
    other = pipeFds[0];
  }
  ScopedEnv noColour("NO_COLOR", GetParam().noColour);
  ScopedEnv term("TERM", GetParam().term);
  EXPECT_EQ(wantsColour(fd), GetParam().colour);
  ::close(fd);
  ::close(other);
}

// Each refusal differs from the first case in one thing only, so it shows which condition turned
// colour off. An empty NO_COLOR does not count as set, while a missing TERM is treated like
// "dumb".
INSTANTIATE_TEST_SUITE_P(Outputs, LogSinksColour,
                         ::testing::Values(ColourCase{"terminal", true, nullptr, "xterm-256color", true},
                                           ColourCase{"pipe", false, nullptr, "xterm-256color", false},
                                           ColourCase{"noColourSet", true, "1", "xterm-256color", false},
                                           ColourCase{"noColourEmpty", true, "", "xterm-256color", true},
                                           ColourCase{"dumbTerminal", true, nullptr, "dumb", false},
                                           ColourCase{"noTerm", true, nullptr, nullptr, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads until the end of the stream, which a pipe reports only once every write end is closed. The
// caller must close its own write end first, or this waits forever.
std::string drain(int fd) {
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

// Both sinks write to one pipe, so the text read back also shows that they are called in the order
// they were added. The few bytes fit in the pipe's buffer, which is why nothing has to read while
// the log writes.
TEST(LogSinks, aStreamSinkWritesEachLineRenderedOnALineOfItsOwn) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  DebugLog log;
  log.addSink(fdLogSink(fds[1], false));
  const ListenerId coloured = log.addSink(fdLogSink(fds[1], true));
  log.write("<color=green>Ready</color>");
  // From here only the plain sink is left, so the next line must appear once.
  log.removeSink(coloured);
  log.write("Loaded 3 markers");
  ::close(fds[1]);
  EXPECT_EQ(drain(fds[0]), "Ready\n" + rgb(0, 128, 0) + "Ready" + R + "\nLoaded 3 markers\n");
  ::close(fds[0]);
}

// The line already in the file must survive, so opening may not truncate. The markup must survive
// too, as a file sink does not render it.
TEST(LogSinks, aFileSinkAppendsLinesExactlyAsWritten) {
  TempFolder t;
  const std::string path = (t / "quillmark.log").string();
  std::ofstream(path) << "earlier run\n";
  {
    // The inner block destroys the sink and its copy in the log before the file is read, so the
    // check does not hang on when the output is flushed.
    auto sink = FileLogSink::open(path);
    ASSERT_TRUE(sink.ok()) << sink.error();
    DebugLog log;
    log.addSink(*sink);  // a copy: both share the open file
    log.write("<color=#ff0000>Download failed</color>: 404");
    (*sink)("<b>after</b>");
  }
  std::ifstream in(path);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "earlier run\n<color=#ff0000>Download failed</color>: 404\n<b>after</b>\n");
}

TEST(LogSinks, aStampedLogFilePutsTheTimeInUtcBeforeEachLineAsWritten) {
  TempFolder t;
  const std::string path = (t / "quillmark.log").string();
  {
    auto sink = FileLogSink::open(path, FileLogSink::Stamps::Utc);
    ASSERT_TRUE(sink.ok()) << sink.error();
    (*sink)("<b>first</b>");
    (*sink)("second");
  }
  std::ifstream in(path);
  std::string line;
  // MatchesRegex has to match the whole line, so a second stamp or a changed text would fail. The
  // digits are left open because the clock is the real one.
  const ::testing::Matcher<std::string> stamped[] = {
      ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z <b>first</b>"),
      ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z second")};
  for (const auto& want : stamped) {
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_THAT(line, want);
  }
  // Two calls give two lines and no empty one after them.
  EXPECT_FALSE(std::getline(in, line));
}

// The cases are the epoch, an ordinary time, and the leap day of a century year with 999 ms, which
// must not round up to the next second. The space at the end belongs to the stamp and parts it
// from the text.
TEST(LogSinks, aTimeStampIsUtcToTheMillisecond) {
  struct Case {
    std::int64_t ms;
    const char* stamp;
  };
  for (const Case& c : {Case{0, "1970-01-01T00:00:00.000Z "}, Case{1799113512345, "2027-01-05T01:45:12.345Z "},
                        Case{951782400999, "2000-02-29T00:00:00.999Z "}})
    EXPECT_EQ(logTimeStamp(c.ms), c.stamp) << c.ms;
}

// The parent of the log path is an ordinary file, so opening fails whatever rights the test runs
// with. The reason after the last colon comes from the system and is not compared.
TEST(LogSinks, aLogFileThatCannotBeOpenedIsAnError) {
  TempFolder t;
  std::ofstream(t / "file") << "x";
  auto sink = FileLogSink::open((t / "file" / "quillmark.log").string());
  ASSERT_FALSE(sink.ok());
  EXPECT_THAT(sink.error(), HasSubstr("Cannot open the log file " + (t / "file" / "quillmark.log").string() + ": "));
}

}  // namespace
}  // namespace qm::test
