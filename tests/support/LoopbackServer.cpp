/*
 * Runs an httplib server on its own thread and shapes each GET answer by a rule stored for the
 * request's path. The setters run on the test's thread and write files and rules under one mutex.
 * A worker copies the rule and the file out under that mutex, then sends without holding it, so a
 * change affects later requests and not an answer already under way. Waits inside an answer go
 * through one condition variable, which the destructor signals before it stops the server and
 * joins the thread.
 */
#include "support/LoopbackServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qm::test {
namespace {

// The faults set for one path, where a default-built rule means a plain answer. The byte limits
// are optional because 0 is a meaningful value for them: resetAfter of 0 resets before the first
// body byte, while unset never resets.
struct Rule {
  int status = 0;  // 0: 200 with a file, 404 without
  std::optional<std::size_t> resetAfter;
  std::size_t bytesPerStep = 0;
  double interval = 0;
  double headerDelay = 0;
  std::string location;
  int redirectStatus = 302;
  bool chunked = false;
  std::optional<std::size_t> truncateAfter;
  std::optional<std::size_t> announcedLength;
  bool endless = false;
  std::string contentEncoding;
};

// For a compressed answer, body holds the bytes as they go over the wire, already encoded.
struct File {
  std::string body;
  std::string contentType;
};

// Used for files from the folder only; those set in memory carry the type given with them. The
// comparison is case-sensitive, so ".PNG" gets the generic type.
std::string contentTypeOf(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".csv") return "text/csv";
  if (ext == ".txt") return "text/plain";
  // What a browser must be told to take a page and its program as such.
  if (ext == ".html") return "text/html";
  if (ext == ".js") return "text/javascript";
  if (ext == ".wasm") return "application/wasm";
  if (ext == ".json") return "application/json";
  return "application/octet-stream";
}

// The server's end of the connection from 127.0.0.1:peerPort to localPort. httplib does not
// hand its sockets to handlers, so the process's descriptors are searched for it.
int findConnection(int localPort, int peerPort) {
  // With the error code, a folder that cannot be opened gives an empty loop and so -1, not an
  // exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    sockaddr_in local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    // Most descriptors may be files or pipes, for which getsockname fails; IPv6 and Unix sockets
    // are dropped by the family check.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 || local.sin_family != AF_INET)
      continue;
    // The listening socket has the same local port but no peer, so it falls out here.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) continue;
    // Both ports must match in this direction. When the client lives in the same process its
    // socket is among the descriptors too, with the two ports swapped, and must not be taken for
    // the server's end.
    if (ntohs(local.sin_port) == localPort && ntohs(peer.sin_port) == peerPort) return fd;
  }
  return -1;
}

// Sends a reset now. Disconnecting the socket (rather than closing it) leaves the
// descriptor to httplib, which closes it as usual afterwards.
void resetConnection(int localPort, int peerPort) {
  const int fd = findConnection(localPort, peerPort);
  if (fd < 0) return;
  sockaddr unspecified{};
  // On Linux, connecting a TCP socket to AF_UNSPEC dissolves its association, which drops the
  // connection with a reset while the descriptor stays open.
  unspecified.sa_family = AF_UNSPEC;
  ::connect(fd, &unspecified, sizeof unspecified);
}

// Reaches the listening socket, whose backlog httplib leaves at 5: too few when a test
// opens a hundred connections at once.
struct Backlog : httplib::Server {
  // The socket is a protected member, which a derived class may name through a member pointer.
  // Calling listen again on a listening socket only changes its backlog, so this has to run after
  // the bind has created the socket.
  static void widen(httplib::Server& server) { ::listen(server.*(&Backlog::svr_sock_), SOMAXCONN); }
};

