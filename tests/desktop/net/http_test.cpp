// The libcurl client against the loopback server: real sockets, real files, the frame
// loop on a manual clock.

#include "engine/Component.h"
#include "engine/SceneObject.h"
#include "platform/Files.h"
#include "desktop/media/OpenCvPictures.h"
#include "desktop/net/CurlHttpClient.h"
#include "support/FrameDriver.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace qm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Frames advance 1/60 s on the manual clock; the pause lets the server thread answer.
// The frame bound only keeps a broken client from hanging the suite.
constexpr int kMaxFrames = 10000;
// Over kMaxFrames frames the pauses add up to 10 s. That is ample for the bodies sent over a
// second or so, and far less than the 60 s a server is told to hang, so those cases can pass only
// through the client's own timeout.
constexpr double kPause = 0.001;

// A file that cannot be opened reads as an empty string, so the tests also list the folder where
// it matters that a file exists.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces existing content. The temporary stream closes at the end of the statement, so the file
// is complete when the function returns.
void writeFile(const std::filesystem::path& path, const std::string& body) {
  std::ofstream(path, std::ios::binary) << body;
}

// A body long enough to be sent in several steps, and different at every offset, so that
// a reordered or repeated piece shows.
std::string bytes(std::size_t n) {
  std::string s(n, '\0');
  // Neighbours differ by 7 letters, and i / 251 shifts the pattern by one more letter every 251
  // bytes. Offset 251 gives (1757 + 1) % 26 = 16, a 'q', where the plain pattern would give 'p'.
  // The whole repeats only after 26 x 251 = 6526 bytes. The same n gives the same text each time,
  // so the expected body can simply be built again.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

// The real decoder, counted: the client must decode on success only.
class CountingPictures final : public Pictures {
 public:
  // Counts the attempt before decoding, so bytes that turn out to be no picture count as well.
  Result<Picture> decode(std::string_view b) const override {
    ++decodes;
    return real.decode(b);
  }
  Result<std::string> encodePng(const Picture& p) const override { return real.encodePng(p); }
  Result<std::string> encodeJpeg(const Picture& p, int q) const override { return real.encodeJpeg(p, q); }

  OpenCvPictures real;
  // Mutable because decode is const in the interface, and atomic so that the count holds whichever
  // thread decodes.
  mutable std::atomic<int> decodes = 0;
};

// Holds the sockets of an address that never answers: a listener whose one-place queue is
// taken, so that the kernel drops every further connection attempt.
class DeafPort {
 public:
  // The address is left at port 0, so the kernel picks a free one and getsockname writes it back
  // into a. The filler then connects to that address and takes the one place in the queue. Nothing
  // here accepts it, so the place stays taken.
  DeafPort() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    socklen_t size = sizeof a;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), size);
    ::listen(listener_, 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(filler_, reinterpret_cast<sockaddr*>(&a), size);
  }
  // The sockets must stay open for as long as the silence is needed: once the listener is closed,
  // an attempt on the port is refused at once instead of being left without an answer.
  ~DeafPort() {
    ::close(filler_);
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1, filler_ = -1, port_ = 0;
};

// A port nobody listens on: bound for a moment, then let go.
int closedPort() {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Binding to port 0 makes the kernel choose a free port, and getsockname reads back which one.
  // There is no listen call, so a connection to it is refused.
  socklen_t size = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  ::close(fd);
  return ntohs(a.sin_port);
}

HttpClientSettings quickSettings() {
  HttpClientSettings s;
  s.stallTimeout = 0.4;
  s.connectTimeout = 2;
  return s;
}

// A client, a server and a world whose frames poll the client. The order of the members matters
// when they are destroyed, which runs backwards: the driver, whose listener points at the client,
// goes before the client, and the client goes before the pictures and the server it uses.
struct Rig {
  explicit Rig(HttpClientSettings settings = quickSettings()) : client(pictures, settings) {
    // This is what moves requests on: without frames being run, none of them ends. Being the first
    // listener, it polls before the ones tests add later.
    driver.world().frameStarted.addListener([this] { client.poll(); });
  }
  // Runs frames until request is done; false when that took unreasonably long.
  bool finish(const HttpRequest& request) {
    return driver.runUntil([&] { return request.isDone(); }, kMaxFrames, kPause);
  }

  TempFolder served;  // the server's folder, and the files file:// URLs name
  TempFolder out;     // where downloads land, and nothing else
  LoopbackServer server{served.path()};
  CountingPictures pictures;
  CurlHttpClient client;
  FrameDriver driver;
  // Filled by the case that needs it. The rig owns it so that the port stays deaf after arrange
  // has returned, for as long as the request runs.
  std::unique_ptr<DeafPort> deaf;
};

// --- one table of outcomes, each into memory, into a new file and over an existing file

