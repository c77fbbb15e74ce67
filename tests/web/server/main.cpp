// qm_web_test_server FOLDER: the loopback server of the browser tests. Serves FOLDER at
// "/", the fault routes of FaultRoutes.h and the media routes of MediaRoutes.h, prints its
// base URL as its first line, and runs until standard input closes (or it is killed), so
// that it never outlives the test script that started it.

#include "desktop/media/OpenCvPictures.h"
#include "support/LoopbackServer.h"
#include "support/TestPackages.h"
#include "web/server/FaultRoutes.h"
#include "web/server/MediaRoutes.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

using namespace qm::test::web;

void addFaultRoutes(qm::test::LoopbackServer& server) {
  const std::string body = fillBody(kBodyBytes);
  for (const char* path : {"/faults/body", "/faults/steps", "/faults/reset", "/faults/trickle", "/faults/late"})
    server.setFile(path, body);
  server.sendSlowly("/faults/steps", kStepBytes, kStepInterval);
  server.resetAfter("/faults/reset", kResetAfter);
  server.sendSlowly("/faults/trickle", 1, kTrickleInterval);
  server.delayHeaders("/faults/late", kLateSeconds);
  server.setFile("/faults/status-404", kNotFoundText, "text/plain");
  server.answerStatus("/faults/status-404", 404);
  server.sendEndlessly("/faults/endless");
  server.redirect("/faults/redirect-loop", "/faults/redirect-loop");
  server.setFile("/faults/picture.gif", std::string(std::begin(kGifPicture), std::end(kGifPicture)), "image/gif");
  qm::test::PackageBuilder package;
  package.addRoot(package.addNode(kPackageObject, package.addBox({0, 0, 0}, {0.5f, 0.5f, 0.5f})));
  server.setFile(std::string(kPackagePath), package.glb(), "model/gltf-binary");
  qm::Picture halves{kPictureWidth, kPictureHeight, 3, {}};
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x)
      halves.pixels.insert(halves.pixels.end(), {std::uint8_t(x < kPictureWidth / 2 ? 255 : 0), 0,
                                                 std::uint8_t(x < kPictureWidth / 2 ? 0 : 255)});
  server.setFile(std::string(kPicturePath), *qm::OpenCvPictures().encodePng(halves), "image/png");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !std::filesystem::is_directory(argv[1])) {
    std::cerr << "usage: qm_web_test_server FOLDER (a folder to serve at /)\n";
    return 2;
  }
  qm::test::LoopbackServer server(argv[1], 16);
  addFaultRoutes(server);
  qm::test::web::addMediaRoutes(server);
  std::cout << server.url("/") << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