// decodedBytes zeros as one gzip member.
std::string gzipZeros(std::size_t decodedBytes) {
  z_stream z{};
  // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer in place of its
  // own.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("the loopback server cannot compress");
  static const std::string zeros(1 << 20, '\0');
  std::string out;
  char buffer[1 << 16];
  std::size_t left = decodedBytes;
  int flush = Z_NO_FLUSH;
  // Feeds the zeros in pieces of at most 1 MiB, so the decoded data is never held whole. For 2.5
  // MiB the pieces are 1, 1 and 0.5 MiB, the last with Z_FINISH. A size of 0 still makes one pass,
  // which writes a complete empty member.
  do {
    const std::size_t n = std::min(left, zeros.size());
    left -= n;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(n);
    // A full output buffer means deflate may hold more, so it is called again until it leaves room
    // to spare.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return out;
}

}  // namespace

// The mutex guards stopping, files, rules and counts. The other members are set before the thread
// starts and are only read or called after that.
struct LoopbackServer::Impl {
  std::filesystem::path folder;
  std::unique_ptr<httplib::Server> server;
  bool tls = false;
  int port = 0;
  std::thread thread;

  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::map<std::string, File> files;
  std::map<std::string, Rule> rules;
  std::map<std::string, int> counts;

  bool stopped() {
    std::lock_guard lock(mutex);
    return stopping;
  }

