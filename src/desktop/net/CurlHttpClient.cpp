#include "desktop/net/CurlHttpClient.h"

#include "services/net/HttpRules.h"
#include "platform/Pictures.h"
#include "services/store/TemporaryFiles.h"
#include "desktop/store/DiskFaults.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

namespace qm {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Setting a transfer up (connection, request) costs curl up to a quarter of a millisecond:
// a burst of requests is let in a few a frame.
constexpr int kStartsPerPoll = 4;

// One part of url as curl understands it; empty when url does not parse.
std::string urlPart(const std::string& url, CURLUPart part, unsigned flags = 0) {
  std::string out;
  CURLU* u = curl_url();
  if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* value = nullptr;
    if (curl_url_get(u, part, &value, flags) == CURLUE_OK && value) out = value;
    curl_free(value);
  }
  curl_url_cleanup(u);
  return out;
}

// "host:port", the way a user would check it.
std::string destinationOf(const std::string& url) {
  const std::string host = urlPart(url, CURLUPART_HOST);
  if (host.empty()) return url;
  return host + ":" + urlPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

std::string errnoText(int error) { return std::system_category().message(error); }

// 0, or the errno of the write that failed.
int writeAll(int fd, const char* data, std::size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t n = DiskFaults::write(fd, data, size, path);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Whether the owner still wants what the worker makes: the one decision both threads take.
enum Claim : int { Open, Dropped, Kept };
using Handoff = std::shared_ptr<std::atomic<int>>;

// The owner let go. Too late once a whole file is being renamed into place.
void drop(const Handoff& handoff) {
  int open = Open;
  handoff->compare_exchange_strong(open, Dropped);
}

enum class TaskKind {
  Prepare,  // make the temporary file beside finalPath
  Decode,   // decode bytes into a picture
  Commit,   // flush and close fd, rename tempPath to finalPath
};

}  // namespace

struct CurlHttpClient::Task {
  TaskKind kind = TaskKind::Decode;
  Job* job = nullptr;
  Handoff handoff = std::make_shared<std::atomic<int>>(Open);
  const Pictures* pictures = nullptr;
  std::string bytes;
  int fd = -1;
  std::string tempPath, finalPath;
  std::optional<Result<Picture>> picture;
  int error = 0;  // errno of the file operation that failed
};

// Work that would stall a frame if poll() did it: decoding a picture, and every change to
// the file system, which can wait milliseconds on the journal while other files are being
// flushed. One thread, tasks in the order they came.
class CurlHttpClient::Worker {
 public:
  Worker() : thread_([this] { run(); }) {}
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    // Files made for transfers that will never run.
    for (Task& t : finished_) {
      if (t.kind != TaskKind::Prepare || t.fd < 0) continue;
      ::close(t.fd);
      ::unlink(t.tempPath.c_str());
    }
  }

  void post(Task task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

  std::vector<Task> takeFinished() {
    std::lock_guard lock(mutex_);
    return std::exchange(finished_, {});
  }

 private:
  void run() {
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
        // The client is going away: nobody waits for any outcome.
        if (stopping_) drop(task.handoff);
      }
      const bool wanted = *task.handoff == Open;
      switch (task.kind) {
        case TaskKind::Prepare:
          if (wanted) prepare(task);
          break;
        case TaskKind::Decode:
          if (wanted) task.picture.emplace(task.pictures->decode(task.bytes));
          task.bytes = {};
          break;
        case TaskKind::Commit: commit(task); break;
      }
      std::lock_guard lock(mutex_);
      finished_.push_back(std::move(task));
    }
  }

  static void prepare(Task& t) {
    TemporaryFile made = openTemporaryBeside(t.finalPath);
    if (made.fd < 0) t.error = errno;
    t.fd = made.fd;
    t.tempPath = std::move(made.path);
  }

  static void commit(Task& t) {
    if (*t.handoff == Open && DiskFaults::sync(t.fd, t.finalPath) != 0) t.error = errno;
    if (::close(t.fd) != 0 && t.error == 0) t.error = errno;
    t.fd = -1;
    int open = Open;
    if (t.error == 0 && t.handoff->compare_exchange_strong(open, Kept)) {
      if (DiskFaults::rename(t.tempPath.c_str(), t.finalPath.c_str()) == 0) return;
      t.error = errno;
    }
    ::unlink(t.tempPath.c_str());
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  std::vector<Task> finished_;
  bool stopping_ = false;
  std::thread thread_;
};

