#pragma once
// The view into the scene: a pinhole at its object's position looking along the object's
// forward axis, with x to the right and y up, as camera space is; and the screen it fills,
// in pixels from the bottom left corner with y up, as the UI counts them. The object's
// scale plays no part.

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ray.h"

namespace qm {

class World;

inline constexpr const char* kMainCameraTag = "MainCamera";

class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.01f;
  // Draw into an intermediate picture before the screen, so that full-screen reads made
  // after the render see this camera's image.
  bool forceIntoRenderTexture = false;

  // Set by the window whenever the screen changes size.
  void setScreenSize(Vec2 pixels) { screenSize_ = pixels; }
  Vec2 screenSize() const { return screenSize_; }
  // Width over height; 1 before the screen size is known.
  float aspect() const;

  // The ray from the near plane through a screen point. Before the screen size is known
  // every point is taken for the centre of the screen.
  Ray screenPointToRay(Vec2 screenPoint) const;
  // Where a world point shows, in screen pixels, with its depth along the view in z
  // (negative behind the camera, where x and y are mirrored through the centre).
  Vec3 worldToScreenPoint(Vec3 world) const;

 private:
  Vec2 screenSize_{0, 0};
};

// The first active and enabled camera whose object is tagged "MainCamera", or nullptr.
Camera* mainCamera(const World& world);

}  // namespace qm