  // Waits seconds, or less when the server stops; false when it stops.
  bool pause(double seconds) {
    std::unique_lock lock(mutex);
    // wait_for gives the predicate's value, so a wake-up that is not a stop goes on waiting, and a
    // stop set before the call returns at once.
    return !wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping; });
  }

  // A file held in memory hides one of the same path in the folder. The result is a copy, so
  // setFile may replace the entry while the old body is still being sent.
  std::optional<File> lookUp(const std::string& path) {
    {
      std::lock_guard lock(mutex);
      auto it = files.find(path);
      if (it != files.end()) return it->second;
    }
    // Any ".." in the path is refused, even inside a name such as "a..b", so a request cannot
    // climb out of the folder.
    if (folder.empty() || path.find("..") != std::string::npos) return std::nullopt;
    // The leading slash is cut off because joining an absolute path would replace the folder
    // instead of extending it.
    const std::filesystem::path file = folder / path.substr(1);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    return File{body.str(), contentTypeOf(file)};
  }

  // Applies the faults in a fixed order: the delay, then a redirect, then the endless body, then
  // status and file, then the way the body is sent. A redirect or an endless body therefore needs
  // no file, and hides the faults that come after it.
  void answer(const httplib::Request& req, httplib::Response& res) {
    Rule rule;
    {
      std::lock_guard lock(mutex);
      // Counted before any delay, so a test can see that a request has arrived while its headers
      // are still held back.
      ++counts[req.path];
      if (auto it = rules.find(req.path); it != rules.end()) rule = it->second;
    }
    if (rule.headerDelay > 0 && !pause(rule.headerDelay)) return;
    if (!rule.location.empty()) {
      // With a body of its own, which a client must not take for the target's.
      res.set_redirect(rule.location, rule.redirectStatus);
      res.set_content("Moved to " + rule.location, "text/plain");
      return;
    }
    if (rule.endless) {
      res.status = 200;
      res.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
        static const std::string zeros(64 << 10, '\0');
        // The provider is called again for each piece until it returns false, which happens when
        // the client has gone or the server stops.
        return sink.write(zeros.data(), zeros.size()) && !stopped();
      });
      return;
    }
    std::optional<File> file = lookUp(req.path);
    // A set status wins whether or not there is a file: 503 without a file is a 503 with no body,
    // and 404 with a file still sends that file.
    res.status = rule.status ? rule.status : file ? 200 : 404;
    if (!file) return;
    if (!rule.contentEncoding.empty()) res.set_header("Content-Encoding", rule.contentEncoding);

    if (rule.announcedLength) {
      auto body = std::make_shared<const std::string>(std::move(file->body));
      // The first call writes the whole body whatever length was announced. With 10 bytes and 4
      // announced, all 10 go out and the provider is done. With 20 announced, a second call comes
      // at offset 10, and returning false ends the answer short. Slow sending, cuts and chunking
      // are not applied here.
      res.set_content_provider(*rule.announcedLength, file->contentType,
                               [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 return offset == 0 && sink.write(body->data(), body->size());
                               });
      return;
    }
    if (!rule.resetAfter && !rule.truncateAfter && rule.bytesPerStep == 0 && !rule.chunked) {
      res.set_content(file->body, file->contentType);
      return;
    }
    // httplib calls the provider after this function has returned, so the body is shared with the
    // lambdas, and the rule and ports are copied into them.
    auto body = std::make_shared<const std::string>(std::move(file->body));
    const int localPort = req.local_port, peerPort = req.remote_port;
    // One step of the body from offset; false ends the answer there.
    auto step = [this, body, rule, localPort, peerPort](std::size_t offset, httplib::DataSink& sink) {
      // Without a step size the body still goes out in pieces of at most 64 KiB.
      std::size_t n = std::min(rule.bytesPerStep ? rule.bytesPerStep : std::size_t{64} << 10, body->size() - offset);
      // With 3 bytes a step and a reset after 4, the first step sends 3 bytes; the second would
      // reach 6, so it sends the 1 byte left and resets. A limit beyond the body's end is never
      // reached, and the body is sent whole.
      if (rule.resetAfter && offset + n >= *rule.resetAfter) {
        if (*rule.resetAfter > offset) sink.write(body->data() + offset, *rule.resetAfter - offset);
        resetConnection(localPort, peerPort);
        return false;
      }
      // Returning false makes httplib close the connection as usual.
      if (rule.truncateAfter && offset + n >= *rule.truncateAfter) {
        if (*rule.truncateAfter > offset) sink.write(body->data() + offset, *rule.truncateAfter - offset);
        return false;
      }
      if (!sink.write(body->data() + offset, n)) return false;
      // Waits between steps but not after the last: 10 bytes in steps of 4 wait after 4 and after
      // 8. A stop makes pause return false, which ends the answer.
      if (rule.bytesPerStep && offset + n < body->size()) return pause(rule.interval);
      return true;
    };
    if (rule.chunked) {
      res.set_chunked_content_provider(file->contentType, [body, step](std::size_t offset, httplib::DataSink& sink) {
        // A chunked body has no length to stop at, so its end must be told with done(), which
        // sends the closing chunk. The check also keeps step from subtracting an offset past the
        // end.
        if (offset >= body->size()) {
          sink.done();
          return true;
        }
        return step(offset, sink);
      });
    } else {
      res.set_content_provider(body->size(), file->contentType,
                               [step](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 return step(offset, sink);
                               });
    }
  }

  // Starts from the rule already there, or a default one, which is how faults set by separate
  // calls combine. The change runs with the mutex held, so it must not call anything that locks it
  // again.
  template <typename Change>
  void changeRule(const std::string& path, Change change) {
    std::lock_guard lock(mutex);
    change(rules[path]);
  }
};