// curl's multi handle in its socket form: curl says which sockets it waits on and when
// its next timeout falls, and poll() hands it the sockets that are ready, within a budget.
struct CurlHttpClient::Multi {
  CURLM* handle = curl_multi_init();
  std::map<curl_socket_t, int> sockets;  // socket → CURL_POLL_IN / OUT / INOUT
  std::optional<SteadyClock::time_point> timer;
  curl_socket_t lastServed = -1;  // where the previous poll's turn ended
  SteadyClock::time_point deadline;  // the end of this poll's budget
  std::uint64_t turn = 0;            // counts polls

  curl_slist* requestHeaders = curl_slist_append(nullptr, "Accept-Encoding: identity");

  Multi() {
    curl_multi_setopt(handle, CURLMOPT_SOCKETFUNCTION, &Multi::onSocket);
    curl_multi_setopt(handle, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(handle, CURLMOPT_TIMERFUNCTION, &Multi::onTimer);
    curl_multi_setopt(handle, CURLMOPT_TIMERDATA, this);
  }
  ~Multi() {
    curl_multi_cleanup(handle);
    curl_slist_free_all(requestHeaders);
  }

  static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    auto& m = *static_cast<Multi*>(self);
    if (what == CURL_POLL_REMOVE)
      m.sockets.erase(socket);
    else
      m.sockets[socket] = what;
    return 0;
  }
  static int onTimer(CURLM*, long milliseconds, void* self) {
    auto& m = *static_cast<Multi*>(self);
    if (milliseconds < 0)
      m.timer.reset();
    else
      m.timer = SteadyClock::now() + std::chrono::milliseconds(milliseconds);
    return 0;
  }
};

struct CurlHttpClient::Job : RuledRequest {
  enum class Phase {
    Failed,        // refused before it began; completes at the next poll
    Queued,        // waits for a place among the transfers running at once
    Preparing,     // File target: the worker makes its temporary file
    Transferring,  // curl has it
    Finishing,     // the worker decodes or commits it
    Done,
  };

  explicit Job(RuledRequest request) : RuledRequest(std::move(request)) {}

  const Multi* multi = nullptr;
  Phase phase = Phase::Queued;
  bool paused = false;     // held back until the next poll: this one's budget is spent
  std::uint64_t lastTurn = 0;  // the latest poll in which it took bytes
  Handoff handoff;  // while the worker has it
  CURL* easy = nullptr;
  char curlError[CURL_ERROR_SIZE] = {};
  long maxRedirects = 0;

  std::string statusLine;  // of the latest response, e.g. "HTTP/1.1 404 Not Found"; empty until one came
  std::string location;    // the latest Location header, to name a refused redirect
  std::string contentEncoding;  // of the latest response, in lowercase; empty when none
  std::string failure;     // why we stopped it ourselves
  HttpFailure failureKind = HttpFailure::Connection;

  bool activity = false;   // a byte came since the last poll
  bool connected = false;
  SteadyClock::time_point lastActivity;
  SteadyClock::time_point windowStart;  // of the current rate window
  std::uint64_t windowBytes = 0;        // bytesReceived when it began

  std::string tempPath;  // File target: where the body goes until it is complete
  int fd = -1;
};

CurlHttpClient::CurlHttpClient(const Pictures& pictures, HttpClientSettings settings)
    : RuledHttpClient(std::move(settings)), pictures_(pictures) {
  static std::once_flag curlReady;
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = std::make_unique<Multi>();
}

CurlHttpClient::~CurlHttpClient() {
  // The worker closes and removes the files it holds; then the rest go.
  worker_.reset();
  for (auto& job : jobs_) release(*job);
}

void CurlHttpClient::enqueue(RuledRequest request) {
  auto job = std::make_unique<Job>(std::move(request));
  Job& j = *job;
  j.multi = multi_.get();
  j.maxRedirects = settings_.maxRedirects;
  if (!j.refusal.empty()) {
    j.failure = j.refusal;
    j.failureKind = HttpFailure::Refused;
    j.phase = Job::Phase::Failed;
  }
  jobs_.push_back(std::move(job));
}

