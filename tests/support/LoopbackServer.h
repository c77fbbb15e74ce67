#pragma once
// An HTTP server on 127.0.0.1, on a free port, in its own thread: it serves a folder and
// files held in memory, and can be told per path to fail the ways real servers fail.
// The faults combine (a slow body that is then cut, headers late and then a redirect).
//
//   LoopbackServer server;
//   server.setFile("/table.csv", "a,b\n", "text/csv");
//   server.resetAfter("/table.csv", 2);
//   client.get(server.url("/table.csv"));
//
// Paths are the request's path without its query. A path with no file answers 404.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qm::test {

// A certificate and its private key, PEM files: the server then speaks HTTPS.
struct LoopbackTls {
  std::string certificateFile;
  std::string keyFile;
};

class LoopbackServer {
 public:
  // folder, when given, is served below "/". threads: connections answered at once; an
  // idle kept-alive connection holds one of them for a second.
  explicit LoopbackServer(std::filesystem::path folder = {}, int threads = 8, std::optional<LoopbackTls> tls = {});
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  // Stops at once: slow answers and delayed headers are cut short.
  ~LoopbackServer();

  int port() const;
  // "http://127.0.0.1:PORT" (https with TLS) followed by path.
  std::string url(const std::string& path) const;

  void setFile(const std::string& path, std::string body, std::string contentType = "application/octet-stream");

  // Answers status (with the path's file as the body, if any).
  void answerStatus(const std::string& path, int status);
  // Sends the headers with the full Content-Length, the first bytes of the body, then
  // resets the connection.
  void resetAfter(const std::string& path, std::size_t bytes);
  // Sends the body bytesPerStep at a time, waiting interval seconds between steps.
  void sendSlowly(const std::string& path, std::size_t bytesPerStep, double interval);
  // Waits before sending the headers.
  void delayHeaders(const std::string& path, double seconds);
  // Answers with a redirect to location (any URL, this very path included).
  void redirect(const std::string& path, std::string location, int status = 302);
  // Sends the body chunked, so that its length is not known until it ends.
  void omitLength(const std::string& path);
  // Sends the headers with the full Content-Length and the first bytes of the body, then
  // closes the connection in the orderly way.
  void truncateAfter(const std::string& path, std::size_t bytes);
  // Announces a Content-Length of bytes, then sends the whole body anyway: a client that
  // believes the header takes the first bytes for the whole answer.
  void announceLength(const std::string& path, std::size_t bytes);
  // Sends a chunked body of zeros that never ends (until the client goes).
  void sendEndlessly(const std::string& path);
  // Answers with decodedBytes zeros, gzip-compressed (about a thousandth of the size) and
  // sent with Content-Encoding: gzip.
  void compressionBomb(const std::string& path, std::size_t decodedBytes);
  // Forgets every fault set for path: from the next request on it is answered plainly.
  void heal(const std::string& path);

  // Requests that reached path so far.
  int requestCount(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::test
