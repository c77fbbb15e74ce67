#pragma once
// The limits of an HTTP client, the same on every platform: what a request does not say
// for itself (HttpOptions) comes from here.

#include "platform/Pictures.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qm {

struct HttpClientSettings {
  // The most bytes a body may have, per target, unless a request says otherwise.
  std::uint64_t maxMemoryBytes = 64ull << 20;
  std::uint64_t maxPictureBytes = kMaxPictureBytes;
  std::uint64_t maxFileBytes = 2ull << 30;
  double connectTimeout = 10;  // seconds
  double stallTimeout = 20;    // seconds without a byte once connected
  // A server that sends a byte now and then never trips the stall timeout and would hold
  // a request for ever: every rateWindow seconds of a transfer, from the answer's status
  // line on, must bring at least minimumRate bytes a second on average, or it ends as a
  // failure. Until the answer comes, the connect and stall timeouts hold.
  double minimumRate = 1024;  // bytes a second
  double rateWindow = 30;     // seconds
  // Redirects followed; the browser follows its own number of them.
  long maxRedirects = 5;
  // Seconds of socket work one poll may do; sockets still waiting go first at the next.
  // Without it a poll reads whatever every socket holds: with a hundred downloads, a
  // hundred socket buffers in one frame. (The browser's reads are its own.)
  double pollBudget = 0.002;
  // Transfers running at once; the others wait their turn in the order they were asked.
  std::size_t maxTransfers = 16;
  // A CA bundle file instead of the system's; empty: the system's. (The browser keeps its own.)
  std::string caBundle;
};

}  // namespace qm
