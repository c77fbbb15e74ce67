#include "browser/net/FetchHttpClient.h"

#include "platform/FileUrl.h"
#include "platform/Files.h"
#include "services/net/HttpRules.h"
#include "platform/Pictures.h"
#include "services/store/TemporaryFiles.h"
#include "browser/store/PersistentFolder.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace qm {
namespace {

// The fetches live on the JavaScript side, by id. A fetch's phase: asked, its headers came,
// its body is whole, or it failed (kind says how).
enum Phase : int { Asked = 0, Answered = 1, Whole = 2, Broken = 3 };
enum Broke : int { Lost = 0, OverCap = 1 };

// What qm_fetch_state reports, in this order.
struct FetchState {
  double status = 0;
  double length = -1;  // the announced Content-Length; -1 when none
  double activity = 0;  // counts the events so far: headers and pieces of body
  double pending = 0;   // body bytes not yet taken
  double broke = Lost;
};

EM_JS(void, qm_fetch_begin, (int id, const char* url, double maxBytes, int stopAtErrorStatus), {
  const fetches = Module.qmFetches || (Module.qmFetches = new Map());
  const f = {
    controller: new AbortController(),
    phase: 0,
    status: 0,
    statusText: "",
    length: -1,
    activity: 0,
    received: 0,
    chunks: [],
    pending: 0,
    broke: 0,
    error: "",
  };
  fetches.set(id, f);
  const breakWith = (kind, error) => {
    if (f.phase >= 2) return;
    f.phase = 3;
    f.broke = kind;
    f.error = error;
    f.controller.abort();
  };
  // credentials: a marker table's URL must not carry the user's cookies for its site.
  fetch(UTF8ToString(url), { signal: f.controller.signal, credentials: "omit", cache: "no-store" })
    .then(async (response) => {
      f.status = response.status;
      f.statusText = response.statusText;
      const length = response.headers.get("Content-Length");
      f.length = length === null ? -1 : Number(length);
      f.phase = 1;
      f.activity++;
      if (stopAtErrorStatus && response.status >= 400) {
        f.controller.abort();
        f.phase = 2;
        return;
      }
      const encoded = response.headers.get("Content-Encoding") !== null;
      if (f.length > maxBytes && !encoded) return breakWith(1, "");
      if (!response.body) {
        f.phase = 2;
        return;
      }
      const reader = response.body.getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (f.phase >= 2) return;
        if (done) break;
        f.received += value.length;
        f.activity++;
        if (f.received > maxBytes) return breakWith(1, "");
        f.chunks.push(value);
        f.pending += value.length;
      }
      // A body that ends before its announced length is half an answer, whatever the
      // browser made of it.
      if (!encoded && f.length >= 0 && f.received < f.length)
        return breakWith(0, "the body ended after " + f.received + " of " + f.length + " bytes");
      f.phase = 2;
    })
    .catch((error) => breakWith(0, String((error && error.message) || error)));
});

EM_JS(int, qm_fetch_state, (int id, FetchState* out), {
  const f = Module.qmFetches.get(id);
  const at = out >> 3;
  HEAPF64[at] = f.status;
  HEAPF64[at + 1] = f.length;
  HEAPF64[at + 2] = f.activity;
  HEAPF64[at + 3] = f.pending;
  HEAPF64[at + 4] = f.broke;
  return f.phase;
});

// Moves the pending body bytes (exactly capacity of them: qm_fetch_state's pending) to into.
EM_JS(void, qm_fetch_take, (int id, char* into, int capacity), {
  const f = Module.qmFetches.get(id);
  let at = into;
  for (const chunk of f.chunks) {
    HEAPU8.set(chunk, at);
    at += chunk.length;
  }
  f.chunks = [];
  f.pending = 0;
});

// The status text (which 0) or the browser's reason for a failure (which 1), into a buffer
// of capacity bytes; returns the bytes the text needs.
EM_JS(int, qm_fetch_text, (int id, int which, char* into, int capacity), {
  const f = Module.qmFetches.get(id);
  const text = which == 0 ? f.statusText : f.error;
  if (capacity > 0) stringToUTF8(text, into, capacity);
  return lengthBytesUTF8(text) + 1;
});

EM_JS(void, qm_fetch_end, (int id), {
  const f = Module.qmFetches.get(id);
  if (!f) return;
  if (f.phase < 2) {
    f.phase = 3;
    f.controller.abort();
  }
  Module.qmFetches.delete(id);
});

