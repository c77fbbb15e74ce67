/*
 * Checks the conversion between paths and file URLs in both directions. One table sends paths
 * through fileUrl and back through filePathOfUrl; the other gives filePathOfUrl hand-written URLs,
 * including ones that must yield no path.
 */
#include "platform/FileUrl.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

struct PathCase {
  const char* name;
  std::string path;
};

class FileUrlRoundTrip : public ::testing::TestWithParam<PathCase> {};

TEST_P(FileUrlRoundTrip, givesBackThePathItWasMadeOf) {
  EXPECT_EQ(filePathOfUrl(fileUrl(GetParam().path)), GetParam().path) << fileUrl(GetParam().path);
}

// A name may hold the characters %20 itself, so the percent sign has to be escaped too, or "b%20c"
// would come back as "b c". A raw ? would likewise be cut off on the way back, as queryDropped
// below shows.
INSTANTIATE_TEST_SUITE_P(Names, FileUrlRoundTrip,
                         ::testing::Values(PathCase{"plain", "/data/markers/a.png"},
                                           PathCase{"spaceAndPercent", "/data/a b%20c.ogg"},
                                           PathCase{"queryKeptInTheName", "/data/clip.mp3?dl=1#t"},
                                           PathCase{"notAscii", "/data/caf\xc3\xa9.jpg"}),
                         caseName);

struct UrlCase {
  const char* name;
  std::string url;
  std::string path;  // empty: no local file
};

class FilePathOfUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(FilePathOfUrl, namesOnlyALocalFile) { EXPECT_EQ(filePathOfUrl(GetParam().url), GetParam().path); }

// Only an empty host or localhost counts as this machine. A percent sign with no hex digits after
// it stands for itself, so "/100%" survives.
INSTANTIATE_TEST_SUITE_P(Urls, FilePathOfUrl,
                         ::testing::Values(UrlCase{"localhost", "file://localhost/a/b", "/a/b"},
                                           UrlCase{"upperCaseScheme", "FILE:///a", "/a"},
                                           UrlCase{"queryDropped", "file:///a.txt?x=1", "/a.txt"},
                                           UrlCase{"strayPercentKept", "file:///100%", "/100%"},
                                           UrlCase{"anotherHost", "file://server/share/a", ""},
                                           UrlCase{"http", "http://example.com/a", ""},
                                           UrlCase{"noPath", "file://", ""}),
                         caseName);

}  // namespace
}  // namespace qm::test
