/*
 * Asks the browser for a camera and keeps the outcome in Module.qmCamera, which C++ polls through
 * cameraAccess. The request returns at once: state becomes 1, and a promise callback later sets it
 * to 2 with a stream, or to 3 or 4 without one. Messages queue in Module.qmNotes, which
 * movePageNotesToLog empties.
 */
#include "platform/web/camera/CameraStream.h"

#include <emscripten/emscripten.h>

namespace {

// Module.qmCamera.state counts as CameraAccess does. The stream plays into a <video> of
// its own, outside the page, which the camera source draws from: element kCameraElement of
// Module.qmVideos (VideoElementFrames.h).
EM_JS(void, qm_camera_request, (), {
  var camera = Module.qmCamera = Module.qmCamera || {state: 0, stream: null, video: null};
  if (camera.state === 1 || camera.state === 2) return;
  var note = function(line) { (Module.qmNotes = Module.qmNotes || []).push(line); };
  if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
    camera.state = 4;
    note("<color=red>The camera cannot be used: this browser gives no camera to the page" +
         (window.isSecureContext ? "" : " (it needs an HTTPS address)") + "</color>");
    return;
  }
  camera.state = 1;
  var wanted = {audio: false, video: {facingMode: {ideal: "environment"}, width: {ideal: 640}, height: {ideal: 480}}};
  navigator.mediaDevices.getUserMedia(wanted).then(function(stream) {
    var video = document.createElement("video");
    // Browsers let a muted video start without a tap, and phones keep an inline one out of full
    // screen.
    video.muted = true;
    video.playsInline = true;
    video.setAttribute("playsinline", "");
    video.srcObject = stream;
    // A failed start is only noted: state still becomes 2 below.
    video.play().catch(function(e) { note("The camera's video did not start: " + e.name + ": " + e.message); });
    stream.getVideoTracks().forEach(function(track) {
      track.addEventListener("ended", function() {
        // The guard at the top turns back states 1 and 2 alone, so after this a new request asks
        // for a fresh stream.
        camera.state = 4;
        note("<color=red>The camera stopped: the browser or the system took it away</color>");
      });
    });
    camera.stream = stream;
    camera.video = video;
    (Module.qmVideos = Module.qmVideos || {})[0] = {video: video};
    // Set after the element is registered, so whoever reads 2 finds the video in its slot.
    camera.state = 2;
    var settings = stream.getVideoTracks()[0].getSettings();
    note("The camera gives " + settings.width + "x" + settings.height +
         (settings.facingMode ? " (" + settings.facingMode + ")" : ""));
  }, function(e) {
    var refused = e.name === "NotAllowedError" || e.name === "SecurityError";
    camera.state = refused ? 3 : 4;
    note((refused ? "The camera permission was refused: " : "<color=red>The camera cannot be used: ") +
         e.name + ": " + e.message + (refused ? "" : "</color>"));
  });
});

// Reads 0 until the first request has created the object.
EM_JS(int, qm_camera_state, (), { return Module.qmCamera ? Module.qmCamera.state : 0; });

}  // namespace

namespace qm {

void requestCameraStream() { qm_camera_request(); }

CameraAccess cameraAccess() { return static_cast<CameraAccess>(qm_camera_state()); }

}  // namespace qm
