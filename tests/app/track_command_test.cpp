// quillmark track on stills rendered by the synthetic camera, against their true corners.
#include "RunCli.h"
#include "platform/desktop/OpenCvPictures.h"
#include "platform/desktop/camera/SyntheticCamera.h"
#include "platform/desktop/camera/SyntheticPictures.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <sstream>

namespace qm::test {
namespace {

void writePng(const std::filesystem::path& path, const Picture& p) {
  std::ofstream(path, std::ios::binary) << OpenCvPictures().encodePng(p).value();
}

// Writes marker.png and frame0.png, a frame that shows the marker; returns the truth about it.
MarkerTruth writeMarkerAndFrame(const TempFolder& folder) {
  const Picture marker = makeMarkerPicture(3, 400, 300);
  writePng(folder / "marker.png", marker);

  SyntheticScript script;
  script.frameCount = 2;
  SyntheticMarker m;
  m.picture = marker;
  MarkerKeyframe k;
  k.pose = placeMarker({0.3f, 20, 0, 10, {0.45f, 0.55f}}, CameraIntrinsics::fromFieldOfView(640, 480), 640, 480, 1.0f,
                       0.75f);
  m.keyframes = {k};
  script.markers.push_back(m);
  SyntheticCamera camera(script);
  EXPECT_TRUE(camera.open());
  std::vector<MarkerTruth> truth;
  writePng(folder / "frame0.png", camera.render(0, &truth));
  return truth.at(0);
}

TEST(TrackCommand, printsEachFramesTargetsWithCornersNearTheTruth) {
  TempFolder folder;
  const MarkerTruth truth = writeMarkerAndFrame(folder);
  Picture empty = makeBackgroundPicture(5, 640, 480);
  writePng(folder / "frame1.png", empty);

  auto [code, out] = runQuillmark({"track", "--target", "poster=" + (folder / "marker.png").string(), "--image",
                                (folder / "frame0.png").string(), (folder / "frame1.png").string(), "--format",
                                "json"});
  ASSERT_EQ(code, 0);
  std::istringstream lines(out);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  const auto f0 = nlohmann::json::parse(first);
  const auto f1 = nlohmann::json::parse(second);
  EXPECT_EQ(f0["frame"], 0);
  ASSERT_EQ(f0["targets"].size(), 1u) << first;
  const auto& t = f0["targets"][0];
  EXPECT_EQ(t["name"], "poster");
  EXPECT_THAT(t["status"].get<std::string>(), ::testing::AnyOf("tracked", "limited"));
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(t["corners"][c][0].get<double>(), truth.corners[c].x, 3.0) << "corner " << c;
    EXPECT_NEAR(t["corners"][c][1].get<double>(), truth.corners[c].y, 3.0) << "corner " << c;
  }
  EXPECT_GT(t["pose"]["translation"][2].get<double>(), 0.0);
  EXPECT_EQ(f1["frame"], 1);
  EXPECT_TRUE(f1["targets"].empty()) << second;
}

TEST(TrackCommand, twoTargetsMadeOfOnePictureAreBothTrackedUnderTheirOwnNames) {
  TempFolder folder;
  const MarkerTruth truth = writeMarkerAndFrame(folder);
  const std::string picture = (folder / "marker.png").string();
  auto [code, out] = runQuillmark({"track", "--target", "a=" + picture, "--target", "b=" + picture, "--image",
                                   (folder / "frame0.png").string(), "--format", "json"});
  ASSERT_EQ(code, 0);
  const auto frame = nlohmann::json::parse(out.substr(0, out.find('\n')));
  ASSERT_EQ(frame["targets"].size(), 2u) << out;
  EXPECT_EQ(frame["targets"][0]["name"], "a");
  EXPECT_EQ(frame["targets"][1]["name"], "b");
  for (const auto& t : frame["targets"]) {
    EXPECT_EQ(t["status"], "tracked");
    EXPECT_NEAR(t["corners"][0][0].get<double>(), truth.corners[0].x, 3.0);
  }
}

TEST(TrackCommand, aTargetThatCannotBeReadExitsWithOne) {
  TempFolder folder;
  auto [code, out] = runQuillmark({"track", "--target", "x=" + (folder / "none.png").string(), "--image",
                                (folder / "none.png").string()});
  EXPECT_EQ(code, 1);
  EXPECT_EQ(runQuillmark({"track", "--target", "nameonly", "--image", "a.png"}).code, 1);
}

}  // namespace
}  // namespace qm::test