struct Case {
  // Part of the test's name and the key by which failureOf finds the expected failure, so the two
  // must be changed together.
  const char* name;
  // Prepares the server and gives the URL to fetch.
  std::function<std::string(Rig&)> arrange;
  HttpOptions options;
  // Status of the last response whose headers came, also when the body failed afterwards. 0 when
  // there was none, and for file URLs.
  long status;
  // Parts the error must contain; "{dest}" stands for the URL's host:port. None: success.
  std::vector<std::string> errorHas;
  // On success the body; after a status >= 400 the body kept in memory.
  std::string body;
  bool doneAtFirstPoll = false;  // refused before anything is sent
  // Further checks, such as request counts, run once the outcome has been checked.
  std::function<void(Rig&)> also = nullptr;
};

// This and kLong must stand above kCases, which copies them while the globals are initialised in
// order of definition.
const std::string kTable = "Marker,Content\nlion.png,lion.mp4\n";
// 64 << 10 is 65536, the total that the text of a lost connection must name.
const std::string kLong = bytes(64 << 10);

// File URLs are refused unless a request asks for them: the cases with default options expect
// exactly that.
HttpOptions allowingFiles() {
  HttpOptions o;
  o.allowFileUrl = true;
  return o;
}
HttpOptions capped(std::uint64_t maxBytes) {
  HttpOptions o;
  o.maxBytes = maxBytes;
  return o;
}

