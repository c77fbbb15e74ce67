/*
 * Checks the camera permission and starts tracking through one delayed routine. The check at start
 * only logs a missing permission; CheckPermissions also opens the panel for it.
 * AllowCameraPermissions asks the system but starts nothing itself, so CheckPermissions, AROn or
 * TriggerTracking has to follow.
 */
#include "tracking/ManagePermissions.h"

#include "engine/SceneObject.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/TrackingEngine.h"

namespace qm {

void ManagePermissions::CheckInitialPermissions() {
  Platform& p = platformOf(*this);
  if (p.device.cameraPermissionGranted()) {
    p.log.write("__Camera Permission ALLOWED (ANDROID)");
    AROn();
  } else {
    p.log.write("__Camera Permission NOT ALLOWED (ANDROID)");
  }
}

void ManagePermissions::CheckPermissions() {
  Platform& p = platformOf(*this);
  const PlatformKind kind = p.device.platformKind();
  const bool desktopEditor = kind == PlatformKind::WindowsEditor || kind == PlatformKind::MacEditor;
  // The desktop editors skip the permission check and go straight on to hiding the main panel and
  // starting.
  if (!desktopEditor) {
    if (!p.device.cameraPermissionGranted()) {
      if (PermissionsPanel) PermissionsPanel->setActive(true);
      p.log.write("Camera Permission NOT ALLOWED (ANDROID)");
      return;
    }
    p.log.write("Camera Permission ALLOWED (ANDROID)");
  }
  if (MainPanel) MainPanel->setActive(false);
  AROn();
}

void ManagePermissions::AROn() {
  startRoutine(InitializeTrackingAfterDelay(0.2f));
  platformOf(*this).log.write("<color=green>Tracking starts in 0.2 seconds</color>");
}

void ManagePermissions::TriggerTracking() { startRoutine(InitializeTrackingAfterDelay(0)); }

Routine ManagePermissions::InitializeTrackingAfterDelay(float time) {
  co_await waitSeconds(time);
  // The engine is looked up after the wait, so the one present at that moment is started.
  Platform& p = platformOf(*this);
  if (p.tracking) {
    p.tracking->start();
  } else {
    p.log.write("<color=red>No tracking engine to start.</color>");
  }
}

void ManagePermissions::AllowCameraPermissions() {
  Device& device = platformOf(*this).device;
  device.requestCameraPermission();
  if (!device.cameraPermissionGranted()) device.requestCameraPermission();
  // The panel closes whatever the answer was; the next CheckPermissions opens it again if the
  // permission is still missing.
  if (PermissionsPanel) PermissionsPanel->setActive(false);
}

void CameraPermission::start() {
  Device& device = platformOf(*this).device;
  if (!device.cameraPermissionGranted()) device.requestCameraPermission();
}

}  // namespace qm
