/*
 * Tells whether the machine is online, hands URLs to the desktop's launcher and gathers facts
 * about the machine, reading the kernel's and the system's text files. The free functions parse
 * and judge single values and route tables, and the methods apply them to the files named in
 * paths_. openUrl adds each launcher it starts to launchers_; the exit status is collected later,
 * by the next openUrl, by waitForLaunchers or by the destructor. Requests that concern the window
 * are passed to a handler when one is set.
 */
#include "desktop/device/DesktopDevice.h"

#include "platform/Log.h"
#include "desktop/device/ChildProcess.h"

#include <malloc.h>
#include <net/if.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qm {
namespace {

// Route flags from <linux/route.h> and <linux/ipv6_route.h>.
constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteReject = 0x0200;
constexpr unsigned long kRouteLocal = 0x80000000;  // IPv6: a route to one of our own addresses

// Blanks alone give an empty string. Otherwise both searches succeed: for " up\n" the first kept
// position is 1 and the last is 2, so 2 - 1 + 1 = 2 characters remain.
std::string trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Takes the whole file, not just its first word, so a product name keeps its inner spaces. An
// empty file still gives true, with out empty; false means it could not be opened and leaves out
// as it was.
bool readWord(const std::string& path, std::string& out) {
  std::ifstream in(path);
  if (!in) return false;
  std::stringstream all;
  all << in.rdbuf();
  out = trimmed(all.str());
  return true;
}

bool parseHex(const std::string& s, unsigned long long& out) {
  if (s.empty() || s.size() > 16) return false;
  std::size_t used = 0;
  try {
    out = std::stoull(s, &used, 16);
  } catch (...) {
    return false;
  }
  // stoull stops at the first character that is no hex digit: "12zz" gives 0x12 with used at 2,
  // not 4, and is refused here.
  return used == s.size();
}

// Whether a route through this interface can carry traffic off the machine. Without the
// interface's state in sysfs the route alone decides: the kernel drops the routes of an
// interface that is taken down.
bool interfaceCarries(const std::string& folder, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  if (name == "lo") return false;
  const std::string base = folder + "/" + name + "/";
  std::string text;
  unsigned long long flags = 0;
  // The flags file holds text such as "0x1003". When it is missing or does not parse, haveFlags
  // stays false and the interface is judged by operstate alone.
  const bool haveFlags = readWord(base + "flags", text) && parseHex(text.rfind("0x", 0) == 0 ? text.substr(2) : text, flags);
  if (haveFlags && ((flags & IFF_LOOPBACK) || !(flags & IFF_UP))) return false;
  std::string state;
  if (!readWord(base + "operstate", state)) return true;
  // "unknown" is what tunnels (VPNs) and some drivers report while they work; "down" and
  // "lowerlayerdown" also cover an interface that is up with no cable or no access point.
  if (state == "up") return true;
  if (state == "unknown") return !haveFlags || (flags & IFF_UP);
  return false;
}

// Flags 0x0003 pass; 0x0201 is up but rejects its traffic, and is refused.
bool usable(unsigned long long flags) { return (flags & kRouteUp) && !(flags & kRouteReject) && !(flags & kRouteLocal); }

// Destinations that never leave the link or the machine: loopback, link-local (what an
// interface gets with no network configured) and multicast.
bool offMachineIpv4(std::uint32_t destinationAsWritten) {
  // The kernel writes the address in host byte order, so its bytes in memory are the
  // address's bytes in network order.
  std::array<unsigned char, 4> a{};
  std::memcpy(a.data(), &destinationAsWritten, 4);
  if (a[0] == 127) return false;
  if (a[0] == 169 && a[1] == 254) return false;
  if (a[0] >= 224 && a[0] <= 239) return false;
  return true;
}

bool offMachineIpv6(const std::string& destination) {
  if (destination == "00000000000000000000000000000001") return false;  // ::1
  unsigned long long first = 0;
  if (!parseHex(destination.substr(0, 4), first)) return false;
  // The mask keeps the top ten bits, so fe80 to febf all match: 0xfebf & 0xffc0 is 0xfe80.
  if ((first & 0xffc0) == 0xfe80) return false;  // fe80::/10
  if ((first & 0xff00) == 0xff00) return false;  // ff00::/8
  return true;
}

bool anyIpv4Route(const std::string& path, const std::string& interfaces) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags;
    if (!(fields >> iface >> destination >> gateway >> flags)) continue;
    unsigned long long d = 0, f = 0;
    // Eight hex digits fit 32 bits, so the cast below loses nothing. A line that does not parse is
    // skipped without giving up on the rest.
    if (destination.size() != 8 || !parseHex(destination, d) || !parseHex(flags, f)) continue;
    if (usable(f) && offMachineIpv4(static_cast<std::uint32_t>(d)) && interfaceCarries(interfaces, iface)) return true;
  }
  return false;
}

