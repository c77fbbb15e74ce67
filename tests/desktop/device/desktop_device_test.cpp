/*
 * Checks how the desktop device judges the network, opens URLs and quits, using files and scripts
 * made in a temporary folder. The route cases write routing tables and interface entries in the
 * kernel's text formats, point DesktopDevice::Paths at them and ask isOnline(). The URL cases name
 * a shell script as the launcher, which records the arguments it was given. That script runs as a
 * process of its own, so a test that depends on what it did calls waitForLaunchers() before
 * looking at the record or the log.
 */
#include "desktop/device/DesktopDevice.h"

#include "platform/Log.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The stream closes at the end of the statement. For a launcher script this matters: Linux refuses
// to execute a file that is still open for writing.
void writeFile(const fs::path& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// An empty optional means the file could not be opened, while an empty file gives an empty string.
// Tests use this to tell a script that never ran from one that wrote nothing.
std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- connectivity ----

const std::string kIpv4Header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// A line of /proc/net/route; addresses as the kernel writes them on this (little-endian)
// machine: 192.168.2.1 is 0102A8C0.
std::string v4(const char* iface, const char* destination, const char* gateway, const char* flags, const char* mask) {
  // Columns follow the header above, with the mask after the metric. The counters and the last
  // three columns are constant because no case varies them.
  return std::string(iface) + "\t" + destination + "\t" + gateway + "\t" + flags + "\t0\t0\t100\t" + mask + "\t0\t0\t0\n";
}

// A line of /proc/net/ipv6_route.
std::string v6(const char* destination, const char* prefix, const char* nextHop, const char* flags, const char* iface) {
  // The prefix length is hexadecimal like the rest of the line: "80" is 128 bits, a single
  // address, and "40" is 64. The zeros after it are the source address and its prefix.
  return std::string(destination) + " " + prefix + " 00000000000000000000000000000000 00 " + nextHop +
         " 00000100 00000001 00000000 " + flags + " " + iface + "\n";
}

// An all-zero next hop means the destination is reached directly, without a gateway.
constexpr const char* kNoHop = "00000000000000000000000000000000";
// What a machine has in its IPv6 table with no network at all. The default route in it must not be
// taken for a way out.
const std::string kLoopbackOnly6 =
    v6("00000000000000000000000000000001", "80", kNoHop, "80200001", "lo") +
    v6("00000000000000000000000000000000", "00", kNoHop, "00200200", "lo");  // unreachable default

// Both values are the text found under /sys/class/net. When operstate is null, flags is not read
// either and may be null too.
struct Interface {
  const char* name;
  const char* operstate;  // nullptr: no sysfs entry at all
  const char* flags;
};

// Bit 0x1 is up and 0x8 is loopback. Loopback reports "unknown" as its state, just as working
// tunnels do, so the state alone cannot rule it out.
constexpr Interface kLo{"lo", "unknown", "0x9"};
// Up is the lowest bit here as well, so the 0x1002 in the interfaceDown case is this interface
// with that bit cleared.
constexpr Interface kEth0Up{"eth0", "up", "0x1003"};

// A complete network situation with its expected answer. The interfaces listed get their sysfs
// entries from the test, and a route may name one that is not listed.
struct RouteCase {
  const char* name;
  std::string ipv4;  // after the header
  std::string ipv6;
  std::vector<Interface> interfaces;
  bool online;
};

class DesktopDeviceRoutes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(DesktopDeviceRoutes, followsTheRoutesAndTheStateOfTheirInterfaces) {
  TempFolder t;
  fs::create_directory(t / "net");
  for (const Interface& i : GetParam().interfaces) {
    // Leaves the interface without a folder. It also keeps the null pointers away from the
    // std::string constructors below, which must not be given null.
    if (!i.operstate) continue;
    fs::create_directory(t / "net" / i.name);
    writeFile(t / "net" / i.name / "operstate", std::string(i.operstate) + "\n");
    writeFile(t / "net" / i.name / "flags", std::string(i.flags) + "\n");
  }
  // The IPv4 table begins with a header line and the IPv6 table has none, as in /proc.
  writeFile(t / "route", kIpv4Header + GetParam().ipv4);
  writeFile(t / "ipv6_route", GetParam().ipv6);
  DebugLog log;
  DesktopDevice::Paths paths;
  paths.ipv4Routes = (t / "route").string();
  paths.ipv6Routes = (t / "ipv6_route").string();
  paths.interfaces = (t / "net").string();
  EXPECT_EQ(DesktopDevice(log, paths).isOnline(), GetParam().online);
}

// Destination and mask of zero match every address, which makes this the default route. Its flags
// 0003 say up and through a gateway.
const std::string kDefault4 = v4("eth0", "00000000", "0102A8C0", "0003", "00000000");

INSTANTIATE_TEST_SUITE_P(
    Tables, DesktopDeviceRoutes,
    ::testing::Values(
        RouteCase{"onlyLoopback", "", kLoopbackOnly6, {kLo}, false},
        RouteCase{"defaultRouteOnEth0", kDefault4, kLoopbackOnly6, {kLo, kEth0Up}, true},
        RouteCase{"interfaceDown", kDefault4, "", {{"eth0", "down", "0x1002"}}, false},
        // Up, but no cable (or no access point): the route stays in the table.
        RouteCase{"noCarrier", kDefault4, "", {{"eth0", "down", "0x1003"}}, false},
        RouteCase{"lowerLayerDown", v4("vlan7", "00000000", "0102A8C0", "0003", "00000000"), "",
                  {{"vlan7", "lowerlayerdown", "0x1003"}}, false},
        RouteCase{"waitingForAuthentication", kDefault4, "", {{"eth0", "dormant", "0x1003"}}, false},
        RouteCase{"routeNotUp", v4("eth0", "00000000", "0102A8C0", "0002", "00000000"), "", {kEth0Up}, false},
        RouteCase{"rejectRoute", v4("eth0", "00000000", "00000000", "0201", "00000000"), "", {kEth0Up}, false},
        RouteCase{"localNetworkOnly", v4("eth0", "0002A8C0", "00000000", "0001", "00FFFFFF"), "", {kEth0Up}, true},
        // What an interface has with no network configured.
        RouteCase{"linkLocalOnly", v4("eth0", "0000FEA9", "00000000", "0001", "0000FFFF"),
                  v6("fe800000000000000000000000000000", "40", kNoHop, "00000001", "eth0") +
                      v6("ff000000000000000000000000000000", "08", kNoHop, "00000001", "eth0") +
                      v6("fe8000000000000000fc00fffe000001", "80", kNoHop, "80200001", "eth0"),
                  {kEth0Up},
                  false},
        RouteCase{"multicastOnly", v4("eth0", "000000E0", "00000000", "0001", "000000F0"), "", {kEth0Up}, false},
        RouteCase{"ipv6DefaultRoute", "",
                  v6("00000000000000000000000000000000", "00", "fd000000000000000000000000000001", "00000003", "wlan0"),
                  {{"wlan0", "up", "0x1003"}},
                  true},
        RouteCase{"ipv6OwnAddressOnly", "",
                  v6("fd000000000000000000000000000002", "80", kNoHop, "80200001", "eth0"), {kEth0Up}, false},
        // Tunnels report "unknown" while they work.
        RouteCase{"vpnTunnel", v4("tun0", "00000000", "00000000", "0001", "00000000"), "",
                  {{"tun0", "unknown", "0x10d1"}}, true},
        RouteCase{"loopbackFlaggedInterface", v4("lo1", "00000000", "00000000", "0001", "00000000"), "",
                  {{"lo1", "unknown", "0x9"}}, false},
        // With nothing known about the interface the route decides: the kernel removes the
        // routes of an interface taken down.
        RouteCase{"interfaceNotInSysfs", kDefault4, "", {{"eth0", nullptr, nullptr}}, true},
        RouteCase{"interfaceNameLeavingTheFolder", v4("..", "00000000", "0102A8C0", "0003", "00000000"), "", {}, false},
        RouteCase{"garbageLines", "eth0 not a route\n\n\tgarbage\n", "short line\n", {kEth0Up}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Tables that cannot be read count as having no routes, so the answer is offline and not an error.
TEST(DesktopDevice, withoutRouteTablesItIsOffline) {
  TempFolder t;
  DebugLog log;
  DesktopDevice::Paths paths;
  paths.ipv4Routes = (t / "none").string();
  paths.ipv6Routes = (t / "none6").string();
  EXPECT_FALSE(DesktopDevice(log, paths).isOnline());
}

// ---- opening URLs ----

// A launcher that appends its argument count and each argument, bracketed, to a file.
struct RecordingLauncher {
  // Declaration order matters: record and program are built from folder, and capture from log.
  TempFolder folder;
  fs::path record = folder / "record";
  fs::path program = folder / "recording-launcher";
  DebugLog log;
  LogCapture capture{log};

  // For one URL the script writes "1" and then the URL in brackets, so an argument split in two
  // would change both the count and the lines. The body is appended as further shell commands, for
  // example to end with a failing status.
  explicit RecordingLauncher(const std::string& body = {}) {
    writeFile(program, "#!/bin/sh\n{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } >> '" +
                           record.string() + "'\n" + body);
    // Without the execute permission the script could not be started at all.
    fs::permissions(program, fs::perms(0755));
  }

  DesktopDevice::Paths paths() const {
    DesktopDevice::Paths p;
    p.launcher = program.string();
    return p;
  }
};

struct RefusedUrlCase {
  const char* name;
  std::string url;
  std::string line;
};

class DesktopDeviceRefusedUrl : public ::testing::TestWithParam<RefusedUrlCase> {};

// A refusal shows in three ways: openUrl() returns false, the log gets exactly one line, and the
// script leaves no record.
TEST_P(DesktopDeviceRefusedUrl, isNeverHandedToTheLauncher) {
  RecordingLauncher launcher;
  DesktopDevice device(launcher.log, launcher.paths());
  EXPECT_FALSE(device.openUrl(GetParam().url));
  // Had a launcher been started by mistake, this gives it time to write its record before the
  // check that none exists.
  device.waitForLaunchers();
  EXPECT_THAT(launcher.capture.lines(), ElementsAre(GetParam().line));
  EXPECT_FALSE(fs::exists(launcher.record));
}

// The scheme is compared without regard to case but logged as it was written. A leading space or
// dash means there is no scheme, so "--help" cannot reach the launcher as an option. URLs with
// control characters are not repeated in the log. The nul case needs its length of 28 spelled out
// (9 + 1 + 18), or the string would end at the nul.
INSTANTIATE_TEST_SUITE_P(
    Urls, DesktopDeviceRefusedUrl,
    ::testing::Values(
        RefusedUrlCase{"javascript", "javascript:alert(1)", "Refused to open a URL with scheme 'javascript'"},
        RefusedUrlCase{"javascriptMixedCase", "JaVaScRiPt:alert(1)", "Refused to open a URL with scheme 'JaVaScRiPt'"},
        RefusedUrlCase{"file", "file:///etc/passwd", "Refused to open a URL with scheme 'file'"},
        RefusedUrlCase{"ftp", "ftp://example.com/marker.png", "Refused to open a URL with scheme 'ftp'"},
        RefusedUrlCase{"intent", "intent://scan/#Intent;scheme=zxing;end", "Refused to open a URL with scheme 'intent'"},
        RefusedUrlCase{"tel", "tel:+15551234567", "Refused to open a URL with scheme 'tel'"},
        RefusedUrlCase{"data", "data:text/html,<script>alert(1)</script>", "Refused to open a URL with scheme 'data'"},
        RefusedUrlCase{"lookalikeScheme", "http+unix://%2Frun%2Fdocker.sock/", "Refused to open a URL with scheme 'http+unix'"},
        RefusedUrlCase{"empty", "", "Refused to open an empty URL"},
        RefusedUrlCase{"httpWithoutColon", "http", "Refused to open a URL without a scheme: 'http'"},
        RefusedUrlCase{"leadingSpace", " http://x", "Refused to open a URL without a scheme: ' http://x'"},
        RefusedUrlCase{"path", "/etc/passwd", "Refused to open a URL without a scheme: '/etc/passwd'"},
        RefusedUrlCase{"launcherOption", "--help", "Refused to open a URL without a scheme: '--help'"},
        RefusedUrlCase{"nothingAfterTheScheme", "https:", "Refused to open a URL with nothing after 'https:'"},
        RefusedUrlCase{"newline", "http://x/\n--manual", "Refused to open a URL containing control characters"},
        RefusedUrlCase{"tab", "http://x/\tpage", "Refused to open a URL containing control characters"},
        RefusedUrlCase{"delete", "http://x/\x7f", "Refused to open a URL containing control characters"},
        RefusedUrlCase{"nul", std::string("http://x/\0file:///etc/passwd", 28),
                       "Refused to open a URL containing control characters"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AllowedUrlCase {
  const char* name;
  std::string url;  // "@" stands for the test's folder
};

class DesktopDeviceAllowedUrl : public ::testing::TestWithParam<AllowedUrlCase> {};

TEST_P(DesktopDeviceAllowedUrl, reachesTheLauncherAsOneArgumentWithNothingInterpreted) {
  RecordingLauncher launcher;
  std::string url = GetParam().url;
  // Searching resumes after the inserted path, so an "@" within the folder's own name is not
  // replaced again and the loop ends.
  for (auto at = url.find('@'); at != std::string::npos; at = url.find('@', at + launcher.folder.str().size()))
    url.replace(at, 1, launcher.folder.str());
  DesktopDevice device(launcher.log, launcher.paths());
  EXPECT_TRUE(device.openUrl(url));
  device.waitForLaunchers();
  // The count of 1 and the unchanged text show that no shell split or expanded the URL on its way.
  EXPECT_EQ(readFile(launcher.record), "1\n[" + url + "]\n");
  // The command cases would create this file if a shell ever ran the text inside the URL.
  EXPECT_FALSE(fs::exists(launcher.folder / "pwned"));
  EXPECT_THAT(launcher.capture.lines(), IsEmpty());
}

// Shell syntax, quotes and spaces are allowed since they arrive as plain text in one argument.
// Bytes above 0x7f are not control characters and pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Urls, DesktopDeviceAllowedUrl,
    ::testing::Values(AllowedUrlCase{"https", "https://example.com/a?b=c&d=e#f"},
                      AllowedUrlCase{"upperCase", "HTTP://EXAMPLE.COM"},
                      AllowedUrlCase{"mailto", "mailto:someone@example.com"},
                      AllowedUrlCase{"commandSubstitution", "http://x/$(touch @/pwned);rm"},
                      AllowedUrlCase{"backquotesAndRedirection", "http://x/`touch @/pwned` > @/pwned | cat &"},
                      AllowedUrlCase{"quotesAndSpaces", "https://x/it's \"quoted\" and spaced"},
                      AllowedUrlCase{"variableAndGlob", "http://x/$HOME/*"},
                      AllowedUrlCase{"nonAscii", "https://\xe4\xbe\x8b\xe3\x81\x88.jp/\xe3\x83\x91\xe3\x82\xb9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopDevice, aLauncherGivenByNameIsFoundThroughThePath) {
  RecordingLauncher launcher;
  // Copied into a string because setenv() below may invalidate the pointer that getenv() returned.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (launcher.folder.str() + ":" + oldPath).c_str(), 1);
  DesktopDevice::Paths paths;
  // A bare name without a slash, so it can be found only through the folder just put at the front
  // of PATH.
  paths.launcher = "recording-launcher";
  DesktopDevice device(launcher.log, paths);
  const bool opened = device.openUrl("https://example.com/");
  device.waitForLaunchers();
  // PATH belongs to the whole process, so it is restored before the checks and later tests see the
  // old value.
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_TRUE(opened);
  EXPECT_EQ(readFile(launcher.record), "1\n[https://example.com/]\n");
}

TEST(DesktopDevice, aLauncherThatCannotStartIsReported) {
  TempFolder t;
  DebugLog log;
  LogCapture capture(log);
  DesktopDevice::Paths paths;
  paths.launcher = (t / "no-such-launcher").string();
  DesktopDevice device(log, paths);
  // Failing to start is known within the call itself, so it returns false and the log line is
  // there without waiting.
  EXPECT_FALSE(device.openUrl("https://example.com/"));
  EXPECT_THAT(capture.lines(),
              ElementsAre("Cannot start '" + paths.launcher + "' to open https://example.com/: No such file or directory"));
}

TEST(DesktopDevice, aLauncherThatFailsIsReportedOnceItEnds) {
  RecordingLauncher launcher("exit 3\n");
  DesktopDevice device(launcher.log, launcher.paths());
  // True means only that the launcher started. Its exit status of 3 is known once it has ended, so
  // the line is checked after the wait.
  EXPECT_TRUE(device.openUrl("https://example.com/"));
  device.waitForLaunchers();
  EXPECT_THAT(launcher.capture.lines(), ElementsAre("'" + launcher.program.string() +
                                                    "' could not open https://example.com/ (exit status 3)"));
}

TEST(DesktopDevice, theLauncherKeepsNoFileOfTheViewerOpen) {
  // $$ is the script's own process, and ls -l shows which file each of its descriptors points to.
  // The listing goes next to the script, whose folder is taken from $0.
  RecordingLauncher launcher("ls -l /proc/$$/fd/ >> \"$(dirname \"$0\")/fds\"\n");
  // Opened without close-on-exec, as a library might.
  const std::string secret = (launcher.folder / "viewer-secret.sqlite").string();
  // Without O_CLOEXEC a descriptor normally survives into a started program, so the device itself
  // has to keep it from the launcher.
  const int fd = ::open(secret.c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  DesktopDevice device(launcher.log, launcher.paths());
  EXPECT_TRUE(device.openUrl("https://example.com/"));
  device.waitForLaunchers();
  ::close(fd);
  const auto fds = readFile(launcher.folder / "fds");
  // Proves that the script made its listing. Without one, the absence of the name below would say
  // nothing.
  ASSERT_TRUE(fds.has_value());
  EXPECT_THAT(*fds, Not(HasSubstr("viewer-secret")));
}

TEST(DesktopDevice, quitCallsTheHandlerTheAppSet) {
  DebugLog log;
  DesktopDevice device(log);
  device.quit();  // no handler yet: nothing happens
  int quits = 0;
  device.setQuitHandler([&] { ++quits; });
  device.quit();
  // One call and not two: the quit made before the handler was set is not kept and delivered
  // later.
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(device.platformKind(), PlatformKind::Linux);
}

}  // namespace
}  // namespace qm::test