void CurlHttpClient::admit() {
  std::size_t running = 0;
  for (const auto& job : jobs_)
    running += job->phase == Job::Phase::Preparing || job->phase == Job::Phase::Transferring;
  int started = 0;
  for (auto& job : jobs_) {
    if (running >= settings_.maxTransfers || started >= kStartsPerPoll) return;
    Job& j = *job;
    if (j.phase != Job::Phase::Queued) continue;
    ++started;
    ++running;
    if (j.transfer->target == HttpTarget::File) {
      // Made only now, so that a long queue holds no open files; beside the final name, so
      // that the rename stays within one file system.
      Task task;
      task.kind = TaskKind::Prepare;
      task.job = &j;
      task.finalPath = j.transfer->filePath;
      post(j, std::move(task));
    } else {
      begin(j);
    }
  }
}

void CurlHttpClient::begin(Job& j) {
  if (!configure(j)) {
    if (j.failure.empty()) j.failure = "Cannot start a transfer of " + j.transfer->url;
    j.phase = Job::Phase::Failed;
    return;
  }
  j.phase = Job::Phase::Transferring;
  j.lastActivity = SteadyClock::now();
}

void CurlHttpClient::post(Job& j, Task task) {
  if (!worker_) worker_ = std::make_unique<Worker>();
  j.handoff = task.handoff;
  j.phase = task.kind == TaskKind::Prepare ? Job::Phase::Preparing : Job::Phase::Finishing;
  worker_->post(std::move(task));
}

bool CurlHttpClient::configure(Job& j) {
  CURL* easy = curl_easy_init();
  if (!easy) return false;
  j.easy = easy;
  bool ok = true;
  auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
  set(CURLOPT_URL, j.transfer->url.c_str());
  set(CURLOPT_PRIVATE, static_cast<void*>(&j));
  set(CURLOPT_ERRORBUFFER, j.curlError);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_USERAGENT, "Quillmark/0.1");
  set(CURLOPT_HEADERFUNCTION, &CurlHttpClient::onHeader);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&j));
  set(CURLOPT_WRITEFUNCTION, &CurlHttpClient::onBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&j));
  set(CURLOPT_PROTOCOLS_STR, j.allowFileUrl ? "http,https,file" : "http,https");
  // A redirect comes from the server: it must never reach the local disk.
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, j.maxRedirects);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(j.connectTimeout * 1000));
  // Refuses at once a body whose announced length is over the cap; onBody counts the rest.
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(j.maxBytes));
  // Bodies come unencoded: curl would inflate a compressed piece whole within one poll, and
  // a few kilobytes of a compression bomb inflate to megabytes. A server that encodes all
  // the same is refused in onBody.
  set(CURLOPT_HTTPHEADER, multi_->requestHeaders);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings_.caBundle.empty()) set(CURLOPT_CAINFO, settings_.caBundle.c_str());
  // The stall timeout is ours (watchStalls) rather than CURLOPT_LOW_SPEED_TIME: curl
  // averages the speed over five seconds, so a transfer that stopped would run on for up
  // to five seconds past the limit, and it counts only whole seconds.
  if (!ok) {
    j.failure = "Cannot set up the transfer of " + j.transfer->url + " (this libcurl lacks an option)";
    return false;
  }
  if (curl_multi_add_handle(multi_->handle, easy) != CURLM_OK) return false;
  return true;
}

