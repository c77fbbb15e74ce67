// The ways a server or the network fails, against the real libcurl client over plain
// HTTP and HTTPS with a certificate authority made for the test: each ends in its error,
// leaves no temporary or partial file beside the download, and never holds up a frame.

#include "desktop/media/OpenCvPictures.h"
#include "desktop/net/CurlHttpClient.h"
#include "support/FrameDriver.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A frame that waits on the network is a frame the user sees stutter. The bound is loose
// on purpose: it catches blocking, not slowness, on a loaded machine.
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer makes every copy of the body several times slower; a frame held up by a
// whole transfer still takes far longer than this.
constexpr double kLongestFrame = 0.150;
#else
constexpr double kLongestFrame = 0.050;
#endif
constexpr std::uint64_t kCap = 4 << 20;
// Real seconds after which a case counts as hung (the stall timeout is 0.4 s, and a
// transfer must bring 20000 bytes a second over each second).
constexpr double kGiveUp = 30;

enum class Server {
  Plain,       // http
  Trusted,     // https, signed by the test authority for 127.0.0.1
  WrongHost,   // https, signed by the test authority for another name
  SelfSigned,  // https, signed by nobody the client trusts
};

std::string bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string kBody = bytes(64 << 10);

struct Fault {
  const char* name;
  Server server;
  // Sets up the answer for "/x" and gives the URL to fetch (the server's URL when empty).
  std::function<std::string(LoopbackServer&, const std::filesystem::path& served)> arrange;
  // Parts the error must hold; "{dest}" stands for 127.0.0.1:PORT. None: the control
  // case, which must succeed with kBody.
  std::vector<std::string> errorHas;
};

std::string plain(LoopbackServer& s, const std::filesystem::path&) {
  s.setFile("/x", kBody);
  return {};
}

// The body cut off after 20000 bytes.
std::string truncated(LoopbackServer& s, const std::filesystem::path&) {
  s.setFile("/x", kBody);
  s.truncateAfter("/x", 20000);
  return {};
}

// The connection reset after 20000 bytes.
std::string resetMidway(LoopbackServer& s, const std::filesystem::path&) {
  s.setFile("/x", kBody);
  s.resetAfter("/x", 20000);
  return {};
}

// 2000 bytes and then nothing for a minute.
std::string stalled(LoopbackServer& s, const std::filesystem::path&) {
  s.setFile("/x", kBody);
  s.sendSlowly("/x", 2000, 60);
  return {};
}

// 16 bytes every 20 ms: never a stall, and the body would take 80 s.
std::string trickle(LoopbackServer& s, const std::filesystem::path&) {
  s.setFile("/x", kBody);
  s.sendSlowly("/x", 16, 0.02);
  return {};
}

// 64 MiB of zeros in about 64 KiB. Inflating it would take whole frames before any cap
// could count it, so an encoded body is refused as it begins.
std::string compressionBomb(LoopbackServer& s, const std::filesystem::path&) {
  s.compressionBomb("/x", std::size_t{64} << 20);
  return {};
}

const Fault kFaults[] = {
    {"plainControl", Server::Plain, plain, {}},
    {"httpsControl", Server::Trusted, plain, {}},
    {"truncatedBody", Server::Plain, truncated, {"Connection lost after 20000 of 65536 bytes"}},
    {"truncatedBodyOverHttps", Server::Trusted, truncated, {"Connection lost after 20000 of 65536 bytes"}},
    {"resetMidBody", Server::Plain, resetMidway, {"Connection lost after ", " of 65536 bytes"}},
    // The reset throws away what TLS still held unread, the headers included at times.
    {"resetMidBodyOverHttps", Server::Trusted, resetMidway, {"Connection lost after ", "reset"}},
    {"stall", Server::Plain, stalled, {"Request timed out: no data for 0.4 s"}},
    {"stallOverHttps", Server::Trusted, stalled, {"Request timed out: no data for 0.4 s"}},
    {"trickle", Server::Plain, trickle, {"Transfer too slow: ", " bytes in the last 1 s, less than 20000 bytes a second"}},
    {"trickleOverHttps", Server::Trusted, trickle, {"Transfer too slow: "}},
    {"endlessBody", Server::Plain,
     [](LoopbackServer& s, const auto&) {
       s.sendEndlessly("/x");
       return std::string();
     },
     {"Response too large: more than 4194304 bytes"}},
    {"notFound", Server::Plain,
     [](LoopbackServer&, const auto&) { return std::string(); },
     {"HTTP/1.1 404 Not Found"}},
    {"tooManyRequests", Server::Plain,
     [](LoopbackServer& s, const auto&) {
       s.setFile("/x", "slow down", "text/plain");
       s.answerStatus("/x", 429);
       return std::string();
     },
     {"HTTP/1.1 429 Too Many Requests"}},
    {"serverError", Server::Trusted,
     [](LoopbackServer& s, const auto&) {
       s.answerStatus("/x", 500);
       return std::string();
     },
     {"HTTP/1.1 500 Internal Server Error"}},
    {"redirectLoop", Server::Plain,
     [](LoopbackServer& s, const auto&) {
       s.redirect("/x", s.url("/x"));
       return std::string();
     },
     {"Too many redirects: more than 5"}},
    {"redirectToFile", Server::Plain,
     [](LoopbackServer& s, const std::filesystem::path& served) {
       std::ofstream(served / "secret.txt") << "password";
       s.redirect("/x", "file://" + (served / "secret.txt").string());
       return std::string();
     },
     {"Refused redirect to scheme \"file\""}},
    {"certificateForAnotherHost", Server::WrongHost, plain,
     {"Secure connection to {dest} failed: ", "127.0.0.1"}},
    {"selfSignedCertificate", Server::SelfSigned, plain,
     {"Secure connection to {dest} failed: ", "self-signed certificate"}},
    {"bodyOverTheCap", Server::Plain,
     [](LoopbackServer& s, const auto&) {
       s.setFile("/x", bytes(kCap + 1));
       return std::string();
     },
     {"Response too large: more than 4194304 bytes"}},
    {"compressionBomb", Server::Plain, compressionBomb, {"Refused a body sent with Content-Encoding \"gzip\""}},
    {"compressionBombOverHttps", Server::Trusted, compressionBomb,
     {"Refused a body sent with Content-Encoding \"gzip\""}},
};

