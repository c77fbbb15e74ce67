#pragma once
// The HTTP client of the browser, on fetch. The JavaScript beside it starts each request
// and reads the body as it streams in; poll() takes what came since the last frame and
// checks, as the desktop's client does, the caps, the stall timeout and the minimum rate,
// then hands the body over into memory, as a picture, or into a file (made in the folder
// of temporaries beside its name and renamed once whole). Nothing waits.
//
// What the browser keeps to itself: it follows redirects (to its own limit; a loop is a
// connection that failed), it decides which other origins the page may read (CORS: a
// refusal is a connection that failed, with no reason given), and it inflates compressed
// bodies (the caps count the inflated bytes). file:// URLs, for the requests that allow
// them, are read from the data folder through Files.

#include "platform/HttpClientSettings.h"
#include "services/net/RuledHttpClient.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace qm {

class Files;
class Pictures;

class FetchHttpClient final : public RuledHttpClient {
 public:
  FetchHttpClient(const Pictures& pictures, Files& files, HttpClientSettings settings = {});
  FetchHttpClient(const FetchHttpClient&) = delete;
  FetchHttpClient& operator=(const FetchHttpClient&) = delete;
  // Aborts every fetch; no temporary file is left behind.
  ~FetchHttpClient() override;

  void poll() override;
  std::size_t activeCount() const override { return jobs_.size(); }

 protected:
  void enqueue(RuledRequest request) override;

 private:
  struct Job;

  void begin(Job& job);
  void readLocal(Job& job);
  void take(Job& job, double now);
  void complete(Job& job);
  void finish(Job& job, std::string error, HttpFailure kind = HttpFailure::Connection);
  void release(Job& job);

  const Pictures& pictures_;
  Files& files_;
  std::vector<std::unique_ptr<Job>> jobs_;
  int nextId_ = 1;
};

}  // namespace qm