std::size_t CurlHttpClient::onHeader(char* data, std::size_t size, std::size_t count, void* job) {
  Job& j = *static_cast<Job*>(job);
  const std::size_t n = size * count;
  j.activity = true;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  auto lower = [](std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
  };
  if (line.starts_with("HTTP/")) {
    if (j.statusLine.empty()) {
      // The rate counts the body from here: a server slow to answer at all is held to
      // the connect and stall timeouts, as in a browser.
      j.windowStart = SteadyClock::now();
      j.windowBytes = j.transfer->bytesReceived;
    }
    j.statusLine = line;
    j.location.clear();
    j.contentEncoding.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    const std::string name = lower(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (name == "location") j.location = value;
    if (name == "content-encoding") j.contentEncoding = lower(value);
  }
  return n;
}

std::size_t CurlHttpClient::onBody(char* data, std::size_t size, std::size_t count, void* job) {
  Job& j = *static_cast<Job*>(job);
  HttpTransfer& t = *j.transfer;
  const std::size_t n = size * count;
  j.activity = true;
  if (!j.contentEncoding.empty() && j.contentEncoding != "identity") {
    j.failure = "Refused a body sent with Content-Encoding \"" + j.contentEncoding +
                "\": the request asked for an unencoded one";
    return CURL_WRITEFUNC_ERROR;
  }
  // curl keeps the bytes and offers them again when the transfer is resumed. Every
  // transfer takes at least one piece a poll, however the budget went.
  if (!j.local && j.lastTurn == j.multi->turn && SteadyClock::now() > j.multi->deadline) {
    j.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  j.lastTurn = j.multi->turn;
  if (t.bytesReceived + n > j.maxBytes) {
    j.failure = tooLargeText(j.maxBytes);
    j.failureKind = HttpFailure::TooLarge;
    return CURL_WRITEFUNC_ERROR;
  }
  curl_off_t length = -1;
  curl_easy_getinfo(j.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (t.target == HttpTarget::File) {
    long status = 0;
    curl_easy_getinfo(j.easy, CURLINFO_RESPONSE_CODE, &status);
    // An error page never lands in the file; the status says what went wrong.
    if (status >= 400) return CURL_WRITEFUNC_ERROR;
    if (const int error = writeAll(j.fd, data, n, t.filePath)) {
      j.failure = "Cannot write file " + t.filePath + ": " + errnoText(error);
      j.failureKind = HttpFailure::File;
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    if (t.body.empty() && length > 0 && static_cast<std::uint64_t>(length) <= j.maxBytes)
      t.body.reserve(static_cast<std::size_t>(length));
    t.body.append(data, n);
  }
  t.bytesReceived += n;
  if (length > 0) t.progress = static_cast<float>(std::min(1.0, static_cast<double>(t.bytesReceived) / length));
  return n;
}

void CurlHttpClient::poll() {
  for (auto& job : jobs_) {
    Job& j = *job;
    if (!j.transfer->cancelled || j.phase == Job::Phase::Done) continue;
    if (j.phase == Job::Phase::Preparing || j.phase == Job::Phase::Finishing) {
      // The worker's task points at the job: it goes when the task is back.
      drop(j.handoff);
    } else {
      release(j);
      j.phase = Job::Phase::Done;
    }
  }

  admit();
  driveSockets();
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_->handle, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    void* job = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &job);
    transferEnded(*static_cast<Job*>(job), message->data.result);
  }

  watchStalls();
  for (auto& job : jobs_)
    if (job->phase == Job::Phase::Failed) finish(*job, job->failure, job->failureKind);
  collectFinished();
  std::erase_if(jobs_, [](const auto& job) { return job->phase == Job::Phase::Done; });
}

void CurlHttpClient::driveSockets() {
  Multi& m = *multi_;
  const auto begin = SteadyClock::now();
  ++m.turn;
  m.deadline = begin + std::chrono::duration_cast<SteadyClock::duration>(
                           std::chrono::duration<double>(settings_.pollBudget));
  // Resuming hands over the bytes curl held back (a read buffer each); what comes after
  // them waits for the sockets below. A transfer may end right here.
  for (std::size_t i = 0; i < jobs_.size(); ++i) {
    Job& j = *jobs_[i];
    if (!j.paused || j.phase != Job::Phase::Transferring) continue;
    j.paused = false;
    const CURLcode resumed = curl_easy_pause(j.easy, CURLPAUSE_CONT);
    if (resumed != CURLE_OK) transferEnded(j, resumed);
  }
  int running = 0;
  if (m.timer && SteadyClock::now() >= *m.timer) {
    m.timer.reset();
    curl_multi_socket_action(m.handle, CURL_SOCKET_TIMEOUT, 0, &running);
  }

  // The turn starts after the socket where the last one ended, so that under load every
  // socket is served in its turn rather than the lowest-numbered ones every frame.
  std::vector<pollfd> ready;
  ready.reserve(m.sockets.size());
  auto from = m.sockets.upper_bound(m.lastServed);
  for (auto it = from; it != m.sockets.end(); ++it) ready.push_back({it->first, 0, 0});
  for (auto it = m.sockets.begin(); it != from; ++it) ready.push_back({it->first, 0, 0});
  for (pollfd& p : ready) {
    const int what = m.sockets[p.fd];
    p.events = static_cast<short>(((what & CURL_POLL_IN) ? POLLIN : 0) | ((what & CURL_POLL_OUT) ? POLLOUT : 0));
  }
  if (ready.empty() || ::poll(ready.data(), ready.size(), 0) <= 0) return;
  for (const pollfd& p : ready) {
    if (p.revents == 0) continue;
    const int mask = ((p.revents & (POLLIN | POLLHUP)) ? CURL_CSELECT_IN : 0) |
                     ((p.revents & POLLOUT) ? CURL_CSELECT_OUT : 0) | ((p.revents & POLLERR) ? CURL_CSELECT_ERR : 0);
    curl_multi_socket_action(m.handle, p.fd, mask, &running);
    m.lastServed = p.fd;
    if (SteadyClock::now() > m.deadline) break;
  }
}

void CurlHttpClient::watchStalls() {
  const auto now = SteadyClock::now();
  for (auto& job : jobs_) {
    Job& j = *job;
    if (j.phase != Job::Phase::Transferring) continue;
    const double windowSeconds = std::chrono::duration<double>(now - j.windowStart).count();
    if (!j.statusLine.empty() && settings_.rateWindow > 0 && windowSeconds >= settings_.rateWindow) {
      const std::uint64_t brought = j.transfer->bytesReceived - j.windowBytes;
      if (static_cast<double>(brought) < settings_.minimumRate * windowSeconds) {
        curl_easy_getinfo(j.easy, CURLINFO_RESPONSE_CODE, &j.transfer->status);
        finish(j, tooSlowText(brought, settings_.rateWindow, settings_.minimumRate), HttpFailure::TooSlow);
        continue;
      }
      j.windowStart = now;
      j.windowBytes = j.transfer->bytesReceived;
    }
    if (j.activity) {
      j.activity = false;
      j.connected = true;
      j.lastActivity = now;
      continue;
    }
    if (!j.connected) {
      curl_off_t connectTime = 0;
      curl_easy_getinfo(j.easy, CURLINFO_CONNECT_TIME_T, &connectTime);
      if (connectTime > 0) {
        j.connected = true;
        j.lastActivity = now;
      }
    }
    // Until the connection stands, curl's connect timeout is the one that counts; the
    // sum only keeps a transfer from waiting forever if curl never reports it connected.
    const double limit = j.connected ? j.stallTimeout : j.connectTimeout + j.stallTimeout;
    if (std::chrono::duration<double>(now - j.lastActivity).count() > limit) {
      curl_easy_getinfo(j.easy, CURLINFO_RESPONSE_CODE, &j.transfer->status);
      finish(j, stalledText(j.stallTimeout));
    }
  }
}

void CurlHttpClient::transferEnded(Job& j, int curlCode) {
  HttpTransfer& t = *j.transfer;
  const auto code = static_cast<CURLcode>(curlCode);
  curl_easy_getinfo(j.easy, CURLINFO_RESPONSE_CODE, &t.status);
  const char* effective = nullptr;
  curl_easy_getinfo(j.easy, CURLINFO_EFFECTIVE_URL, &effective);
  const std::string where = effective ? effective : t.url;
  curl_off_t connectTime = 0;
  curl_easy_getinfo(j.easy, CURLINFO_CONNECT_TIME_T, &connectTime);
  curl_off_t length = -1;
  curl_easy_getinfo(j.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  const std::string detail = j.curlError[0] ? j.curlError : curl_easy_strerror(code);

  std::string error;
  HttpFailure kind = HttpFailure::Connection;
  if (t.status >= 400) {
    kind = HttpFailure::Status;
    // The server's own word is the clearest reason, even when its body broke off after it.
    error = j.statusLine.find(std::to_string(t.status)) != std::string::npos
                ? j.statusLine
                : "HTTP status " + std::to_string(t.status);
  } else if (!j.failure.empty()) {
    error = j.failure;
    kind = j.failureKind;
  } else {
    switch (code) {
      case CURLE_OK: break;
      case CURLE_COULDNT_RESOLVE_HOST: error = "Cannot resolve destination host " + destinationOf(where); break;
      case CURLE_COULDNT_CONNECT: error = cannotConnectText(destinationOf(where)); break;
      case CURLE_OPERATION_TIMEDOUT:
        error = connectTime == 0 ? cannotConnectText(destinationOf(where)) +
                                       ": no answer within " + secondsText(j.connectTimeout)
                                 : "Request timed out: " + detail;
        break;
      case CURLE_TOO_MANY_REDIRECTS: error = "Too many redirects: more than " + std::to_string(j.maxRedirects); break;
      case CURLE_UNSUPPORTED_PROTOCOL:
        kind = HttpFailure::Refused;
        error = j.location.empty()
                    ? "Refused URL scheme \"" + urlScheme(where) + "\": " + detail
                    : "Refused redirect to scheme \"" + urlScheme(j.location) + "\": only http and https are followed";
        break;
      case CURLE_URL_MALFORMAT:
        // What the URL rules let through and libcurl still cannot parse: the same to the
        // caller as a URL those rules refuse.
        kind = HttpFailure::Refused;
        error = "Refused malformed URL \"" + t.url + "\": " + detail;
        break;
      case CURLE_FILESIZE_EXCEEDED:
        kind = HttpFailure::TooLarge;
        error = tooLargeText(j.maxBytes);
        break;
      case CURLE_PARTIAL_FILE:
      case CURLE_RECV_ERROR:
      case CURLE_SEND_ERROR:
      case CURLE_GOT_NOTHING:
        error = connectionLostText(t.bytesReceived, length, detail);
        break;
      case CURLE_FILE_COULDNT_READ_FILE:
        kind = HttpFailure::File;
        error = "Cannot read file " + urlPart(where, CURLUPART_PATH, CURLU_URLDECODE);
        break;
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_CERTPROBLEM:
        error = "Secure connection to " + destinationOf(where) + " failed: " + detail;
        break;
      default: error = detail; break;
    }
  }
  curl_multi_remove_handle(multi_->handle, j.easy);
  curl_easy_cleanup(j.easy);
  j.easy = nullptr;

  if (!error.empty() || t.target == HttpTarget::Memory) {
    finish(j, std::move(error), kind);
    return;
  }
  Task task;
  task.job = &j;
  if (t.target == HttpTarget::Picture) {
    task.kind = TaskKind::Decode;
    task.pictures = &pictures_;
    task.bytes = std::move(t.body);
    t.body.clear();
  } else {
    task.kind = TaskKind::Commit;
    task.fd = std::exchange(j.fd, -1);
    task.tempPath = std::exchange(j.tempPath, {});
    task.finalPath = t.filePath;
  }
  post(j, std::move(task));
}

void CurlHttpClient::collectFinished() {
  if (!worker_) return;
  for (Task& task : worker_->takeFinished()) {
    Job& j = *task.job;
    HttpTransfer& t = *j.transfer;
    j.handoff.reset();
    if (task.kind == TaskKind::Prepare) {
      j.fd = task.fd;
      j.tempPath = std::move(task.tempPath);
      if (t.cancelled) {
        release(j);
        j.phase = Job::Phase::Done;
      } else if (task.error != 0) {
        finish(j, "Cannot write file " + t.filePath + ": " + errnoText(task.error), HttpFailure::File);
      } else {
        begin(j);
      }
    } else if (t.cancelled) {
      j.phase = Job::Phase::Done;
    } else if (task.kind == TaskKind::Decode) {
      if (task.picture && task.picture->ok()) {
        t.picture = std::make_shared<const Picture>(std::move(task.picture->value()));
        finish(j, {});
      } else {
        finish(j,
               "Cannot decode picture from " + t.url + ": " +
                   (task.picture ? task.picture->error() : std::string("not decoded")),
               HttpFailure::NotAPicture);
      }
    } else {
      finish(j, task.error ? "Cannot write file " + t.filePath + ": " + errnoText(task.error) : std::string(),
             HttpFailure::File);
    }
  }
}

void CurlHttpClient::finish(Job& j, std::string error, HttpFailure kind) {
  release(j);
  j.transfer->end(std::move(error), kind);
  j.phase = Job::Phase::Done;
}

void CurlHttpClient::release(Job& j) {
  if (j.easy) {
    curl_multi_remove_handle(multi_->handle, j.easy);
    curl_easy_cleanup(j.easy);
    j.easy = nullptr;
  }
  if (j.fd >= 0) ::close(j.fd);
  j.fd = -1;
  if (!j.tempPath.empty()) ::unlink(j.tempPath.c_str());
  j.tempPath.clear();
}

}  // namespace qm
