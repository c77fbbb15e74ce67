/*
 * Runs an httplib server on its own thread and answers GET requests from an in-memory map of path
 * to file, counting them by path. start() binds the port and returns once the server runs; serve()
 * can swap the map at any time after, as one mutex guards both maps. The free functions at the end
 * write the route and interface files of a network that is online or offline.
 */
#include "app/demo/DemoServer.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace qm {
namespace {

// The server answers on a small fixed pool rather than one thread for every core; a
// connection is closed once answered, so that no idle one holds a thread of it while
// another waits.
constexpr std::size_t kServerThreads = 4;

}  // namespace

struct DemoServer::State {
  httplib::Server server;
  std::thread thread;
  // Set in start() before the server thread exists and not changed after, so baseUrl() reads it
  // without the lock.
  int port = 0;
  mutable std::mutex mutex;
  std::map<std::string, DemoFile> files;
  std::map<std::string, int> counts;
};

Result<std::unique_ptr<DemoServer>> DemoServer::start(int port) {
  std::unique_ptr<DemoServer> s(new DemoServer);
  // The handler and the thread hold references to State, so it needs an address that stays put.
  s->state_ = std::make_unique<State>();
  State& st = *s->state_;
  st.server.Get(".*", [&st](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(st.mutex);
    // Counted before the lookup, so a path answered with 404 counts too.
    ++st.counts[req.path];
    auto it = st.files.find(req.path);
    if (it == st.files.end()) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.set_content(it->second.body, it->second.contentType);
  });
  st.server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  st.server.set_keep_alive_max_count(1);
  st.server.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
  // The browser compiles a module as it arrives only when it is named WebAssembly.
  for (const auto& [extension, type] : {std::pair{"wasm", "application/wasm"}, {"js", "text/javascript"},
                                        {"html", "text/html"}, {"ttf", "font/ttf"}})
    st.server.set_file_extension_and_mimetype_mapping(extension, type);
  if (port == 0) {
    st.port = st.server.bind_to_any_port("127.0.0.1");
    if (st.port <= 0) return Error{"the demo cannot listen on a loopback port"};
  } else {
    if (!st.server.bind_to_port("127.0.0.1", port))
      return Error{"the demo cannot listen on 127.0.0.1:" + std::to_string(port) + " (is the port in use?)"};
    st.port = port;
  }
  // The port is already bound, so a failure has reached the caller by now. The wait below matters
  // because httplib's stop() has no effect on a server that is not yet running: an early
  // destructor would then hang in join().
  st.thread = std::thread([&st] { st.server.listen_after_bind(); });
  while (!st.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return s;
}

DemoServer::~DemoServer() {
  if (!state_) return;
  // Ends the listening call; the join then keeps State alive until the thread has left it. After a
  // failed bind there is no thread to join.
  state_->server.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

std::string DemoServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

Status DemoServer::serveFolder(const std::string& folder) {
  if (!state_->server.set_mount_point("/", folder))
    return Error{"cannot serve the folder " + folder + ": it is not a folder"};
  return Status::success();
}

void DemoServer::setRequestLog(RequestLog log) {
  state_->server.set_logger([log = std::move(log)](const httplib::Request& req, const httplib::Response& res) {
    log(req.path, res.status);
  });
}

void DemoServer::serve(std::map<std::string, DemoFile> files) {
  std::lock_guard lock(state_->mutex);
  state_->files = std::move(files);
}

int DemoServer::requestCount(const std::string& path) const {
  std::lock_guard lock(state_->mutex);
  // A lookup with find() adds no entry for a path that was not requested.
  auto it = state_->counts.find(path);
  return it == state_->counts.end() ? 0 : it->second;
}

int DemoServer::totalRequests() const {
  std::lock_guard lock(state_->mutex);
  int n = 0;
  for (const auto& [path, count] : state_->counts) n += count;
  return n;
}

DesktopDevice::Paths demoNetworkPaths(const std::string& folder) {
  DesktopDevice::Paths p;
  p.ipv4Routes = folder + "/route";
  p.ipv6Routes = folder + "/ipv6_route";
  p.interfaces = folder + "/net";
  return p;
}

Status writeDemoNetwork(const std::string& folder, bool online) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(fs::path(folder) / "net" / "eth0", ec);
  if (ec) return Error{"cannot create the demo network folder " + folder + ": " + ec.message()};
  const auto write = [](const fs::path& path, const std::string& text) {
    // Written beside the target and renamed over it, so that a reader does not meet a half-written
    // file. The inner scope closes the stream before the rename.
    const fs::path part = path.string() + ".part";
    {
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out) return false;
    }
    std::error_code e;
    fs::rename(part, path, e);
    return !e;
  };
  const DesktopDevice::Paths p = demoNetworkPaths(folder);
  std::string routes = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  // A default route through 192.168.2.1, up and through a gateway.
  if (online) routes += "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
  // The interface reads as up in both cases; the route alone makes the difference.
  const bool ok = write(p.ipv4Routes, routes) && write(p.ipv6Routes, "") &&
                  write(fs::path(p.interfaces) / "eth0" / "operstate", "up\n") &&
                  write(fs::path(p.interfaces) / "eth0" / "flags", "0x1003\n");
  if (!ok) return Error{"cannot write the demo network files in " + folder};
  return Status::success();
}

}  // namespace qm
