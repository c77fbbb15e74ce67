// The first launch, killed at random moments: a child process launches the viewer on the
// demo's content over a slow loopback site and is killed with SIGKILL while it fetches the
// table, preloads the marker pictures or downloads content, then launched again over the
// same data folder, until a launch is let run to its end. After every kill the folder
// holds nothing half-made under a final name and a store that is sound; after every
// completed launch it holds no temporary file either.
#include "app/demo/DemoContent.h"
#include "app/demo/DemoServer.h"
#include "catalogue/MarkerTable.h"
#include "platform/Files.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>

extern char** environ;

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 105;          // in all
constexpr int kKillsPerSeries = 12;  // in each first launch, before it is let finish
constexpr double kRunSeconds = 60;   // a launch that takes longer has stalled

// The phases the child reports, in order.
constexpr std::array<const char*, 3> kPhases = {"fetch", "preload", "content"};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct RunResult {
  bool killed = false;
  bool timedOut = false;
  int exitStatus = -1;  // when not killed
  std::string lastPhase;  // the last phase the child reported
  std::map<std::string, double> phaseStarts;  // seconds after the spawn
  double seconds = 0;
  std::string output;
};

// The content the viewer streams to a file (videos and audio), and how long the site takes
// to send each. (It holds the rest in memory until it is whole.)
struct Transfers {
  const LoopbackServer* server = nullptr;
  std::map<std::string, double> seconds;  // by path

  std::map<std::string, int> counts() const {
    std::map<std::string, int> out;
    for (const auto& [path, s] : seconds) out[path] = server->requestCount(path);
    return out;
  }
};

// When to kill a launch: delay seconds after the child reports phase, or, with transfers,
// at a point of the first of them that the launch starts (at fraction of the time it
// lasts). A phase is too coarse for that: on a slow machine the transfers are a small part
// of the content phase, and kills at random moments of it can miss every one.
struct KillAim {
  std::string phase;  // none: the launch runs to its end
  double delay = 0;
  const Transfers* transfers = nullptr;
  double fraction = 0;
};

// Runs the child and kills it at aim.
RunResult runChild(const std::vector<std::string>& args, const std::string& stderrFile, const KillAim& aim) {
  RunResult r;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    r.output = std::string("pipe: ") + std::strerror(errno);
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    r.output = std::string("posix_spawn: ") + std::strerror(spawned);
    return r;
  }

  const auto start = Clock::now();
  std::optional<Clock::time_point> killAt;
  const auto after = [](double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  };
  const std::map<std::string, int> countsBefore = aim.transfers ? aim.transfers->counts() : std::map<std::string, int>{};
  std::string pending;
  const auto take = [&](const char* data, ssize_t n) {
    r.output.append(data, static_cast<std::size_t>(n));
    pending.append(data, static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (line.rfind("phase ", 0) != 0) continue;
      r.lastPhase = line.substr(6);
      r.phaseStarts[r.lastPhase] = std::chrono::duration<double>(Clock::now() - start).count();
      if (!killAt && !aim.transfers && r.lastPhase == aim.phase) killAt = after(aim.delay);
    }
  };
  char buffer[512];
  for (;;) {
    if (aim.transfers && !killAt) {
      for (const auto& [path, n] : aim.transfers->counts())
        if (n > countsBefore.at(path)) {
          killAt = after(aim.fraction * aim.transfers->seconds.at(path));
          break;
        }
    }
    const auto now = Clock::now();
    if (killAt && now >= *killAt) {
      ::kill(pid, SIGKILL);
      r.killed = true;
      break;
    }
    if (now - start > std::chrono::duration<double>(kRunSeconds)) {
      ::kill(pid, SIGKILL);
      r.timedOut = true;
      break;
    }
    // Watching for a transfer to start: a look every millisecond.
    int wait = aim.transfers ? 1 : 50;
    if (killAt)
      wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(*killAt - now).count()) + 1;
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, std::min(wait, 50)) <= 0) continue;
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;  // the child has gone
    take(buffer, n);
  }
  // What it said before it died counts: its last phase is where the kill found it.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) take(buffer, n);
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (r.killed && !(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
    // It ended by itself just before the kill.
    r.killed = false;
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!r.killed && !r.timedOut) r.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// The writers make every file in a folder of temporaries beside its final name.
bool isTemporary(const fs::path& file) { return file.parent_path().filename() == kTemporariesFolder; }

bool isPrefixOf(const std::string& part, const std::string& whole) {
  return !part.empty() && part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

std::string integrityOf(const fs::path& store, const fs::path& scratch) {
  // On a copy, journal included: opening the store rolls an interrupted save back, which
  // is the next launch's business.
  std::error_code ec;
  fs::remove_all(scratch, ec);
  fs::create_directories(scratch, ec);
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    const fs::path from = store.string() + suffix;
    if (fs::exists(from)) fs::copy_file(from, scratch / (store.filename().string() + suffix), ec);
  }
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open_v2((scratch / store.filename()).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    result = std::string("cannot open: ") + sqlite3_errmsg(db);
  } else {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
      result = std::string("cannot check: ") + sqlite3_errmsg(db);
    } else {
      while (sqlite3_step(st) == SQLITE_ROW) result += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sqlite3_finalize(st);
    }
  }
  sqlite3_close(db);
  return result;
}

