#include "browser/camera/CameraStream.h"

#include <emscripten/emscripten.h>

namespace {

// Module.qmCamera.state counts as CameraAccess does. The stream plays into a <video> of
// its own, outside the page, which the camera source draws from: element kCameraElement of
// Module.qmVideos (VideoElementFrames.h).
// Each request has a number: an answer that comes after the stream was released is stopped
// at once instead of kept, or the camera would stay on with nobody to stop it.
EM_JS(void, qm_camera_request, (), {
  var camera = Module.qmCamera = Module.qmCamera || {state: 0, stream: null, video: null, request: 0};
  if (camera.state === 1 || camera.state === 2) return;
  var note = function(line) { (Module.qmNotes = Module.qmNotes || []).push(line); };
  if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
    camera.state = 4;
    note("<color=red>The camera cannot be used: this browser gives no camera to the page" +
         (window.isSecureContext ? "" : " (it needs an HTTPS address)") + "</color>");
    return;
  }
  camera.state = 1;
  var request = ++camera.request;
  var wanted = {audio: false, video: {facingMode: {ideal: "environment"}, width: {ideal: 640}, height: {ideal: 480}}};
  navigator.mediaDevices.getUserMedia(wanted).then(function(stream) {
    if (camera.request !== request) {
      stream.getTracks().forEach(function(track) { track.stop(); });
      return;
    }
    var video = document.createElement("video");
    video.muted = true;
    video.playsInline = true;
    video.setAttribute("playsinline", "");
    video.srcObject = stream;
    video.play().catch(function(e) { note("The camera's video did not start: " + e.name + ": " + e.message); });
    stream.getVideoTracks().forEach(function(track) {
      track.addEventListener("ended", function() {
        if (camera.stream !== stream) return;
        camera.state = 4;
        note("<color=red>The camera stopped: the browser or the system took it away</color>");
      });
    });
    camera.stream = stream;
    camera.video = video;
    (Module.qmVideos = Module.qmVideos || {})[0] = {video: video};
    camera.state = 2;
    var settings = stream.getVideoTracks()[0].getSettings();
    note("The camera gives " + settings.width + "x" + settings.height +
         (settings.facingMode ? " (" + settings.facingMode + ")" : ""));
  }, function(e) {
    if (camera.request !== request) return;
    var refused = e.name === "NotAllowedError" || e.name === "SecurityError";
    camera.state = refused ? 3 : 4;
    note((refused ? "The camera permission was refused: " : "<color=red>The camera cannot be used: ") +
         e.name + ": " + e.message + (refused ? "" : "</color>"));
  });
});

EM_JS(void, qm_camera_release, (), {
  var camera = Module.qmCamera;
  if (!camera) return;
  camera.request++;
  if (camera.stream) camera.stream.getTracks().forEach(function(track) { track.stop(); });
  if (camera.video) {
    camera.video.pause();
    camera.video.srcObject = null;
  }
  var entry = Module.qmVideos && Module.qmVideos[0];
  if (entry) {
    // Ends the element's frame counting, which goes on while the entry holds its video.
    entry.video = null;
    delete Module.qmVideos[0];
  }
  camera.stream = null;
  camera.video = null;
  camera.state = 0;
});

EM_JS(int, qm_camera_state, (), { return Module.qmCamera ? Module.qmCamera.state : 0; });

}  // namespace

namespace qm {

void requestCameraStream() { qm_camera_request(); }

void releaseCameraStream() { qm_camera_release(); }

CameraAccess cameraAccess() { return static_cast<CameraAccess>(qm_camera_state()); }

}  // namespace qm