LoopbackServer::LoopbackServer(std::filesystem::path folder, int threads, std::optional<LoopbackTls> tls)
    : impl_(std::make_unique<Impl>()) {
  // The handler and the thread keep this reference. It stays good because Impl lives on the heap
  // and the destructor joins the thread before freeing it.
  Impl& s = *impl_;
  s.folder = std::move(folder);
  if (tls) {
    auto secure = std::make_unique<httplib::SSLServer>(tls->certificateFile.c_str(), tls->keyFile.c_str());
    if (!secure->is_valid()) throw std::runtime_error("the loopback server cannot load " + tls->certificateFile);
    s.server = std::move(secure);
    s.tls = true;
  } else {
    s.server = std::make_unique<httplib::Server>();
  }
  // httplib takes ownership of the pool. A slow or delayed answer occupies one of its threads
  // until it ends.
  s.server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  s.server->set_keep_alive_timeout(1);
  // One request a connection: a worker thread waiting on a kept-alive connection would
  // hold up the server's stop for the whole keep-alive timeout.
  s.server->set_keep_alive_max_count(1);
  s.server->Get(".*", [&s](const httplib::Request& req, httplib::Response& res) { s.answer(req, res); });
  // Binding here, not on the thread, means the port is known when the constructor returns. A
  // failure also throws before there is a thread to join.
  s.port = s.server->bind_to_any_port("127.0.0.1");
  if (s.port <= 0) throw std::runtime_error("the loopback server cannot bind a port");
  Backlog::widen(*s.server);
  s.thread = std::thread([&s] { s.server->listen_after_bind(); });
  // stop() is lost on a server that does not run yet, and the destructor would then wait
  // for ever.
  for (int i = 0; i < 5000 && !s.server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The flag is set under the mutex so that a worker about to wait cannot miss it. Waiting answers
// must be woken as well as the server stopped, since the join lasts until the workers are done.
LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  impl_->server->stop();
  impl_->thread.join();
}

int LoopbackServer::port() const { return impl_->port; }

std::string LoopbackServer::url(const std::string& path) const {
  return (impl_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(impl_->port) + path;
}

// Replaces a file already set for the path and leaves its faults alone.
void LoopbackServer::setFile(const std::string& path, std::string body, std::string contentType) {
  std::lock_guard lock(impl_->mutex);
  impl_->files[path] = File{std::move(body), std::move(contentType)};
}

// A status of 0 brings back the choice between 200 and 404.
void LoopbackServer::answerStatus(const std::string& path, int status) {
  impl_->changeRule(path, [&](Rule& r) { r.status = status; });
}

void LoopbackServer::resetAfter(const std::string& path, std::size_t bytes) {
  impl_->changeRule(path, [&](Rule& r) { r.resetAfter = bytes; });
}

// A bytesPerStep of 0 turns the stepping off, and the interval then has no effect.
void LoopbackServer::sendSlowly(const std::string& path, std::size_t bytesPerStep, double interval) {
  impl_->changeRule(path, [&](Rule& r) {
    r.bytesPerStep = bytesPerStep;
    r.interval = interval;
  });
}

void LoopbackServer::delayHeaders(const std::string& path, double seconds) {
  impl_->changeRule(path, [&](Rule& r) { r.headerDelay = seconds; });
}

// An empty location means no redirect.
void LoopbackServer::redirect(const std::string& path, std::string location, int status) {
  impl_->changeRule(path, [&](Rule& r) {
    r.location = std::move(location);
    r.redirectStatus = status;
  });
}

void LoopbackServer::omitLength(const std::string& path) {
  impl_->changeRule(path, [&](Rule& r) { r.chunked = true; });
}

void LoopbackServer::truncateAfter(const std::string& path, std::size_t bytes) {
  impl_->changeRule(path, [&](Rule& r) { r.truncateAfter = bytes; });
}

void LoopbackServer::announceLength(const std::string& path, std::size_t bytes) {
  impl_->changeRule(path, [&](Rule& r) { r.announcedLength = bytes; });
}

void LoopbackServer::sendEndlessly(const std::string& path) {
  impl_->changeRule(path, [&](Rule& r) { r.endless = true; });
}

// The encoding is kept as a rule apart from the file, so heal removes the header while the
// compressed bytes stay as the path's file.
void LoopbackServer::compressionBomb(const std::string& path, std::size_t decodedBytes) {
  setFile(path, gzipZeros(decodedBytes));
  impl_->changeRule(path, [&](Rule& r) { r.contentEncoding = "gzip"; });
}

// Files and request counts are kept.
void LoopbackServer::heal(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->rules.erase(path);
}

// Looks the path up without adding it; one never requested gives 0.
int LoopbackServer::requestCount(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->counts.find(path);
  return it == impl_->counts.end() ? 0 : it->second;
}

}  // namespace qm::test