enum class Into { Memory, File };

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }
void PrintTo(Into into, std::ostream* os) { *os << (into == Into::Memory ? "memory" : "file"); }

// The certificates and the server a case needs, and the client that trusts the authority.
struct FaultRig {
  explicit FaultRig(Server kind) : certificates(keys.path()) {
    std::optional<LoopbackTls> tls;
    switch (kind) {
      case Server::Plain: break;
      case Server::Trusted: tls = certificates.issue("loopback", "IP:127.0.0.1"); break;
      case Server::WrongHost: tls = certificates.issue("elsewhere", "DNS:elsewhere.test"); break;
      case Server::SelfSigned: tls = certificates.selfSigned("loopback", "IP:127.0.0.1"); break;
    }
    server.emplace(served.path(), 8, tls);
    HttpClientSettings settings;
    settings.stallTimeout = 0.4;
    settings.connectTimeout = 2;
    settings.minimumRate = 20000;
    settings.rateWindow = 1;
    settings.maxMemoryBytes = settings.maxPictureBytes = settings.maxFileBytes = kCap;
    settings.caBundle = certificates.authorityFile();
    client.emplace(pictures, settings);
    driver.world().frameStarted.addListener([this] { client->poll(); });
  }

  // Runs frames until request is done, timing each; the longest frame in seconds, or
  // nullopt when the request never ended.
  std::optional<double> finish(const HttpRequest& request) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    double longest = 0;
    while (!request.isDone()) {
      if (std::chrono::duration<double>(Clock::now() - start).count() > kGiveUp) return std::nullopt;
      const auto before = Clock::now();
      driver.runFrames(1);
      longest = std::max(longest, std::chrono::duration<double>(Clock::now() - before).count());
      // Real time for the server thread; the frames themselves never wait.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return longest;
  }

  TempFolder keys, served, out;
  TestCertificates certificates;
  std::optional<LoopbackServer> server;
  OpenCvPictures pictures;
  std::optional<CurlHttpClient> client;
  FrameDriver driver;
};

class NetworkFault : public ::testing::TestWithParam<std::tuple<Fault, Into>> {};

TEST_P(NetworkFault, endsInItsErrorLeavesNoPartialFileAndNeverHoldsUpAFrame) {
  const auto& [fault, into] = GetParam();
  FaultRig rig(fault.server);
  std::string url = fault.arrange(*rig.server, rig.served.path());
  if (url.empty()) url = rig.server->url("/x");
  const std::filesystem::path final = rig.out / "download.bin";
  if (into == Into::File) std::ofstream(final, std::ios::binary) << "old content";

  HttpRequest request = into == Into::Memory ? rig.client->get(url) : rig.client->getFile(url, final.string());
  const std::optional<double> longest = rig.finish(request);
  ASSERT_TRUE(longest) << "no outcome for " << url;
  EXPECT_LT(*longest, kLongestFrame) << "a frame took " << *longest * 1000 << " ms";

  const std::string dest = "127.0.0.1:" + std::to_string(rig.server->port());
  if (fault.errorHas.empty()) {
    EXPECT_EQ(request.error(), "");
    const std::string got = into == Into::Memory ? request.text() : readFile(final);
    EXPECT_TRUE(got == kBody) << "the body came with " << got.size() << " bytes";
  } else {
    EXPECT_TRUE(request.failed());
    for (std::string part : fault.errorHas) {
      if (const auto at = part.find("{dest}"); at != std::string::npos) part.replace(at, 6, dest);
      EXPECT_THAT(request.error(), HasSubstr(part));
    }
    if (into == Into::File) {
      EXPECT_TRUE(readFile(final) == "old content") << "the old file was replaced";
    }
  }
  if (into == Into::File) {
    EXPECT_THAT(listFiles(rig.out.path()), ElementsAre("download.bin")) << "no temporary or partial file is left";
  } else {
    EXPECT_THAT(listFiles(rig.out.path()), ::testing::IsEmpty());
  }
  EXPECT_EQ(rig.client->activeCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Network, NetworkFault,
                         ::testing::Combine(::testing::ValuesIn(kFaults), ::testing::Values(Into::Memory, Into::File)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Into::Memory ? "_intoMemory" : "_intoFile");
                         });

}  // namespace
}  // namespace qm::test
