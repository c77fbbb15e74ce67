#pragma once
// The HTTP client on libcurl's multi interface. poll() hands curl the sockets that are
// ready and returns once its time budget is spent: nothing waits on the network in the
// frame, and a hundred downloads at once cost a frame little more than one. What would
// stall a frame otherwise — decoding a picture; making, flushing and renaming a file —
// runs on one worker thread, and the transfer waits for it.
//
// Remote URLs are http and https only, and so are redirects (at most maxRedirects);
// file:// only for a request that allows it. TLS peers are always verified. Bodies are
// asked for and taken unencoded: inflating one would not fit a poll's budget.

#include "platform/HttpClientSettings.h"
#include "platform/Pictures.h"
#include "services/net/RuledHttpClient.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm {

class Pictures;

class CurlHttpClient final : public RuledHttpClient {
 public:
  // pictures.decode runs on the worker thread: it must be safe to call from there.
  explicit CurlHttpClient(const Pictures& pictures, HttpClientSettings settings = {});
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;
  // Stops every transfer; no temporary file is left behind.
  ~CurlHttpClient() override;

  void poll() override;
  std::size_t activeCount() const override { return jobs_.size(); }

 protected:
  void enqueue(RuledRequest request) override;

 private:
  struct Job;
  struct Multi;
  struct Task;
  class Worker;

  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* job);
  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* job);

  void admit();
  void begin(Job& job);
  void post(Job& job, Task task);
  bool configure(Job& job);
  void transferEnded(Job& job, int curlCode);
  void finish(Job& job, std::string error, HttpFailure kind = HttpFailure::Connection);
  void release(Job& job);
  void driveSockets();
  void watchStalls();
  void collectFinished();

  const Pictures& pictures_;
  std::unique_ptr<Multi> multi_;
  std::vector<std::unique_ptr<Job>> jobs_;
  std::unique_ptr<Worker> worker_;  // started with the first transfer that needs it
};

}  // namespace qm