// The entries are filled by position in the order of Case's fields, so a field added in the middle
// shifts the rest. Each entry runs three times, once for each kind of destination, against a fresh
// Rig.
const Case kCases[] = {
    {"success",
     [](Rig& r) {
       r.server.setFile("/table.csv", kTable, "text/csv");
       return r.server.url("/table.csv");
     },
     {}, 200, {}, kTable},
    {"notFound",
     [](Rig& r) {
       // The page sent with an error is kept for a request into memory, but must not reach a file.
       r.server.setFile("/gone.csv", "no such table", "text/plain");
       r.server.answerStatus("/gone.csv", 404);
       return r.server.url("/gone.csv");
     },
     {}, 404, {"HTTP/1.1 404 Not Found"}, "no such table"},
    {"serverError",
     [](Rig& r) {
       // No file is set for this path, so the error comes with an empty body.
       r.server.answerStatus("/table.csv", 500);
       return r.server.url("/table.csv");
     },
     {}, 500, {"HTTP/1.1 500 Internal Server Error"}, ""},
    {"connectionResetMidBody",
     [](Rig& r) {
       // The status is 200 because the headers had arrived before the reset. The number of bytes
       // received is left out of the expected text: a reset may discard bytes still on their way,
       // so it need not be 20000.
       r.server.setFile("/video.mp4", kLong);
       r.server.resetAfter("/video.mp4", 20000);
       return r.server.url("/video.mp4");
     },
     {}, 200, {"Connection lost after ", " of 65536 bytes", "reset"}, ""},
    {"headersNeverCome",
     [](Rig& r) {
       // The server holds its answer for 60 s, so the 0.4 s timeout strikes before any status
       // line, which leaves the status at 0.
       r.server.setFile("/table.csv", kTable);
       r.server.delayHeaders("/table.csv", 60);
       return r.server.url("/table.csv");
     },
     {}, 0, {"Request timed out: no data for 0.4 s"}, ""},
    {"bodyStallsHalfway",
     [](Rig& r) {
       // Half of the 4000 bytes come, then nothing for 60 s. The status is known by then, but the
       // half body is thrown away.
       r.server.setFile("/video.mp4", bytes(4000));
       r.server.sendSlowly("/video.mp4", 2000, 60);
       return r.server.url("/video.mp4");
     },
     {}, 200, {"Request timed out: no data for 0.4 s"}, ""},
    // Takes about 1 s in all, more than the stall timeout: only a pause between bytes counts.
    {"slowBodyCompletes",
     [](Rig& r) {
       // Ten pieces of 500 bytes with 0.1 s between them, each gap well below the 0.4 s allowed.
       r.server.setFile("/video.mp4", bytes(5000));
       r.server.sendSlowly("/video.mp4", 500, 0.1);
       return r.server.url("/video.mp4");
     },
     {}, 200, {}, bytes(5000)},
    {"bodyWithoutLength",
     [](Rig& r) {
       // Without a Content-Length the client can tell the size only from where the body ends.
       r.server.setFile("/video.mp4", kLong);
       r.server.omitLength("/video.mp4");
       return r.server.url("/video.mp4");
     },
     {}, 200, {}, kLong},
    {"announcedLengthOverTheCap",
     [](Rig& r) {
       // Here the headers already announce 10000 bytes against a cap of 4096.
       r.server.setFile("/video.mp4", bytes(10000));
       return r.server.url("/video.mp4");
     },
     capped(4096), 200, {"Response too large: more than 4096 bytes"}, ""},
    {"unannouncedBodyOverTheCap",
     [](Rig& r) {
       // Nothing announces the size here, so the cap can only be noticed by counting the bytes
       // that arrive.
       r.server.setFile("/video.mp4", bytes(10000));
       r.server.omitLength("/video.mp4");
       return r.server.url("/video.mp4");
     },
     capped(4096), 200, {"Response too large: more than 4096 bytes"}, ""},
    {"bodyExactlyAtTheCap",
     [](Rig& r) {
       // The cap is inclusive: 4096 bytes pass under a cap of 4096.
       r.server.setFile("/video.mp4", bytes(4096));
       r.server.omitLength("/video.mp4");
       return r.server.url("/video.mp4");
     },
     capped(4096), 200, {}, bytes(4096)},
    {"redirectFollowed",
     [](Rig& r) {
       r.server.setFile("/new.csv", kTable);
       r.server.redirect("/old.csv", r.server.url("/new.csv"), 301);
       return r.server.url("/old.csv");
     },
     {}, 200, {}, kTable,
     false,
     [](Rig& r) {
       EXPECT_EQ(r.server.requestCount("/old.csv"), 1);
       EXPECT_EQ(r.server.requestCount("/new.csv"), 1);
     }},
    {"redirectLoop",
     [](Rig& r) {
       r.server.redirect("/loop", r.server.url("/loop"));
       return r.server.url("/loop");
     },
     {}, 302, {"Too many redirects: more than 5"}, "",
     false,
     // The first request and five redirects followed; the sixth is not.
     [](Rig& r) { EXPECT_EQ(r.server.requestCount("/loop"), 6); }},
    // Even a request that may read files must not be led to one by the server.
    {"redirectToFileRefused",
     [](Rig& r) {
       // The file exists and the options allow file URLs, so only the rule about redirects can
       // stop it. The status stays that of the redirect, 302.
       writeFile(r.served / "secret.txt", "password");
       r.server.redirect("/escape", "file://" + (r.served / "secret.txt").string());
       return r.server.url("/escape");
     },
     allowingFiles(), 302, {"Refused redirect to scheme \"file\""}, ""},
    {"fileUrlAllowed",
     [](Rig& r) {
       // A file has no HTTP status, so even success leaves it at 0.
       writeFile(r.served / "cached.csv", kTable);
       return "file://" + (r.served / "cached.csv").string();
     },
     allowingFiles(), 0, {}, kTable},
    {"fileUrlMissing",
     [](Rig& r) { return "file://" + (r.served / "missing.csv").string(); },
     allowingFiles(), 0, {"Cannot read file ", "missing.csv"}, ""},
    {"fileUrlRefused",
     [](Rig& r) {
       // The file is there and readable, which shows that the missing permission is what ends the
       // request.
       writeFile(r.served / "cached.csv", kTable);
       return "file://" + (r.served / "cached.csv").string();
     },
     {}, 0, {"Refused URL scheme \"file\""}, "", true},
    {"ftpRefused",
     [](Rig& r) {
       // The URL names the port of a live server, so a failure to connect cannot pass for the
       // refusal.
       r.server.setFile("/table.csv", kTable);
       return "ftp://127.0.0.1:" + std::to_string(r.server.port()) + "/table.csv";
     },
     allowingFiles(), 0, {"Refused URL scheme \"ftp\""}, "", true},
    // A careless cell: asked as it is, it would fail as a lost connection, and a browser
    // would quietly fetch something else.
    {"urlWithASpaceRefused",
     [](Rig& r) {
       // The server does have a file under that name, so the count of 0 requests shows that the
       // URL was stopped before it was sent.
       r.server.setFile("/a b.csv", kTable);
       return r.server.url("/a b.csv");
     },
     {}, 0, {"Refused malformed URL \"", "a b.csv\": it holds a space"}, "", true,
     [](Rig& r) { EXPECT_EQ(r.server.requestCount("/a b.csv"), 0); }},
    {"urlWithALineBreakRefused",
     [](Rig& r) { return r.server.url("/a\nb.csv"); },
     {}, 0, {"a\\nb.csv\": it holds a line break"}, "", true},
    {"urlWithAnUnclosedIpv6BracketRefused",
     [](Rig& r) { return "http://[::1:" + std::to_string(r.server.port()) + "/table.csv"; },
     {}, 0, {"the host's '[' has no ']'"}, "", true},
    {"urlWithAPortThatIsNoNumberRefused",
     [](Rig&) { return std::string("http://127.0.0.1:80a/table.csv"); },
     {}, 0, {"the port is not a number from 1 to 65535"}, "", true},
    {"connectionRefused",
     [](Rig&) { return "http://127.0.0.1:" + std::to_string(closedPort()) + "/table.csv"; },
     {}, 0, {"Cannot connect to destination host {dest}"}, ""},
    {"connectTimeout",
     [](Rig& r) {
       r.deaf = std::make_unique<DeafPort>();
       return "http://127.0.0.1:" + std::to_string(r.deaf->port()) + "/table.csv";
     },
     [] {
       // Builds the options in place. This limit of 0.3 s must win over the client's 2 s, and the
       // error quotes it.
       HttpOptions o;
       o.connectTimeout = 0.3;
       return o;
     }(),
     0, {"Cannot connect to destination host {dest}: no answer within 0.3 s"}, ""},
};