// This table has no header, so its first line is already a route. A file that cannot be opened
// gives no lines, and so false.
bool anyIpv6Route(const std::string& path, const std::string& interfaces) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string destination, prefix, source, sourcePrefix, nextHop, metric, refs, use, flags, iface;
    if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refs >> use >> flags >> iface))
      continue;
    unsigned long long f = 0;
    if (destination.size() != 32 || !parseHex(flags, f)) continue;
    if (usable(f) && offMachineIpv6(destination) && interfaceCarries(interfaces, iface)) return true;
  }
  return false;
}

std::string shown(const std::string& url) { return url.size() <= 80 ? url : url.substr(0, 77) + "..."; }

// A value of an os-release line: quoted as a shell would read it, or bare.
std::string unquoted(const std::string& v) {
  if (v.size() < 2 || (v[0] != '"' && v[0] != '\'') || v.back() != v[0]) return v;
  const std::string inner = v.substr(1, v.size() - 2);
  if (v[0] == '\'') return inner;
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    // In double quotes a backslash is dropped before these four characters: a\$b gives a$b, while
    // a\nb keeps its backslash. A backslash at the very end stays too.
    if (inner[i] == '\\' && i + 1 < inner.size() && std::strchr("\"\\$`", inner[i + 1])) ++i;
    out += inner[i];
  }
  return out;
}

}  // namespace

// With NAME=Foo and VERSION_ID="12" the result is "Foo 12". VERSION is preferred over VERSION_ID,
// PRETTY_NAME serves when there is no NAME, and the last of repeated keys wins.
std::string osReleaseName(const std::string& text) {
  std::string name, version, versionId, pretty;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos || line[0] == '#') continue;
    const std::string key = line.substr(0, eq);
    const std::string value = unquoted(trimmed(line.substr(eq + 1)));
    if (key == "NAME") name = value;
    else if (key == "VERSION") version = value;
    else if (key == "VERSION_ID") versionId = value;
    else if (key == "PRETTY_NAME") pretty = value;
  }
  if (name.empty()) return pretty;
  const std::string& v = version.empty() ? versionId : version;
  return v.empty() ? name : name + " " + v;
}

DesktopDevice::DesktopDevice(DebugLog& log) : DesktopDevice(log, Paths{}) {}

DesktopDevice::DesktopDevice(DebugLog& log, Paths paths) : log_(log), paths_(std::move(paths)) {}

DesktopDevice::~DesktopDevice() { reapFinishedLaunchers(); }

bool DesktopDevice::isOnline() const {
  return anyIpv4Route(paths_.ipv4Routes, paths_.interfaces) || anyIpv6Route(paths_.ipv6Routes, paths_.interfaces);
}

// True means that the launcher was started or the URL recorded. A launcher that fails afterwards
// shows up in the log, once its status is collected.
bool DesktopDevice::openUrl(const std::string& url) {
  reapFinishedLaunchers();
  // The refusal comes before the record-only branch, so a recorded URL has passed the same test as
  // an opened one.
  if (std::string why = urlRefusal(url); !why.empty()) {
    log_.write(why);
    return false;
  }
  if (recordOnly_) {
    recordedUrls_.push_back(url);
    log_.write("Link not opened (recorded only): " + url);
    return true;
  }

  const Result<pid_t> pid = spawnProgram({paths_.launcher, url});
  if (!pid) {
    log_.write("Cannot start '" + paths_.launcher + "' to open " + shown(url) + ": " + pid.error());
    return false;
  }
  launchers_.push_back({*pid, url});
  return true;
}