// A picture the viewer stores re-encoded decodes whole, to the served picture's size and
// channels; a PNG to its very pixels, a JPEG to pixels close to them.
std::string checkStoredPicture(const std::string& stored, const std::string& served) {
  const bool jpeg = stored.size() > 2 && static_cast<std::uint8_t>(stored[0]) == 0xFF &&
                    static_cast<std::uint8_t>(stored[1]) == 0xD8;
  // libjpeg fills a cut picture in grey and says so only as a warning: the end marker
  // tells whether it is whole.
  if (jpeg && (static_cast<std::uint8_t>(stored[stored.size() - 2]) != 0xFF ||
               static_cast<std::uint8_t>(stored.back()) != 0xD9))
    return "a JPEG without its end";
  const auto decode = [](const std::string& bytes) {
    return cv::imdecode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), cv::IMREAD_UNCHANGED);
  };
  const cv::Mat got = decode(stored), want = decode(served);
  if (got.empty()) return "does not decode";
  if (got.size() != want.size() || got.type() != want.type())
    return "decodes to " + std::to_string(got.cols) + "x" + std::to_string(got.rows) + " of type " +
           std::to_string(got.type()) + ", not " + std::to_string(want.cols) + "x" + std::to_string(want.rows) +
           " of type " + std::to_string(want.type());
  const double difference = cv::norm(got, want, cv::NORM_L1) / static_cast<double>(got.total() * got.channels());
  if (jpeg ? difference > 16 : difference != 0)
    return "differs from the served picture by " + std::to_string(difference) + " per channel";
  return {};
}

struct Site {
  DemoSite demo;
  std::map<std::string, std::string> byCacheName;  // served bodies by the last part of their path
};

// Everything wrong with the data folder; after a completed launch temporaries and an
// unfinished journal are wrong too.
// The kind of each temporary found (which write the kill cut short) goes to temporaries.
std::vector<std::string> problemsIn(const fs::path& folder, const Site& site, bool completed, const fs::path& scratch,
                                    std::vector<std::string>& temporaries) {
  std::vector<std::string> problems;
  const auto problem = [&](const std::string& file, const std::string& what) { problems.push_back(file + ": " + what); };
  const std::string csv = site.demo.files.at(site.demo.sheetPath()).body;
  const std::string package = site.demo.files.at("/packages/android/quillcube").body;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = fs::relative(entry.path(), folder).string();
    const std::string name = entry.path().filename().string();
    if (isTemporary(entry.path())) {
      // A temporary's name tells nothing of its file: what it holds so far does. Marker
      // pictures are stored re-encoded, so they are no part of what was served.
      const std::string part = readFile(entry.path());
      const bool served = std::any_of(site.demo.files.begin(), site.demo.files.end(),
                                      [&](const auto& f) { return isPrefixOf(part, f.second.body); });
      temporaries.push_back(part.empty()                ? "empty"
                            : isPrefixOf(part, csv)     ? "table"
                            : served                    ? "content"
                                                        : "marker picture");
      if (completed) problem(rel, "a temporary file left behind");
      continue;
    }
    const std::string body = readFile(entry.path());
    if (name == "preferences.sqlite") {
      if (const std::string r = integrityOf(entry.path(), scratch); r != "ok") problem(rel, "integrity check says " + r);
    } else if (name.rfind("preferences.sqlite-", 0) == 0) {
      if (completed) problem(rel, "the store's journal outlived a completed launch");
    } else if (name == "markers.csv") {
      if (auto table = ReadMarkerTable(body); !table) problem(rel, "the reader rejects it: " + table.error());
      else if (body != csv) problem(rel, "not the served table");
    } else if (name == site.demo.sheetName + ".csv") {
      if (body != csv) problem(rel, "a transfer file under its final name that is not the served table");
    } else if (rel.rfind("packages/", 0) == 0) {
      if (body.size() < package.size() || body.compare(body.size() - package.size(), package.size(), package) != 0)
        problem(rel, "a package entry without the whole package");
    } else if (auto served = site.byCacheName.find(name); served != site.byCacheName.end()) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".png" || ext == ".jpg") {
        if (const std::string why = checkStoredPicture(body, served->second); !why.empty()) problem(rel, why);
      } else if (body != served->second) {
        problem(rel, "holds " + std::to_string(body.size()) + " bytes, not the " + std::to_string(served->second.size()) +
                         " served");
      }
    } else {
      problem(rel, "a file nobody should have written");
    }
  }
  if (ec) problems.push_back("cannot list " + folder.string() + ": " + ec.message());
  return problems;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "\n  " + l;
  return out;
}

