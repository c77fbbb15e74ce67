#include "platform/web/camera/WebCamera.h"
#include "web/support/WebTest.h"

#include <gtest/gtest.h>

#include <optional>

namespace qm::test::web {
namespace {

// The fake camera plays camera.y4m (made by write_camera_clip.py): 640x480, its left half
// red and its right half green.
std::optional<Picture> firstFrame(WebCamera& camera) {
  std::optional<Picture> frame;
  waitUntil([&] { return (frame = camera.read()).has_value(); }, 20);
  return frame;
}

TEST(WebCamera, deliversTheStreamsFramesAsRgbPicturesOfTheirOwnSize) {
  WebCamera camera;
  ASSERT_TRUE(camera.open().ok());
  EXPECT_EQ(camera.frameSize(), (FrameSize{0, 0})) << "the size is known before the stream came";
  const std::optional<Picture> frame = firstFrame(camera);
  ASSERT_TRUE(frame) << "no frame within 20 s";
  ASSERT_TRUE(frame->valid());
  EXPECT_EQ(frame->width, 640);
  EXPECT_EQ(frame->height, 480);
  EXPECT_EQ(frame->channels, 3);
  EXPECT_EQ(camera.frameSize(), (FrameSize{640, 480}));
  const CameraIntrinsics k = camera.intrinsics();
  EXPECT_FLOAT_EQ(k.cx, 319.5f);
  EXPECT_FLOAT_EQ(k.cy, 239.5f);

  // Red on the left, green on the right, in that channel order: not a copy of some other
  // canvas, nor blue and red swapped.
  const auto at = [&](int x, int y) { return &frame->pixels[(static_cast<std::size_t>(y) * 640 + x) * 3]; };
  const std::uint8_t* left = at(160, 240);
  const std::uint8_t* right = at(480, 240);
  EXPECT_GT(left[0], 180);
  EXPECT_LT(left[1], 60);
  EXPECT_LT(left[2], 60);
  EXPECT_LT(right[0], 60);
  EXPECT_GT(right[1], 180);
  EXPECT_LT(right[2], 60);
}

TEST(WebCamera, copiesNothingUntilTheBrowserHasPresentedAnotherFrame) {
  WebCamera camera;
  ASSERT_TRUE(camera.open().ok());
  ASSERT_TRUE(firstFrame(camera));
  const int copied = camera.framesRead();
  // Without a turn of the browser no frame can have come.
  EXPECT_FALSE(camera.read().has_value());
  EXPECT_FALSE(camera.read().has_value());
  EXPECT_EQ(camera.framesRead(), copied);
  // The clip plays on: more frames come, each copied once.
  ASSERT_TRUE(waitUntil([&] { return camera.read().has_value() && camera.framesRead() >= copied + 3; }, 10));
}

}  // namespace
}  // namespace qm::test::web