std::string fetchText(int id, int which) {
  std::string text(static_cast<std::size_t>(qm_fetch_text(id, which, nullptr, 0)), '\0');
  qm_fetch_text(id, which, text.data(), static_cast<int>(text.size()));
  text.pop_back();
  return text;
}

// "host:port" of an http(s) URL, the way a user would check it.
std::string destinationOf(const std::string& url) {
  const auto start = url.find("://");
  if (start == std::string::npos) return url;
  std::string authority = url.substr(start + 3, url.find_first_of("/?#", start + 3) - (start + 3));
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (authority.find(':') == std::string::npos || authority.back() == ']')
    authority += urlScheme(url) == "https" ? ":443" : ":80";
  return authority;
}

double nowSeconds() { return emscripten_get_now() / 1000; }

}  // namespace

struct FetchHttpClient::Job : RuledRequest {
  enum class Step { Refused, Queued, Local, Fetching, Done };

  explicit Job(RuledRequest request) : RuledRequest(std::move(request)) {}

  Step step = Step::Queued;
  int id = 0;  // of the fetch, while Fetching

  double activity = 0;
  bool answered = false;
  double lastActivity = 0;
  double windowStart = 0;
  std::uint64_t windowBytes = 0;

  std::string tempPath;  // File target: where the body goes until it is whole
  int fd = -1;
};

FetchHttpClient::FetchHttpClient(const Pictures& pictures, Files& files, HttpClientSettings settings)
    : RuledHttpClient(std::move(settings)), pictures_(pictures), files_(files) {}

FetchHttpClient::~FetchHttpClient() {
  for (auto& job : jobs_) release(*job);
}

void FetchHttpClient::enqueue(RuledRequest request) {
  auto job = std::make_unique<Job>(std::move(request));
  if (!job->refusal.empty()) job->step = Job::Step::Refused;
  else if (job->local) job->step = Job::Step::Local;
  jobs_.push_back(std::move(job));
}

void FetchHttpClient::poll() {
  const double now = nowSeconds();
  std::size_t running = 0;
  for (auto& job : jobs_) running += job->step == Job::Step::Fetching;
  for (auto& job : jobs_) {
    Job& j = *job;
    if (j.transfer->cancelled) {
      release(j);
      j.step = Job::Step::Done;
      continue;
    }
    switch (j.step) {
      case Job::Step::Refused: finish(j, j.refusal, HttpFailure::Refused); break;
      case Job::Step::Local: readLocal(j); break;
      case Job::Step::Queued:
        if (running < settings_.maxTransfers) {
          ++running;
          begin(j);
        }
        break;
      case Job::Step::Fetching: take(j, now); break;
      case Job::Step::Done: break;
    }
  }
  std::erase_if(jobs_, [](const auto& job) { return job->step == Job::Step::Done; });
}

void FetchHttpClient::begin(Job& j) {
  HttpTransfer& t = *j.transfer;
  if (t.target == HttpTarget::File) {
    TemporaryFile made = openTemporaryBeside(t.filePath);
    if (made.fd < 0) return finish(j, "Cannot write file " + t.filePath + ": " + std::strerror(errno), HttpFailure::File);
    j.fd = made.fd;
    j.tempPath = std::move(made.path);
  }
  j.id = nextId_++;
  j.step = Job::Step::Fetching;
  j.lastActivity = j.windowStart = nowSeconds();
  // An error page never lands in a file: its status says what went wrong.
  qm_fetch_begin(j.id, t.url.c_str(), static_cast<double>(j.maxBytes), t.target == HttpTarget::File);
}

void FetchHttpClient::readLocal(Job& j) {
  HttpTransfer& t = *j.transfer;
  const std::string path = filePathOfUrl(t.url);
  if (!files_.isFile(path)) return finish(j, "Cannot read file " + path, HttpFailure::File);
  std::optional<std::string> body = files_.readAll(path);
  if (!body) return finish(j, "Cannot read file " + path, HttpFailure::File);
  if (body->size() > j.maxBytes) return finish(j, tooLargeText(j.maxBytes), HttpFailure::TooLarge);
  t.bytesReceived = body->size();
  if (t.target == HttpTarget::File) {
    if (Status written = files_.writeAll(t.filePath, *body); !written)
      return finish(j, "Cannot write file " + t.filePath + ": " + written.error(), HttpFailure::File);
  } else {
    t.body = std::move(*body);
  }
  complete(j);
}

