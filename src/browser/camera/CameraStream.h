#pragma once
// The page's one camera stream, from getUserMedia: the rear camera where there is one, at
// 640×480 or the nearest size it offers. Asking for it is also how a browser asks the
// user for the camera permission, so the device's permission request and the camera source
// share the stream: the camera opens once and the user is asked once.
//
// The browser answers later; cameraAccess() says where the request stands now.

namespace qm {

enum class CameraAccess {
  NotAsked,
  Asking,
  Granted,  // a stream is held
  Refused,  // the user or the browser's settings said no
  Failed,   // no camera, a camera in use elsewhere, an insecure page
};

// Asks for the stream unless one is held or being asked for. A refusal or failure before
// lets it ask again.
void requestCameraStream();
// Stops the stream's tracks, which turns the camera (and its light) off, and drops its
// video; a stream still on its way is stopped as it comes. The next request asks afresh.
void releaseCameraStream();
CameraAccess cameraAccess();

}  // namespace qm