TEST(CrashSafety, aFirstLaunchKilledAtRandomMomentsLeavesASoundFolderAndCompletesWhenRelaunched) {
  TempFolder root;
  LoopbackServer server;
  const std::string baseUrl = server.url("");
  auto made = makeDemoSite(baseUrl, (root / "work").string());
  ASSERT_TRUE(made) << made.error();
  Site site{std::move(made).value(), {}};
  Transfers streamed{&server, {}};
  for (const auto& [path, file] : site.demo.files) {
    server.setFile(path, file.body, file.contentType);
    site.byCacheName[fs::path(path).filename().string()] = file.body;
    // Slow enough that each phase lasts a good part of a second, so that a kill can
    // catch a transfer half-way.
    const auto slowly = [&](std::size_t bytesPerStep, double interval) {
      server.sendSlowly(path, bytesPerStep, interval);
      return static_cast<double>((file.body.size() + bytesPerStep - 1) / bytesPerStep) * interval;
    };
    if (path == site.demo.sheetPath()) slowly(256, 0.02);
    else if (path.rfind("/markers/", 0) == 0) slowly(32 * 1024, 0.01);
    // The videos and the audio stream to a file: slower still.
    else if (const auto ext = fs::path(path).extension(); ext == ".mp4" || ext == ".wav")
      streamed.seconds[path] = slowly(4 * 1024, 0.01);
    else slowly(16 * 1024, 0.01);
  }
  ASSERT_TRUE(writeDemoNetwork((root / "network").string(), true));
  // The child's camera shows the posters; it reads them rather than making the site again.
  {
    fs::create_directories(root / "site");
    std::ofstream index(root / "site" / "markers.txt");
    for (const DemoMarker& m : site.demo.markers) {
      const std::string file = fs::path(m.posterPath).filename().string();
      std::ofstream(root / "site" / file, std::ios::binary) << site.demo.files.at(m.posterPath).body;
      index << m.name << " " << static_cast<int>(m.kind) << " " << file << "\n";
    }
  }

  // Two launches let run, from an empty folder and then over what it left, say how long
  // each phase lasts on this machine in a first launch and in one over a folder that holds
  // what earlier ones fetched (the marker pictures are then only read); a kill comes at a
  // random moment within that time after its phase starts, so that kills land all through
  // it (and some in the next phase).
  std::array<std::map<std::string, double>, 2> phaseSeconds;  // fresh, then over a filled folder
  for (auto& seconds : phaseSeconds) {
    const RunResult r = runChild({QM_LAUNCH_CHILD, baseUrl, (root / "data-timing").string(), (root / "network").string(),
                                  (root / "site").string(), (root / "log.txt").string()},
                                 (root / "child-stderr.txt").string(), {});
    ASSERT_EQ(r.exitStatus, 0) << r.output << readFile(root / "child-stderr.txt");
    ASSERT_EQ(r.phaseStarts.size(), kPhases.size()) << r.output;
    for (std::size_t i = 0; i < kPhases.size(); ++i)
      seconds[kPhases[i]] =
          (i + 1 < kPhases.size() ? r.phaseStarts.at(kPhases[i + 1]) : r.seconds) - r.phaseStarts.at(kPhases[i]);
  }

  std::mt19937 random(20240611);
  std::map<std::string, int> killsIn, cutShort;
  int kills = 0, launches = 0;
  const auto t0 = Clock::now();
  for (int series = 0; kills < kKills; ++series) {
    const fs::path data = root / ("data-" + std::to_string(series));
    const std::vector<std::string> args = {QM_LAUNCH_CHILD, baseUrl, data.string(), (root / "network").string(),
                                           (root / "site").string(), (root / "log.txt").string()};
    const std::string childErr = (root / "child-stderr.txt").string();
    bool completed = false;
    for (int k = 0; !completed; ++k) {
      const bool last = k == kKillsPerSeries || kills == kKills;
      // Half the kills aimed at the content phase are aimed at a video or audio transfer.
      const char* phase = kPhases[std::uniform_int_distribution<std::size_t>(0, kPhases.size() - 1)(random)];
      const bool atTransfer = phase == std::string("content") && std::bernoulli_distribution(0.5)(random);
      if (atTransfer) phase = "transfer";
      const double share = std::uniform_real_distribution<double>(0, 1)(random);
      KillAim aim;
      if (!last && atTransfer) aim = {phase, 0, &streamed, share};
      else if (!last) aim = {phase, share * phaseSeconds[k == 0 ? 0 : 1][phase]};
      fs::remove(root / "log.txt");
      const RunResult r = runChild(args, childErr, aim);
      ++launches;
      if (std::getenv("QM_CRASH_TRACE")) {
        std::printf("run %d.%d aim %s %.2f: %s", series, k, last ? "-" : phase, share, r.killed ? "killed" : "ended");
        for (const auto& [name, at] : r.phaseStarts) std::printf(" %s@%.2f", name.c_str(), at);
        std::printf(" end@%.2f\n%s", r.seconds, r.output.c_str());
      }
      ASSERT_FALSE(r.timedOut) << "series " << series << ": the launch stalled in its " << r.lastPhase
                               << " phase; the child said:\n" << readFile(childErr) << "\nlog: " << root / "log.txt";
      completed = !r.killed;
      if (r.killed) {
        ++kills;
        ++killsIn[r.lastPhase.empty() ? "start" : r.lastPhase];
      } else {
        // A launch the kill came too late for has completed: it must have done so well.
        ASSERT_EQ(r.exitStatus, 0) << "series " << series << ", launch " << k << ": " << r.output
                                   << readFile(childErr);
        ASSERT_NE(r.output.find("launch complete"), std::string::npos);
      }
      std::vector<std::string> temporaries;
      const auto problems = problemsIn(data, site, !r.killed, root / "scratch", temporaries);
      // Which writes the kill cut short: the table's transfer, a stored marker picture, a
      // content download.
      for (const std::string& kind : temporaries) ++cutShort[kind];
      if (std::getenv("QM_CRASH_TRACE"))
        for (const std::string& kind : temporaries) std::printf("  cut short: %s\n", kind.c_str());
      ASSERT_TRUE(problems.empty()) << "series " << series << ", after " << (r.killed ? "a kill in the " : "completing the ")
                                    << r.lastPhase << " phase:" << joined(problems);
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::ostringstream spread;
  for (const auto& [phase, n] : killsIn) spread << " " << phase << " " << n;
  std::ostringstream cut;
  for (const auto& [kind, n] : cutShort) cut << " " << kind << " " << n;
  std::printf("%d kills and %d launches in %.1f s (phases of %.2f, %.2f and %.2f s, then %.2f, %.2f and %.2f s); "
              "kills by phase:%s; writes cut short:%s\n",
              kills, launches, seconds, phaseSeconds[0]["fetch"], phaseSeconds[0]["preload"], phaseSeconds[0]["content"],
              phaseSeconds[1]["fetch"], phaseSeconds[1]["preload"], phaseSeconds[1]["content"], spread.str().c_str(),
              cut.str().c_str());
  EXPECT_GE(kills, 100);
  for (const char* p : kPhases) EXPECT_GE(killsIn[p], 15) << p;
  // The kills caught the streamed transfers half-way, not only the moments between them.
  // (A marker picture is written in one go after its download, so a kill seldom finds it
  // part-way.)
  for (const char* kind : {"table", "content"}) EXPECT_GT(cutShort[kind], 0) << kind;
}

}  // namespace
}  // namespace qm::test
