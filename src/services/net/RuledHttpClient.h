#pragma once
// What every HTTP client of ours does with a request before its own transfer sees it, so
// that the desktop's client and the browser's cap, time and refuse alike: the request's
// options, where it sets none, come from the client's settings, and its URL is checked.

#include "platform/HttpClient.h"
#include "platform/HttpClientSettings.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qm {

// One request as the rules let it go.
struct RuledRequest {
  std::shared_ptr<HttpTransfer> transfer;
  std::uint64_t maxBytes = 0;  // the request's own cap, or the cap of its target
  double connectTimeout = 0;   // seconds
  double stallTimeout = 0;     // seconds
  bool allowFileUrl = false;
  bool local = false;          // a file:// URL that the request may read
  std::string refusal;         // why it may not be fetched; empty when it may
};

class RuledHttpClient : public HttpClient {
 public:
  const HttpClientSettings& settings() const { return settings_; }

 protected:
  explicit RuledHttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {}

  // Takes a request over. A refused one ends, as refused, at the next poll: a request
  // never ends while it is being asked for.
  virtual void enqueue(RuledRequest request) = 0;

  const HttpClientSettings settings_;

 private:
  HttpRequest start(std::string url, HttpTarget target, std::string path, HttpOptions options) final;
};

}  // namespace qm
