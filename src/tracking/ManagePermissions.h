#pragma once
// Starts the tracking engine, but only once the app may use the camera; without the
// permission a panel asks the user to allow it.

#include "engine/Component.h"

namespace qm {

class SceneObject;

class ManagePermissions : public Component {
 public:
  SceneObject* MainPanel = nullptr;         // shown over the AR view before the user starts
  SceneObject* PermissionsPanel = nullptr;  // asks the user to allow the camera

  void CheckInitialPermissions();
  void CheckPermissions();
  void AROn();
  void TriggerTracking();
  Routine InitializeTrackingAfterDelay(float time);
  void AllowCameraPermissions();

 protected:
  void start() override { CheckInitialPermissions(); }
};

// Asks for the camera permission at start when it is not granted.
class CameraPermission : public Component {
 protected:
  void start() override;
};

}  // namespace qm