// GoogleTest finds this by the type of its argument and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// What stopped each case that fails: a body the server sent whole but that cannot be used
// must not pass for a lost connection.
HttpFailure failureOf(std::string_view name) {
  static const std::map<std::string_view, HttpFailure> kKinds = {
      {"notFound", HttpFailure::Status},
      {"serverError", HttpFailure::Status},
      {"connectionResetMidBody", HttpFailure::Connection},
      {"headersNeverCome", HttpFailure::Connection},
      {"bodyStallsHalfway", HttpFailure::Connection},
      {"announcedLengthOverTheCap", HttpFailure::TooLarge},
      {"unannouncedBodyOverTheCap", HttpFailure::TooLarge},
      {"redirectLoop", HttpFailure::Connection},
      {"redirectToFileRefused", HttpFailure::Refused},
      {"fileUrlMissing", HttpFailure::File},
      {"fileUrlRefused", HttpFailure::Refused},
      {"ftpRefused", HttpFailure::Refused},
      {"urlWithASpaceRefused", HttpFailure::Refused},
      {"urlWithALineBreakRefused", HttpFailure::Refused},
      {"urlWithAnUnclosedIpv6BracketRefused", HttpFailure::Refused},
      {"urlWithAPortThatIsNoNumberRefused", HttpFailure::Refused},
      {"connectionRefused", HttpFailure::Connection},
      {"connectTimeout", HttpFailure::Connection},
  };
  // A name that is not in the table counts as a success. A new case that fails must therefore be
  // entered above, or the test will expect HttpFailure::None for it.
  const auto it = kKinds.find(name);
  return it == kKinds.end() ? HttpFailure::None : it->second;
}

// Where the body goes. The third kind checks that a failed download leaves the old file as it was.
enum class Into { Memory, NewFile, ExistingFile };

void PrintTo(Into into, std::ostream* os) {
  *os << (into == Into::Memory ? "into memory" : into == Into::NewFile ? "into a new file" : "over an existing file");
}

class HttpOutcome : public ::testing::TestWithParam<std::tuple<Case, Into>> {};

std::string withDestination(std::string part, const std::string& url) {
  const auto at = part.find("{dest}");
  if (at == std::string::npos) return part;
  const auto host = url.find("//") + 2;
  return part.replace(at, 6, url.substr(host, url.find('/', host) - host));
}

// Runs one case into one destination: arrange the server, ask, run frames until done, then compare
// status, failure, error text, body and the files left behind.
TEST_P(HttpOutcome, endsWithTheRightStatusErrorAndBody) {
  const auto& [c, into] = GetParam();
  Rig rig;
  const std::string url = c.arrange(rig);
  const std::filesystem::path final = rig.out / "download.bin";
  if (into == Into::ExistingFile) writeFile(final, "old content");

  HttpRequest request = into == Into::Memory ? rig.client.get(url, c.options)
                                             : rig.client.getFile(url, final.string(), c.options);
  // Even a URL that is refused without any traffic must not be done yet: outcomes are delivered by
  // a poll, so the caller sees the same order of events for each request.
  EXPECT_FALSE(request.isDone());
  if (c.doneAtFirstPoll) {
    // A single frame means a single poll, which is enough for a refusal that needs no network.
    rig.driver.runFrames(1);
    EXPECT_TRUE(request.isDone());
  }
  ASSERT_TRUE(rig.finish(request)) << "no outcome for " << url;

  EXPECT_EQ(request.status(), c.status);
  // Progress ends at 1 after a failure as well, so it tells that a request is over, not that it
  // succeeded.
  EXPECT_EQ(request.progress(), 1.0f);
  EXPECT_EQ(request.failure(), failureOf(c.name));
  if (c.errorHas.empty()) {
    EXPECT_EQ(request.error(), "");
  } else {
    EXPECT_TRUE(request.failed());
    // Only parts of the text are compared, because ports, paths and byte counts vary.
    for (const std::string& part : c.errorHas) EXPECT_THAT(request.error(), HasSubstr(withDestination(part, url)));
  }

  // The download folder holds nothing but downloads, so any extra name in it is a leftover.
  const std::vector<std::string> files = listFiles(rig.out.path());
  if (into == Into::Memory) {
    EXPECT_EQ(request.text(), c.body);
    EXPECT_THAT(files, IsEmpty());
  } else {
    EXPECT_EQ(request.text(), "") << "a file download keeps no body in memory";
    if (c.errorHas.empty()) {
      EXPECT_THAT(files, ElementsAre("download.bin"));
      EXPECT_EQ(readFile(final), c.body);
    } else if (into == Into::ExistingFile) {
      EXPECT_THAT(files, ElementsAre("download.bin")) << "no temporary file is left";
      // The new content may replace the old only once it is complete; a failed download must not
      // touch the file.
      EXPECT_EQ(readFile(final), "old content");
    } else {
      EXPECT_THAT(files, IsEmpty());
    }
  }
  if (c.also) c.also(rig);
  // The request object still exists here, so holding on to a finished request must not keep a
  // transfer active.
  EXPECT_EQ(rig.client.activeCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Http, HttpOutcome,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Into::Memory, Into::NewFile, Into::ExistingFile)),
                         [](const auto& info) {
                           // Without the suffix the three runs of a case would share one name,
                           // which GoogleTest rejects. The names come out like
                           // success_intoNewFile.
                           const Into into = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) +
                                  (into == Into::Memory ? "_intoMemory"
                                   : into == Into::NewFile ? "_intoNewFile"
                                                           : "_overExistingFile");
                         });

