#pragma once
// The demo's web: serves the sample site on a loopback port, the spreadsheet service's
// CSV address included, and counts the requests for each path.

#include "app/DemoContent.h"
#include "engine/Result.h"
#include "platform/desktop/DesktopDevice.h"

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

// The demo's network as the device sees it: route tables and interfaces in folder that
// say the device is online (a default route through an interface that is up) or not.
// Rewriting them with the other answer switches the device over at its next look.
Status writeDemoNetwork(const std::string& folder, bool online);
DesktopDevice::Paths demoNetworkPaths(const std::string& folder);

}  // namespace qm
