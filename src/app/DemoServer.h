#pragma once
// The demo's web: serves the sample site on a loopback port, the spreadsheet service's
// CSV address included, and counts the requests for each path.

#include "app/DemoContent.h"
#include "engine/Result.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qm {

class DemoServer {
 public:
  // Listens on 127.0.0.1 at a free port; serve() fills in what it answers.
  static Result<std::unique_ptr<DemoServer>> start();
  ~DemoServer();
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  std::string baseUrl() const;  // http://127.0.0.1:<port>, no trailing "/"
  void serve(std::map<std::string, DemoFile> files);
  int requestCount(const std::string& path) const;
  int totalRequests() const;

 private:
  DemoServer() = default;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qm
