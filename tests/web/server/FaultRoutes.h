#pragma once
// The fixed routes of qm_web_test_server, beside the folder it serves at "/". The browser
// tests cannot tell the server what to do as the native tests do, so each fault has a
// path of its own; a test includes this header for the path and the body it may expect.
//
//   /faults/body           kBodyBytes of fillByte(i), plainly, with a Content-Length
//   /faults/steps          the same body in kStepBytes pieces every kStepInterval seconds
//   /faults/status-404     answers 404 with a short text body
//   /faults/reset          the full Content-Length, kResetAfter bytes, then a reset
//   /faults/trickle        the body one byte every kTrickleInterval seconds
//   /faults/endless        a chunked body of zeros that never ends
//   /faults/late           the headers only after kLateSeconds, then the body
//   /faults/redirect-loop  redirects to itself
//   /faults/picture.gif    a GIF picture, which no decoder of ours accepts
//   /pictures/halves.png   a kPictureWidth x kPictureHeight PNG, its left half red, its right blue
//   /packages/box.glb      a glTF package whose one object is kPackageObject, a box
//
// Every route answers GET; the server keeps no state between requests.

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::test::web {

inline constexpr std::size_t kBodyBytes = 256 << 10;
inline constexpr std::size_t kStepBytes = 16 << 10;
inline constexpr double kStepInterval = 0.02;
inline constexpr std::size_t kResetAfter = 64 << 10;
inline constexpr double kTrickleInterval = 0.5;
inline constexpr double kLateSeconds = 3;
inline constexpr const char* kNotFoundText = "no such thing here";
inline constexpr std::string_view kPackagePath = "/packages/box.glb";
inline constexpr const char* kPackageObject = "box";
inline constexpr std::string_view kPicturePath = "/pictures/halves.png";
inline constexpr int kPictureWidth = 32;
inline constexpr int kPictureHeight = 16;

// The byte at offset i of every body the fault routes send: it shows an offset out of place.
inline char fillByte(std::size_t i) { return static_cast<char>('a' + (i * 7 + i / 251) % 26); }

inline std::string fillBody(std::size_t bytes) {
  std::string body(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) body[i] = fillByte(i);
  return body;
}

// A 1x1 GIF89a.
inline constexpr unsigned char kGifPicture[] = {
    'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x21, 0xf9, 4, 1, 0, 0, 0, 0,
    0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3b};

}  // namespace qm::test::web
