#pragma once
// The demo's web: serves the sample site on a loopback port, the spreadsheet service's
// CSV address included, and counts the requests for each path. It may serve a folder of
// files beside the site (the browser build's page); every answer lets any origin read it,
// as a sheet host for the page must.

#include "app/demo/DemoContent.h"
#include "engine/Result.h"
#include "desktop/device/DesktopDevice.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qm {

class DemoServer {
 public:
  // Listens on 127.0.0.1 at port (0: a free one); serve() fills in what it answers.
  static Result<std::unique_ptr<DemoServer>> start(int port = 0);
  ~DemoServer();
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  std::string baseUrl() const;  // http://127.0.0.1:<port>, no trailing "/"
  void serve(std::map<std::string, DemoFile> files);
  // The files of folder answer for their paths below "/" ahead of the site's; a folder's
  // own path answers with its index.html. Call before requests come in.
  Status serveFolder(const std::string& folder);
  // Told of every request as it is answered, on the server's thread.
  using RequestLog = std::function<void(const std::string& path, int status)>;
  void setRequestLog(RequestLog log);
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