// --- pictures

struct PictureCase {
  const char* name;
  std::function<std::string(Rig&)> arrange;
  std::string errorHas;  // empty: a 3 x 2 picture comes
  // Expected number of decode calls: 1 also for a body that fails to decode, 0 when the status was
  // an error.
  int decodes;
  // The body is kept only after an error status. After a 200 the text stays empty, whether or not
  // the bytes were a picture.
  std::string keptBody;
  HttpFailure failure;
};

Picture threeByTwo() {
  Picture p;
  p.width = 3;
  p.height = 2;
  p.channels = 4;
  // 3 x 2 pixels of 4 channels make 24 bytes.
  p.pixels.assign(3 * 2 * 4, 200);
  return p;
}

const PictureCase kPictureCases[] = {
    {"decodesThePicture",
     [](Rig& r) {
       // Encoding goes through the same counting object but leaves its count alone, so the one
       // decode expected is the client's.
       r.server.setFile("/lion.png", *r.pictures.encodePng(threeByTwo()), "image/png");
       return r.server.url("/lion.png");
     },
     "", 1, "", HttpFailure::None},
    {"reportsBytesThatAreNoPicture",
     [](Rig& r) {
       // Status and content type both promise a picture, so only decoding can find out that this
       // is none.
       r.server.setFile("/lion.png", "<html>moved</html>", "image/png");
       return r.server.url("/lion.png");
     },
     "Cannot decode picture from http://127.0.0.1:", 1, "", HttpFailure::NotAPicture},
    {"doesNotDecodeAnErrorPage",
     [](Rig& r) {
       r.server.setFile("/lion.png", "<html>gone</html>", "text/html");
       // Unlike the case above, the status already says that the body is no picture, so it must
       // not be decoded but kept as text.
       r.server.answerStatus("/lion.png", 410);
       return r.server.url("/lion.png");
     },
     "HTTP/1.1 410 Gone", 0, "<html>gone</html>", HttpFailure::Status},
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class HttpPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(HttpPicture, isDecodedOnlyFromASuccessfulBody) {
  const PictureCase& c = GetParam();
  Rig rig;
  HttpRequest request = rig.client.getPicture(c.arrange(rig));
  ASSERT_TRUE(rig.finish(request));
  // Guards against decoding error pages, and against decoding the same body twice.
  EXPECT_EQ(rig.pictures.decodes, c.decodes);
  EXPECT_EQ(request.text(), c.keptBody);
  EXPECT_EQ(request.failure(), c.failure);
  if (c.errorHas.empty()) {
    EXPECT_EQ(request.error(), "");
    ASSERT_TRUE(request.picture());
    EXPECT_EQ(request.picture()->width, 3);
    EXPECT_EQ(request.picture()->height, 2);
  } else {
    EXPECT_THAT(request.error(), HasSubstr(c.errorHas));
    EXPECT_FALSE(request.picture());
  }
}

INSTANTIATE_TEST_SUITE_P(Http, HttpPicture, ::testing::ValuesIn(kPictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- progress

struct ProgressCase {
  const char* name;
  bool announced;  // the server sends a Content-Length
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class HttpProgress : public ::testing::TestWithParam<ProgressCase> {};

// Samples the progress at each check of the frame loop while 4000 bytes come in four pieces. With
// the length known, the pieces give values between 0 and 1; without it, the value stays 0 until it
// jumps to 1.
TEST_P(HttpProgress, followsTheAnnouncedLengthAndIsOneWhenDone) {
  Rig rig;
  rig.server.setFile("/video.mp4", bytes(4000));
  rig.server.sendSlowly("/video.mp4", 1000, 0.1);
  if (!GetParam().announced) rig.server.omitLength("/video.mp4");
  HttpRequest request = rig.client.get(rig.server.url("/video.mp4"));
  std::vector<float> seen;
  ASSERT_TRUE(rig.driver.runUntil(
      [&] {
        // Left out once done, so the final 1 does not end up in the list and seen.back() is the
        // last value before the end.
        if (!request.isDone()) seen.push_back(request.progress());
        return request.isDone();
      },
      kMaxFrames, kPause));
  EXPECT_EQ(request.progress(), 1.0f);
  ASSERT_THAT(seen, Not(IsEmpty()));
  EXPECT_EQ(seen.front(), 0.0f);
  // Progress may stand still but not go backwards.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  const bool between = std::any_of(seen.begin(), seen.end(), [](float p) { return p > 0 && p < 1; });
  EXPECT_EQ(between, GetParam().announced);
  if (!GetParam().announced) {
    EXPECT_EQ(seen.back(), 0.0f) << "no length, no progress until done";
  }
}

INSTANTIATE_TEST_SUITE_P(Http, HttpProgress,
                         ::testing::Values(ProgressCase{"withLength", true}, ProgressCase{"withoutLength", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- requests inside routines

class Fetcher : public Component {
 public:
  // What the routine has got to so far, in order, so that a test can see which steps ran.
  std::vector<std::string> journal;
  std::uint64_t resumedInFrame = 0;
};

TEST(HttpRoutine, aRoutineAwaitingARequestResumesInTheFrameItIsDone) {
  Rig rig;
  rig.server.setFile("/table.csv", "lion.png\n", "text/csv");
  rig.server.setFile("/lion.png", "PNG", "image/png");
  rig.server.delayHeaders("/lion.png", 0.05);
  Fetcher& f = rig.driver.world().createObject("fetcher").addComponent<Fetcher>();
  // The frame in which the second request is seen done, right after the client's poll.
  const HttpRequest* watched = nullptr;
  // 0 stands for not seen yet, so only the first frame that finds the request done is recorded.
  std::uint64_t doneInFrame = 0;
  // Added after the rig's own listener, so in each frame it looks just after the client has been
  // polled.
  rig.driver.world().frameStarted.addListener([&] {
    if (watched && watched->isDone() && doneInFrame == 0) doneInFrame = rig.driver.world().time().frameCount;
  });

  // The lambda is kept in a named variable because the coroutine reaches its captures through the
  // lambda object, which must outlive the routine.
  auto fetch = [&]() -> Routine {
    HttpRequest table = rig.client.get(rig.server.url("/table.csv"));
    co_await table;
    f.journal.push_back("table: " + table.text());
    // The first 8 characters are lion.png without the line break, which the client would refuse in
    // a URL.
    HttpRequest marker = rig.client.get(rig.server.url("/" + table.text().substr(0, 8)));
    // Points at a local of the coroutine. It is cleared before the routine ends, because the
    // listener would otherwise read a request that is gone.
    watched = &marker;
    co_await marker;
    f.resumedInFrame = rig.driver.world().time().frameCount;
    f.journal.push_back("marker: " + marker.text());
    watched = nullptr;
  };
  RoutineHandle h = f.startRoutine(fetch());
  ASSERT_TRUE(rig.driver.runUntil([&] { return !h.running(); }, kMaxFrames, kPause));
  EXPECT_THAT(f.journal, ElementsAre("table: lion.png\n", "marker: PNG"));
  // Makes sure that a frame was recorded at all; otherwise two zeros could be equal in the next
  // check.
  EXPECT_GT(doneInFrame, 0u);
  EXPECT_EQ(f.resumedInFrame, doneInFrame);
}

TEST(HttpRoutine, stoppingTheRoutineCancelsItsDownloadAndLeavesTheOldFile) {
  Rig rig;
  rig.server.setFile("/lion.mp4", kLong);
  // 65536 bytes in pieces of 1000 every 0.02 s take about 1.3 s, long enough to stop the download
  // while it runs.
  rig.server.sendSlowly("/lion.mp4", 1000, 0.02);
  const std::filesystem::path final = rig.out / "lion.mp4";
  writeFile(final, "old video");
  Fetcher& f = rig.driver.world().createObject("fetcher").addComponent<Fetcher>();
  auto fetch = [&]() -> Routine {
    HttpRequest video = rig.client.getFile(rig.server.url("/lion.mp4"), final.string());
    co_await video;
    f.journal.push_back("never");
  };
  f.startRoutine(fetch());

  // Bytes are arriving: they go to a temporary file in the folder of temporaries beside
  // the final name.
  ASSERT_TRUE(rig.driver.runUntil(
      [&] {
        auto files = listFiles(rig.out.path());
        // Two files are the old video and the temporary one, which is listed first. Its size must
        // be above 0, so that the stop comes after bytes were written and not merely after the
        // file was made.
        return files.size() == 2 && std::filesystem::file_size(rig.out / files[0]) > 0;
      },
      kMaxFrames, kPause));
  EXPECT_THAT(listFiles(rig.out.path()), ElementsAre(StartsWith(std::string(kTemporariesFolder) + "/"), "lion.mp4"));
  EXPECT_EQ(readFile(final), "old video");
  EXPECT_EQ(rig.client.activeCount(), 1u);

  // Ending the routine destroys its locals and with them the only handle on the request, which is
  // what cancels the download.
  f.stopAllRoutines();
  // One poll is enough for the client to let go of the transfer and remove its temporary file.
  rig.driver.runFrames(1);
  EXPECT_EQ(rig.client.activeCount(), 0u);
  EXPECT_THAT(listFiles(rig.out.path()), ElementsAre("lion.mp4"));
  EXPECT_EQ(readFile(final), "old video");
  EXPECT_THAT(f.journal, IsEmpty());
}

// When the client goes, whatever it had made for a download goes with it: the temporary
// file is made by the worker thread, then written to by polls.
struct TeardownCase {
  // How far the download must have come before the client is destroyed: merely asked for, the
  // temporary file made, or bytes written to it.
  enum class Until { Asked, FileMade, BytesCame };
  const char* name;
  int polls;    // first
  Until until;  // then, waiting (and polling only for BytesCame)
};

void PrintTo(const TeardownCase& c, std::ostream* os) { *os << c.name; }

class HttpTeardown : public ::testing::TestWithParam<TeardownCase> {};

TEST_P(HttpTeardown, destroyingTheClientMidDownloadLeavesNoFile) {
  using Until = TeardownCase::Until;
  const TeardownCase& c = GetParam();
  // Folder and server stand outside the inner block, so they outlive the client and the folder can
  // be looked at afterwards.
  TempFolder out;
  LoopbackServer server;
  server.setFile("/lion.mp4", kLong);
  server.sendSlowly("/lion.mp4", 1000, 0.02);
  CountingPictures pictures;
  // Watches the folder from outside, since the client does not tell when its worker has made the
  // file.
  auto reached = [&] {
    const auto files = listFiles(out.path());
    switch (c.until) {
      case Until::Asked: return true;
      case Until::FileMade: return files.size() == 1;
      case Until::BytesCame: return files.size() == 1 && std::filesystem::file_size(out / files[0]) > 0;
    }
    // Not reached for the three values above; it gives the lambda a result on the path after the
    // switch.
    return false;
  };
  {
    CurlHttpClient client(pictures, quickSettings());
    HttpRequest video = client.getFile(server.url("/lion.mp4"), (out / "lion.mp4").string());
    for (int i = 0; i < c.polls; ++i) client.poll();
    for (int i = 0; i < kMaxFrames && !reached(); ++i) {
      // While waiting for FileMade there must be no poll: it could take over the file and move the
      // request past the very state to be tested.
      if (c.until == Until::BytesCame) client.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // At the end of this block the request goes first and then the client, with no poll after
    // them, so the clean-up has to happen in their destruction.
    ASSERT_TRUE(reached());
  }
  EXPECT_THAT(listFiles(out.path()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Http, HttpTeardown,
                         ::testing::Values(TeardownCase{"beforeAnyPoll", 0, TeardownCase::Until::Asked},
                                           TeardownCase{"beforeTheMadeFileIsTaken", 1, TeardownCase::Until::FileMade},
                                           TeardownCase{"whileBytesArrive", 0, TeardownCase::Until::BytesCame}),
                         [](const auto& info) { return std::string(info.param.name); });

// The minimum rate counts the body from the answer on: a server that takes longer than the
// rate window to answer, within the stall timeout, and then sends at speed is no slow one.
TEST(HttpClientLife, theRateIsCountedFromTheAnswerOn) {
  // The late answer takes 0.8 s, longer than the rate window of 0.3 s but within the stall timeout
  // of 3 s, so it must succeed. The trickle sends 20 bytes every 0.1 s, about 200 a second against
  // the 1000 required. Its pauses are far too short to count as a stall, so only the rate can end
  // it.
  HttpClientSettings settings = quickSettings();
  settings.stallTimeout = 3;
  settings.minimumRate = 1000;
  settings.rateWindow = 0.3;
  Rig rig(settings);
  rig.server.setFile("/late.csv", kTable);
  rig.server.delayHeaders("/late.csv", 0.8);
  rig.server.setFile("/trickle.csv", bytes(4000));
  rig.server.sendSlowly("/trickle.csv", 20, 0.1);
  HttpRequest late = rig.client.get(rig.server.url("/late.csv"));
  HttpRequest trickle = rig.client.get(rig.server.url("/trickle.csv"));
  ASSERT_TRUE(rig.finish(late));
  ASSERT_TRUE(rig.finish(trickle));
  EXPECT_EQ(late.error(), "");
  EXPECT_EQ(late.status(), 200);
  EXPECT_EQ(late.text(), kTable);
  EXPECT_EQ(trickle.failure(), HttpFailure::TooSlow) << trickle.error();
}

// With no budget a poll gives each transfer one read buffer: the body is then handed over
// across many polls, paused and resumed every time, and must arrive whole and in order.
TEST(HttpClientLife, aBodyHeldBackByTheFrameBudgetArrivesWhole) {
  // The same 1 MiB goes three ways at once: from the server into memory, from the server into a
  // file, and from a file URL into memory. Each must cope with being held back.
  HttpClientSettings settings = quickSettings();
  settings.pollBudget = 0;
  Rig rig(settings);
  const std::string body = bytes(1 << 20);
  rig.server.setFile("/video.mp4", body);
  HttpRequest intoMemory = rig.client.get(rig.server.url("/video.mp4"));
  HttpRequest intoFile = rig.client.getFile(rig.server.url("/video.mp4"), (rig.out / "video.mp4").string());
  writeFile(rig.served / "cached.mp4", body);
  HttpRequest fromFile = rig.client.get("file://" + (rig.served / "cached.mp4").string(), allowingFiles());
  ASSERT_TRUE(rig.driver.runUntil([&] { return intoMemory.isDone() && intoFile.isDone() && fromFile.isDone(); },
                                  kMaxFrames, kPause));
  // Shows that the body really was spread over many polls. If it had come in a few, the
  // comparisons below would prove nothing about pausing and resuming.
  EXPECT_GT(rig.driver.world().time().frameCount, 20u) << "the budget did not hold the body back";
  EXPECT_EQ(intoMemory.error(), "");
  // Compared inside EXPECT_TRUE, so that a mismatch does not print two bodies of a megabyte each.
  EXPECT_TRUE(intoMemory.text() == body);
  EXPECT_EQ(intoFile.error(), "");
  EXPECT_TRUE(readFile(rig.out / "video.mp4") == body);
  EXPECT_EQ(fromFile.error(), "");
  EXPECT_TRUE(fromFile.text() == body);
}

TEST(HttpClientLife, aRequestDroppedWhileItWaitsItsTurnIsNeverSent) {
  HttpClientSettings settings = quickSettings();
  // With a single place, the first request holds it for its 0.1 s delay while the other two wait
  // in line.
  settings.maxTransfers = 1;
  Rig rig(settings);
  rig.server.setFile("/first.csv", kTable);
  rig.server.delayHeaders("/first.csv", 0.1);
  rig.server.setFile("/second.csv", kTable);
  rig.server.setFile("/third.csv", kTable);
  HttpRequest first = rig.client.get(rig.server.url("/first.csv"));
  HttpRequest second = rig.client.getFile(rig.server.url("/second.csv"), (rig.out / "second.csv").string());
  HttpRequest third = rig.client.get(rig.server.url("/third.csv"));
  rig.driver.runFrames(2);
  // Requests waiting for their turn count as active too.
  EXPECT_EQ(rig.client.activeCount(), 3u);
  second.cancel();
  // Waiting for the third shows that the cancelled one does not block the line behind it.
  ASSERT_TRUE(rig.driver.runUntil([&] { return third.isDone(); }, kMaxFrames, kPause));
  EXPECT_EQ(first.text(), kTable);
  EXPECT_EQ(third.text(), kTable);
  EXPECT_EQ(rig.server.requestCount("/second.csv"), 0);
  // The dropped request was to go into a file, and not even a temporary one may be left of it.
  EXPECT_THAT(listFiles(rig.out.path()), IsEmpty());
  EXPECT_EQ(rig.client.activeCount(), 0u);
}

TEST(HttpClientLife, aFileIntoAMissingFolderFailsWithoutAsking) {
  Rig rig;
  rig.server.setFile("/lion.png", "PNG");
  const std::string path = (rig.out / "no-such-folder" / "lion.png").string();
  HttpRequest request = rig.client.getFile(rig.server.url("/lion.png"), path);
  ASSERT_TRUE(rig.finish(request));
  EXPECT_THAT(request.error(), HasSubstr("Cannot write file " + path));
  // The destination is tried before the server is asked, so a download that could not be stored
  // costs no traffic.
  EXPECT_EQ(rig.server.requestCount("/lion.png"), 0);
}

TEST(HttpClientLife, aFileWhoseNameIsAsLongAsTheFileSystemAllowsIsDownloaded) {
  Rig rig;
  rig.server.setFile("/clip.mp4", kTable);
  // 251 + 4 = 255 bytes, the usual limit for one file name. A temporary name made by adding to the
  // final one would be too long and fail here.
  const std::string name = std::string(251, 'n') + ".mp4";
  HttpRequest request = rig.client.getFile(rig.server.url("/clip.mp4"), (rig.out / name).string());
  ASSERT_TRUE(rig.finish(request));
  EXPECT_EQ(request.error(), "");
  EXPECT_EQ(readFile(rig.out / name), kTable);
  EXPECT_THAT(listFiles(rig.out.path()), ElementsAre(name));
}

}  // namespace
}  // namespace qm::test