void FetchHttpClient::take(Job& j, double now) {
  HttpTransfer& t = *j.transfer;
  FetchState state;
  const int phase = qm_fetch_state(j.id, &state);
  t.status = static_cast<long>(state.status);
  if (state.activity != j.activity) {
    j.activity = state.activity;
    j.lastActivity = now;
  }
  if (!j.answered && t.status != 0) {
    // The headers came. The rate counts the body from here: a server that never answers
    // is one that cannot be reached, as the connect and stall timeouts below say.
    j.answered = true;
    j.windowStart = now;
    j.windowBytes = t.bytesReceived;
  }
  if (state.pending > 0) {
    const auto n = static_cast<std::size_t>(state.pending);
    if (t.target == HttpTarget::File) {
      std::string piece(n, '\0');
      qm_fetch_take(j.id, piece.data(), static_cast<int>(n));
      for (std::string_view left = piece; !left.empty();) {
        const ssize_t wrote = ::write(j.fd, left.data(), left.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return finish(j, "Cannot write file " + t.filePath + ": " + std::strerror(errno), HttpFailure::File);
        left.remove_prefix(static_cast<std::size_t>(wrote));
      }
    } else {
      const std::size_t had = t.body.size();
      t.body.resize(had + n);
      qm_fetch_take(j.id, t.body.data() + had, static_cast<int>(n));
    }
    t.bytesReceived += n;
  }
  if (state.length > 0)
    t.progress = static_cast<float>(std::min(1.0, static_cast<double>(t.bytesReceived) / state.length));

  if (phase == Broken) {
    if (state.broke == OverCap) return finish(j, tooLargeText(j.maxBytes), HttpFailure::TooLarge);
    const std::string reason = fetchText(j.id, 1);
    if (!j.answered)
      return finish(j, cannotConnectText(destinationOf(t.url)) + " (the browser says: " + reason + ")");
    return finish(j, connectionLostText(t.bytesReceived, static_cast<std::int64_t>(state.length), reason));
  }
  if (phase == Whole) {
    if (t.status >= 400) {
      const std::string text = fetchText(j.id, 0);
      return finish(j, "HTTP status " + std::to_string(t.status) + (text.empty() ? "" : " " + text), HttpFailure::Status);
    }
    return complete(j);
  }

  if (j.answered && settings_.rateWindow > 0 && now - j.windowStart >= settings_.rateWindow) {
    const std::uint64_t brought = t.bytesReceived - j.windowBytes;
    if (static_cast<double>(brought) < settings_.minimumRate * (now - j.windowStart))
      return finish(j, tooSlowText(brought, settings_.rateWindow, settings_.minimumRate), HttpFailure::TooSlow);
    j.windowStart = now;
    j.windowBytes = t.bytesReceived;
  }
  // Until the answer's headers come the browser shows nothing of the connection: the
  // connect timeout and the stall timeout count together.
  const double limit = j.answered ? j.stallTimeout : j.connectTimeout + j.stallTimeout;
  if (now - j.lastActivity > limit) {
    if (!j.answered)
      return finish(j, cannotConnectText(destinationOf(t.url)) + ": no answer within " +
                           secondsText(limit));
    finish(j, stalledText(j.stallTimeout));
  }
}

void FetchHttpClient::complete(Job& j) {
  HttpTransfer& t = *j.transfer;
  if (t.target == HttpTarget::Picture) {
    // On the frame: the browser gives the page no thread to decode on.
    Result<Picture> picture = pictures_.decode(t.body);
    if (!picture) return finish(j, "Cannot decode picture from " + t.url + ": " + picture.error(), HttpFailure::NotAPicture);
    t.picture = std::make_shared<const Picture>(std::move(*picture));
  } else if (t.target == HttpTarget::File && j.fd >= 0) {
    const int closed = ::close(j.fd);
    j.fd = -1;
    if (closed != 0 || ::rename(j.tempPath.c_str(), t.filePath.c_str()) != 0)
      return finish(j, "Cannot write file " + t.filePath + ": " + std::strerror(errno), HttpFailure::File);
    j.tempPath.clear();
    savePersistentFolderSoon();
  }
  finish(j, {});
}

void FetchHttpClient::finish(Job& j, std::string error, HttpFailure kind) {
  release(j);
  j.transfer->end(std::move(error), kind);
  j.step = Job::Step::Done;
}

void FetchHttpClient::release(Job& j) {
  if (j.id != 0) qm_fetch_end(j.id);
  j.id = 0;
  if (j.fd >= 0) ::close(j.fd);
  j.fd = -1;
  // A save may have stored the temporary while the body came: the removal must reach the
  // browser's storage too.
  if (!j.tempPath.empty() && ::unlink(j.tempPath.c_str()) == 0) savePersistentFolderSoon();
  j.tempPath.clear();
}

}  // namespace qm
