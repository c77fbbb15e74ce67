// quillmark hash-password, with the password piped into standard input.
#include "RunCli.h"

#include "shell/AdminPassword.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace qm::test {
namespace {

// Turns a case's name field into the test name; GoogleTest accepts letters, digits and underscores
// there, so the names hold no spaces.
auto caseName = [](const auto& info) { return std::string(info.param.name); };

// Standard input reads input while it lives, then what it read before.
class PipedStdin {
 public:
  // The whole input is written before anyone reads it, so it must fit in the pipe's buffer; the
  // longest here is 1026 bytes.
  explicit PipedStdin(const std::string& input) {
    int ends[2];
    if (pipe(ends) != 0) ADD_FAILURE() << "no pipe";
    EXPECT_EQ(write(ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // With the writing end closed, a reader meets end of file after the input; otherwise the case
    // without a line end would wait forever.
    close(ends[1]);
    saved_ = dup(STDIN_FILENO);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
  }
  // Putting the saved descriptor back over standard input also closes the pipe's reading end
  // there.
  ~PipedStdin() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }
  // A copy would restore and close the same saved descriptor a second time.
  PipedStdin(const PipedStdin&) = delete;
  PipedStdin& operator=(const PipedStdin&) = delete;

 private:
  int saved_ = -1;
};

// The pipe stays in place until the run has returned, then standard input is restored.
CliRun hashOf(const std::string& input) {
  PipedStdin in(input);
  return runQuillmark({"hash-password"});
}

// The figure after key= in the parameters of an Argon2id hash string.
long parameter(const std::string& hash, const std::string& key) {
  // The search starts at the cost parameters: in "$m=65536,t=2" the key "t" gives 2, as stol stops
  // at the first non-digit. Without "$m=" the start is npos, nothing is found and the result is
  // -1.
  const auto at = hash.find(key + "=", hash.find("$m="));
  return at == std::string::npos ? -1 : std::stol(hash.substr(at + key.size() + 1));
}

struct PipedCase {
  const char* name;
  std::string input;
};

class HashPassword : public ::testing::TestWithParam<PipedCase> {};

TEST_P(HashPassword, printsAnArgon2idSettingForTheFirstLineAtNoLessThanTheInteractiveCost) {
  const CliRun run = hashOf(GetParam().input);
  ASSERT_EQ(run.code, 0);
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), '\n');
  // Drops the line end checked above; the earlier assertion that the output is not empty keeps
  // size() - 1 from wrapping.
  const std::string hash = run.out.substr(0, run.out.size() - 1);
  EXPECT_EQ(hash.find('\n'), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(hash.rfind("$argon2id$v=19$", 0), 0u) << hash;
  EXPECT_GE(parameter(hash, "$m"), 65536) << hash;  // KiB: 64 MiB
  EXPECT_GE(parameter(hash, "t"), 2) << hash;
  EXPECT_EQ(hash.find("correct horse"), std::string::npos);
  EXPECT_TRUE(adminPasswordMatches(hash, "correct horse"));
  // In the Windows case this shows that the carriage return was left out of the hashed password.
  EXPECT_FALSE(adminPasswordMatches(hash, "correct horse\r"));
  EXPECT_FALSE(adminPasswordMatches(hash, "correct hors"));
}

// The first line is "correct horse" in all four inputs, so one test body fits them.
INSTANTIATE_TEST_SUITE_P(Inputs, HashPassword,
                         ::testing::Values(PipedCase{"aLine", "correct horse\n"},
                                           PipedCase{"noLineEnd", "correct horse"},
                                           PipedCase{"aWindowsLineEnd", "correct horse\r\n"},
                                           PipedCase{"onlyTheFirstLine", "correct horse\nsomething else\n"}),
                         caseName);

TEST(HashPassword, eachRunSaltsAfresh) {
  const CliRun a = hashOf("correct horse\n");
  const CliRun b = hashOf("correct horse\n");
  ASSERT_EQ(a.code, 0);
  ASSERT_EQ(b.code, 0);
  EXPECT_NE(a.out, b.out);
}

// A suite of its own keeps the refused inputs out of the test that expects a hash.
class HashPasswordRefuses : public ::testing::TestWithParam<PipedCase> {};

TEST_P(HashPasswordRefuses, withNothingOnStandardOutput) {
  const CliRun run = hashOf(GetParam().input);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
}

// The last case is 1025 letters before its line end, one over the limit in its name.
INSTANTIATE_TEST_SUITE_P(Inputs, HashPasswordRefuses,
                         ::testing::Values(PipedCase{"nothing", ""}, PipedCase{"anEmptyLine", "\n"},
                                           PipedCase{"longerThan1024Bytes", std::string(1025, 'a') + "\n"}),
                         caseName);

}  // namespace
}  // namespace qm::test
