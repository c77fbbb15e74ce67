#pragma once
// The HTTP client: GET into memory, into a decoded picture, or into a file, with progress
// and an error text when the connection fails or the status is 400 or above.
//
//   HttpRequest request = http.get(url);
//   co_await request;                      // inside a Routine: resumes when done
//   if (request.failed()) log.write(request.error());
//
// A request is owned by whoever issued it; dropping it (or stopping the routine that holds
// it) cancels the transfer. Requests advance when the client is polled, once a frame.

#include "engine/Picture.h"
#include "engine/Routine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace qm {

enum class HttpTarget { Memory, Picture, File };

// What stopped a request. A body that came whole but cannot be used (no picture in it, or
// more than the cap allows) is the server's doing, not the network's: trying again brings
// the same body, so callers tell it from a lost connection.
enum class HttpFailure {
  None,
  Connection,   // it did not come through: no connection, a timeout, a break, a redirect loop
  Status,       // answered with a status of 400 or above
  TooLarge,     // the body is over the cap of its target
  NotAPicture,  // the body came whole and does not decode as a picture
  File,         // a file:// URL cannot be read, or the file it goes into cannot be written
  Refused,      // the URL or a redirect was refused before anything was asked
  TooSlow,      // the server sends, but slower than the minimum rate: a trickle, not a lost connection
};

// What the implementation fills in as the transfer goes; read through HttpRequest.
struct HttpTransfer {
  std::string url;
  HttpTarget target = HttpTarget::Memory;
  std::string filePath;  // for HttpTarget::File: the final name

  bool done = false;
  float progress = 0;  // 0..1; 1 when done
  long status = 0;     // the HTTP status, 0 when none came (file://, failed connection)
  std::string error;   // empty on success
  HttpFailure failure = HttpFailure::None;
  std::string body;    // for Memory (and the raw bytes of a Picture while it comes)
  PicturePtr picture;  // for Picture, once decoded
  std::uint64_t bytesReceived = 0;

  bool cancelled = false;  // set when the owner let go; the implementation drops it

  // Ends it with why it failed (empty: it did not) and how. Half a body is no body; an
  // error page, though, is whole and says what went wrong.
  void end(std::string why, HttpFailure kind) {
    if (!why.empty() && status < 400) body.clear();
    failure = why.empty() ? HttpFailure::None : kind;
    error = std::move(why);
    progress = 1;
    done = true;
  }
};

class HttpRequest {
 public:
  HttpRequest() = default;
  explicit HttpRequest(std::shared_ptr<HttpTransfer> t) : t_(std::move(t)) {}
  HttpRequest(HttpRequest&&) noexcept = default;
  HttpRequest& operator=(HttpRequest&& o) noexcept {
    if (this != &o) {
      cancel();
      t_ = std::move(o.t_);
    }
    return *this;
  }
  ~HttpRequest() { cancel(); }

  bool valid() const { return static_cast<bool>(t_); }
  const std::string& url() const { return t_ ? t_->url : noText(); }
  bool isDone() const { return !t_ || t_->done; }
  float progress() const { return t_ ? t_->progress : 0.0f; }
  long status() const { return t_ ? t_->status : 0; }
  bool failed() const { return isDone() && !error().empty(); }
  const std::string& error() const;
  HttpFailure failure() const { return t_ ? t_->failure : HttpFailure::Connection; }
  const std::string& text() const { return t_ ? t_->body : noText(); }
  PicturePtr picture() const { return t_ ? t_->picture : nullptr; }
  const std::string& filePath() const { return t_ ? t_->filePath : noText(); }

  // Lets go of the transfer; the client stops it at its next poll.
  void cancel() {
    if (t_ && !t_->done) t_->cancelled = true;
    t_.reset();
  }

  WaitUntilAwaiter operator co_await() const {
    auto t = t_;
    return waitUntil([t] { return !t || t->done; });
  }

 private:
  static const std::string& noText();
  std::shared_ptr<HttpTransfer> t_;
};

inline const std::string& HttpRequest::noText() {
  static const std::string kEmpty;
  return kEmpty;
}

inline const std::string& HttpRequest::error() const {
  static const std::string kNoRequest = "no request";
  return t_ ? t_->error : kNoRequest;
}

// Options of one request. A zero means "the client's default".
struct HttpOptions {
  std::uint64_t maxBytes = 0;
  double connectTimeout = 0;  // seconds to establish the connection
  double stallTimeout = 0;    // seconds without a byte before giving up
  // file:// reads a local file. Only the system's own cache may ask for it: a URL from a
  // marker table must never reach the disk. A redirect never leads to a file either way.
  bool allowFileUrl = false;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // GET into memory.
  HttpRequest get(std::string url, HttpOptions options = {}) {
    return start(std::move(url), HttpTarget::Memory, {}, options);
  }
  // GET and decode the body as a picture (PNG or JPEG).
  HttpRequest getPicture(std::string url, HttpOptions options = {}) {
    return start(std::move(url), HttpTarget::Picture, {}, options);
  }
  // GET into a file: the body goes to a temporary file in the folder of temporaries
  // beside path (see Files.h), renamed over path only when complete.
  HttpRequest getFile(std::string url, std::string path, HttpOptions options = {}) {
    return start(std::move(url), HttpTarget::File, std::move(path), options);
  }

  // Advances every transfer; never blocks. Called once a frame.
  virtual void poll() = 0;
  // Transfers not yet done.
  virtual std::size_t activeCount() const = 0;

 protected:
  virtual HttpRequest start(std::string url, HttpTarget target, std::string path, HttpOptions options) = 0;
};

}  // namespace qm
