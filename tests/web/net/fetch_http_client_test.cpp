/*
 * Sends requests through FetchHttpClient to the loopback server's fault routes and checks what
 * each one ends with: body, file, picture or kind of failure. Services holds the client with its
 * own files folder, and nothing moves unless the client is polled, which await does until the
 * request is done. The tests also look into the temporaries folder and at the count of active
 * requests, as a finished, failed or dropped request must leave nothing behind in them.
 */
#include "browser/net/FetchHttpClient.h"
#include "browser/pictures/StbPictures.h"
#include "browser/store/WebFiles.h"
#include "platform/FileUrl.h"
#include "support/CaseName.h"
#include "web/server/FaultRoutes.h"
#include "web/support/WebTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qm::test::web {
namespace {

namespace fs = std::filesystem;

// The client is built from pictures and files, so both have to stay declared above it.
struct Services {
  StbPictures pictures;
  WebFiles files{dataFolder() + "/http"};
  FetchHttpClient http;

  explicit Services(HttpClientSettings settings = {}) : http(pictures, files, settings) {
    // Runs before a test can make a request, so the folder is there when files are written.
    files.createFolder(files.dataFolder());
  }

  // Polls once a turn, as the frame loop does, until the request is done.
  bool await(const HttpRequest& request, double seconds = 20) {
    return waitUntil([&] { return request.isDone(); }, seconds, [&] { http.poll(); });
  }
};

// Paths come without a leading slash, which is why the picture test cuts the first character off
// kPicturePath.
std::string at(const std::string& path) { return serverUrl() + path; }

TEST(FetchHttpClient, bringsABodyInPiecesWithProgressOnTheWay) {
  Services s;
  HttpRequest request = s.http.get(at("faults/steps"));
  std::vector<float> seen;
  // Written out instead of calling await, because the progress is noted after each poll.
  ASSERT_TRUE(waitUntil([&] { return request.isDone(); }, 20, [&] {
    s.http.poll();
    seen.push_back(request.progress());
  }));
  ASSERT_FALSE(request.failed()) << request.error();
  EXPECT_EQ(request.status(), 200);
  // Compared inside EXPECT_TRUE so that a mismatch prints the size and not the whole body.
  EXPECT_TRUE(request.text() == fillBody(kBodyBytes)) << request.text().size() << " bytes";
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // A value between 0.1 and 0.9 can only be seen if the body arrived over several polls; a jump
  // from 0 to 1 fails.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](float p) { return p > 0.1f && p < 0.9f; }))
      << "no progress between the start and the end";
  EXPECT_EQ(s.http.activeCount(), 0u);
}

TEST(FetchHttpClient, aFileComesWholeUnderItsNameAndLeavesNoTemporary) {
  Services s;
  const std::string path = s.files.dataFolder() + "/body.bin";
  HttpRequest request = s.http.getFile(at("faults/body"), path);
  ASSERT_TRUE(s.await(request));
  ASSERT_FALSE(request.failed()) << request.error();
  EXPECT_TRUE(s.files.readAll(path) == fillBody(kBodyBytes));
  // This form of is_empty throws when the folder does not exist, so the test also demands that the
  // download went through it.
  EXPECT_TRUE(fs::is_empty(fs::path(s.files.dataFolder()) / kTemporariesFolder));
}

TEST(FetchHttpClient, aPictureComesDecodedInItsOwnColours) {
  Services s;
  HttpRequest request = s.http.getPicture(at(std::string(kPicturePath.substr(1))));
  ASSERT_TRUE(s.await(request));
  ASSERT_FALSE(request.failed()) << request.error();
  ASSERT_TRUE(request.picture());
  const Picture& p = *request.picture();
  ASSERT_EQ(p.width, kPictureWidth);
  ASSERT_EQ(p.height, kPictureHeight);
  ASSERT_EQ(p.channels, 3);
  auto pixel = [&](int x, int y) {
    const auto at = p.pixels.begin() + (y * p.width + x) * 3;
    // Widened to int so that a failed comparison prints numbers instead of characters.
    return std::vector<int>(at, at + 3);
  };
  // One pixel in from the left edge is red, one in from the right edge is blue, so a mirrored
  // picture or swapped red and blue would be noticed.
  EXPECT_EQ(pixel(1, 8), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(pixel(kPictureWidth - 2, 8), (std::vector<int>{0, 0, 255}));
}

TEST(FetchHttpClient, readsAFileUrlOnlyWhenTheRequestAllowsIt) {
  Services s;
  // The space in the name makes the path survive only if it is escaped in the URL and turned back
  // when read.
  const std::string path = s.files.dataFolder() + "/cached name.txt";
  ASSERT_TRUE(s.files.writeAll(path, "cached"));
  HttpRequest refused = s.http.get(fileUrl(path));
  HttpRequest allowed = s.http.get(fileUrl(path), {.allowFileUrl = true});
  // Each poll serves both requests, so waiting for them one after the other loses nothing.
  ASSERT_TRUE(s.await(refused) && s.await(allowed));
  EXPECT_EQ(refused.failure(), HttpFailure::Refused);
  EXPECT_EQ(refused.error(), "Refused URL scheme \"file\": only http and https are allowed");
  ASSERT_FALSE(allowed.failed()) << allowed.error();
  EXPECT_EQ(allowed.text(), "cached");
}

TEST(FetchHttpClient, refusesAMalformedUrlAsTheDesktopDoesInsteadOfEscapingIt) {
  Services s;
  HttpRequest spaced = s.http.get("http://127.0.0.1:9/a b.png");
  HttpRequest bracket = s.http.get("http://[::1:9/x.png");
  ASSERT_TRUE(s.await(spaced) && s.await(bracket));
  // Refused, and not Connection, shows that the URL was turned down before any attempt to reach
  // the host.
  EXPECT_EQ(spaced.failure(), HttpFailure::Refused);
  EXPECT_EQ(spaced.error(), "Refused malformed URL \"http://127.0.0.1:9/a b.png\": it holds a space (write it as %20)");
  EXPECT_EQ(bracket.failure(), HttpFailure::Refused);
  EXPECT_EQ(bracket.error(), "Refused malformed URL \"http://[::1:9/x.png\": the host's '[' has no ']'");
}

struct FailureCase {
  const char* name;
  std::string path;
  // Chooses which of get, getPicture and getFile sends the request.
  HttpTarget target;
  HttpOptions options;
  HttpFailure failure;
  std::string error;  // a part of the error text
};

class FetchHttpClientFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FetchHttpClientFailure, endsWithItsKindAndWhatHappened) {
  const FailureCase& c = GetParam();
  HttpClientSettings impatient;
  // A short window lets the trickle case be judged too slow well within the 30 s allowed below.
  impatient.rateWindow = 1.5;
  Services s(impatient);
  // Named after the case so that cases do not meet in one file. It is written to for the File
  // target alone; for the others the check for a leftover holds anyway.
  const std::string file = s.files.dataFolder() + "/" + c.name;
  HttpRequest request = c.target == HttpTarget::Memory    ? s.http.get(at(c.path), c.options)
                        : c.target == HttpTarget::Picture ? s.http.getPicture(at(c.path), c.options)
                                                          : s.http.getFile(at(c.path), file, c.options);
  ASSERT_TRUE(s.await(request, 30));
  EXPECT_EQ(request.failure(), c.failure) << request.error();
  EXPECT_NE(request.error().find(c.error), std::string::npos) << request.error();
  EXPECT_FALSE(s.files.exists(file)) << "nothing is left under the final name";
  // A request that never wrote a file may not have created the folder, and is_empty would throw on
  // a missing one, so existence is asked first.
  EXPECT_TRUE(!fs::exists(fs::path(s.files.dataFolder()) / kTemporariesFolder) ||
              fs::is_empty(fs::path(s.files.dataFolder()) / kTemporariesFolder));
}

// The errors are parts of the full text, cut before whatever varies, such as the server's port in
// the redirect case. The endless body has a cap of 1 << 20, the 1048576 in its message. The late
// headers are given the connect and stall timeouts together, 1 + 1 = 2 s.
INSTANTIATE_TEST_SUITE_P(
    Faults, FetchHttpClientFailure,
    ::testing::Values(
        FailureCase{"notFound", "faults/status-404", HttpTarget::Memory, {}, HttpFailure::Status, "HTTP status 404"},
        FailureCase{"notFoundIntoAFile", "faults/status-404", HttpTarget::File, {}, HttpFailure::Status, "404"},
        FailureCase{"reset", "faults/reset", HttpTarget::File, {}, HttpFailure::Connection, "Connection lost after"},
        FailureCase{"endlessOverTheCap", "faults/endless", HttpTarget::Memory, {.maxBytes = 1 << 20},
                    HttpFailure::TooLarge, "Response too large: more than 1048576 bytes"},
        FailureCase{"announcedOverTheCap", "faults/body", HttpTarget::Picture, {.maxBytes = 1000}, HttpFailure::TooLarge,
                    "more than 1000 bytes"},
        FailureCase{"trickle", "faults/trickle", HttpTarget::Memory, {}, HttpFailure::TooSlow, "Transfer too slow"},
        // Waited for longer than the rate window: a server that never answers cannot be
        // reached, however long the rate is counted.
        FailureCase{"lateHeaders", "faults/late", HttpTarget::Memory, {.connectTimeout = 1, .stallTimeout = 1},
                    HttpFailure::Connection, "no answer within 2 s"},
        FailureCase{"redirectLoop", "faults/redirect-loop", HttpTarget::Memory, {}, HttpFailure::Connection,
                    "Cannot connect to destination host 127.0.0.1:"},
        FailureCase{"gif", "faults/picture.gif", HttpTarget::Picture, {}, HttpFailure::NotAPicture,
                    "Not a PNG or JPEG picture"}),
    caseName);

TEST(FetchHttpClient, anErrorPageIsKeptForWhoReadsIt) {
  Services s;
  HttpRequest request = s.http.get(at("faults/status-404"));
  ASSERT_TRUE(s.await(request));
  EXPECT_EQ(request.status(), 404);
  // A 404 counts as a failure, yet the body the server sent with it stays readable.
  EXPECT_EQ(request.text(), kNotFoundText);
}

TEST(FetchHttpClient, lettingGoOfARequestStopsItsFetchAndRemovesItsTemporary) {
  Services s;
  const fs::path temporaries = fs::path(s.files.dataFolder()) / kTemporariesFolder;
  {
    // The body has no end, so the request cannot finish by itself; it ends by leaving this block,
    // which destroys the handle.
    HttpRequest request = s.http.getFile(at("faults/endless"), s.files.dataFolder() + "/endless.bin");
    // Some of the body, a piece each turn, into the temporary.
    ASSERT_TRUE(waitUntil([&] {
      // The folder may not exist in the first turns. With an error code the iterator then starts
      // at its end instead of throwing, and the next turn looks again.
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(temporaries, error)) {
        const std::uintmax_t size = entry.file_size(error);
        if (!error && size > 0) return true;
      }
      return false;
    }, 10, [&] { s.http.poll(); })) << "no byte of the body reached a temporary";
    // Makes sure that the request is dropped in mid-transfer, otherwise the checks below would
    // prove nothing about stopping it.
    ASSERT_FALSE(request.isDone());
  }
  // A single poll after the handle is gone must be enough for the client to drop the transfer and
  // delete its temporary.
  s.http.poll();
  EXPECT_EQ(s.http.activeCount(), 0u);
  EXPECT_TRUE(fs::is_empty(temporaries));
  EXPECT_FALSE(s.files.exists("endless.bin"));
}

}  // namespace
}  // namespace qm::test::web