void DesktopDevice::waitForLaunchers() {
  for (const Launcher& l : launchers_) {
    int status = 0;
    pid_t r;
    // A signal may interrupt the wait, which is then taken up again.
    while ((r = waitpid(l.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r == l.pid) reportLauncher(l, status);
  }
  launchers_.clear();
}

void DesktopDevice::reapFinishedLaunchers() {
  std::erase_if(launchers_, [this](const Launcher& l) {
    int status = 0;
    const pid_t r = waitpid(l.pid, &status, WNOHANG);
    if (r == l.pid) reportLauncher(l, status);
    // 0 means still running, so the entry stays. A collected child must leave the list, because
    // the system may give its pid to another process; one that cannot be waited for leaves too.
    return r != 0;
  });
}

void DesktopDevice::reportLauncher(const Launcher& l, int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                            : "signal " + std::to_string(WTERMSIG(status));
  log_.write("'" + paths_.launcher + "' could not open " + shown(l.url) + " (" + how + ")");
}

void DesktopDevice::quit() {
  if (quitHandler_) quitHandler_();
}

ScreenOrientation DesktopDevice::screenOrientation() const { return orientationOfScreen(screen_); }

void DesktopDevice::setScreenOrientation(ScreenOrientation orientation) {
  if (orientationHandler_) orientationHandler_(orientation);
}

DeviceOrientation DesktopDevice::deviceOrientation() const {
  switch (screenOrientation()) {
    case ScreenOrientation::Portrait: return DeviceOrientation::Portrait;
    case ScreenOrientation::LandscapeLeft: return DeviceOrientation::LandscapeLeft;
    default: return DeviceOrientation::Unknown;
  }
}

// The value is stored before the handler runs, so a handler that asks sleepTimeout() gets the new
// one.
void DesktopDevice::setSleepTimeout(SleepTimeout timeout) {
  sleepTimeout_ = timeout;
  if (sleepHandler_) sleepHandler_(timeout);
}

void DesktopDevice::freeUnreferencedResources() { malloc_trim(0); }

DeviceFacts DesktopDevice::deviceFacts() const {
  DeviceFacts facts;
  if (!readWord(paths_.productName, facts.model) || facts.model.empty()) {
    log_.write("Cannot read the device model from " + paths_.productName + "; it is reported as Unknown");
    facts.model = "Unknown";
  }

  std::string release;
  std::ifstream osRelease(paths_.osRelease);
  if (osRelease) release = osReleaseName(std::string(std::istreambuf_iterator<char>(osRelease), {}));
  if (release.empty()) {
    // The kernel's name and release still tell which system this is.
    utsname u{};
    release = uname(&u) == 0 ? std::string(u.sysname) + " " + u.release : "Unknown";
    log_.write("Cannot read the operating system's name from " + paths_.osRelease + "; it is reported as " + release);
  }
  facts.operatingSystem = release;

  std::ifstream memInfo(paths_.memInfo);
  for (std::string line; std::getline(memInfo, line);) {
    std::istringstream fields(line);
    std::string key, unit;
    long long kilobytes = 0;
    // "MemTotal: 16384000 kB" gives 16384000 / 1024 = 16000 MB. The search ends at the first line
    // that passes all these tests.
    if (fields >> key >> kilobytes >> unit && key == "MemTotal:" && unit == "kB" && kilobytes > 0) {
      facts.systemMemoryMB = static_cast<int>(kilobytes / 1024);
      break;
    }
  }
  if (facts.systemMemoryMB == 0) log_.write("Cannot read the memory size from " + paths_.memInfo + "; it is reported as 0 MB");
  return facts;
}

}  // namespace qm
