#include "browser/camera/CameraStream.h"
#include "browser/camera/WebCamera.h"
#include "web/support/GivenStreams.h"
#include "web/support/WebTest.h"

#include <emscripten/emscripten.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

// The number under which the stream the camera plays now is kept among the given ones
// (window.givenStreams, which keepGivenStreams fills).
EM_JS(int, keep_camera_stream, (), {
  var stream = Module.qmCamera.stream;
  if (window.givenStreams.indexOf(stream) < 0) window.givenStreams.push(stream);
  return window.givenStreams.indexOf(stream);
});
// 1 when every track of the stream given i-th has ended, 0 while one is live.
EM_JS(int, given_stream_ended, (int i), {
  return window.givenStreams[i].getTracks().every(function(track) { return track.readyState === "ended"; }) ? 1 : 0;
});
EM_JS(int, camera_video_kept, (), { return Module.qmVideos && Module.qmVideos[0] ? 1 : 0; });

}  // namespace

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

TEST(WebCamera, turnsTheCameraOffWhenDestroyedAndALaterCameraAsksAfresh) {
  keepGivenStreams();
  int held = 0;
  {
    WebCamera camera;
    ASSERT_TRUE(camera.open().ok());
    ASSERT_TRUE(firstFrame(camera)) << "no frame within 20 s";
    held = keep_camera_stream();
    EXPECT_FALSE(given_stream_ended(held));
  }
  EXPECT_TRUE(given_stream_ended(held)) << "the camera stays on after it was destroyed";
  EXPECT_FALSE(camera_video_kept()) << "the hidden video still holds the stream";
  EXPECT_EQ(cameraAccess(), CameraAccess::NotAsked);

  const int given = givenStreamCount();
  WebCamera again;
  ASSERT_TRUE(again.open().ok());
  const std::optional<Picture> frame = firstFrame(again);
  ASSERT_TRUE(frame) << "the next camera shows nothing";
  EXPECT_EQ(frame->width, 640);
  ASSERT_EQ(givenStreamCount(), given + 1) << "the next camera did not ask for a stream of its own";
  EXPECT_FALSE(given_stream_ended(given));
}

TEST(WebCamera, destroyedBeforeTheBrowserAnsweredStopsTheStreamThatComesAfter) {
  keepGivenStreams();
  const int before = givenStreamCount();
  {
    WebCamera camera;
    ASSERT_TRUE(camera.open().ok());
    ASSERT_EQ(cameraAccess(), CameraAccess::Asking);
  }
  ASSERT_TRUE(waitUntil([&] { return givenStreamCount() > before; }, 20)) << "the browser never answered";
  EXPECT_TRUE(waitUntil([&] { return given_stream_ended(before) != 0; }, 5)) << "a stream nobody holds keeps the camera on";
  EXPECT_FALSE(camera_video_kept());
  EXPECT_EQ(cameraAccess(), CameraAccess::NotAsked);
}

}  // namespace
}  // namespace qm::test::web
