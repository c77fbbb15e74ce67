/*
 * Turns pointer state into changes of the object's transform, once per update. Each gesture keeps
 * a little state between frames: the grab offset, the last finger spread or the last twist.
 * Scaling and twisting apply the change since the previous frame, while moving recomputes the
 * position from the current ray. That state is dropped when the fingers lift, so the next gesture
 * starts without a jump.
 */
#include "engine/TouchGestures.h"

#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/Pointer.h"
#include "engine/Raycast.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/ui/EventSystem.h"

#include <cmath>

namespace qm {
namespace {

bool overUi(const World& world) {
  const EventSystem* ui = world.find<EventSystem>();
  return ui && ui->isPointerOverUI();
}

bool isSelfOrBelow(const SceneObject& candidate, const SceneObject& self) {
  for (const SceneObject* o = &candidate; o; o = o->parent())
    if (o == &self) return true;
  return false;
}

// Where ray meets the plane through point with that normal, if ahead of its origin.
std::optional<Vec3> onPlane(const Ray& ray, Vec3 point, Vec3 normal) {
  const float facing = glm::dot(normal, ray.direction);
  // A ray parallel to the plane, or one with a zero direction, never meets it; returning here also
  // avoids dividing by nearly zero.
  if (std::abs(facing) < 1e-6f) return std::nullopt;
  const float t = glm::dot(normal, point - ray.origin) / facing;
  if (t < 0) return std::nullopt;
  return ray.origin + ray.direction * t;
}

// The angle between two directions, in (-180, 180].
float wrapDegrees(float degrees) {
  // Crossing the half turn must not count as a full one: from 179 to -179 the difference is -358,
  // which becomes 2.
  degrees = std::fmod(degrees, 360.0f);
  if (degrees > 180) degrees -= 360;
  if (degrees <= -180) degrees += 360;
  return degrees;
}

}  // namespace

void MoveGesture::update() {
  const Pointer* pointer = world().findService<Pointer>();
  const Camera* camera = mainCamera(world());
  if (!pointer || !camera || !pointer->isDown() || pointer->secondIsDown()) {
    // A second finger ends the drag, and lifting it does not resume it: only a new press on the
    // object sets dragging_ again.
    dragging_ = false;
    return;
  }
  Transform& t = transform();
  const Vec3 normal = t.parent() ? glm::normalize(t.parent()->up()) : Vec3(0, 1, 0);
  const Ray ray = camera->screenPointToRay(pointer->position());

  if (pointer->wentDownThisFrame()) {
    dragging_ = false;
    if (overUi(world())) return;
    const std::optional<RaycastHit> hit = raycast(world(), ray);
    if (!hit || !isSelfOrBelow(hit->collider->object(), object())) return;
    const std::optional<Vec3> grabbed = onPlane(ray, t.position(), normal);
    if (!grabbed) return;
    grabOffset_ = t.position() - *grabbed;
    dragging_ = true;
    return;
  }
  if (!dragging_) return;
  // The plane goes through the grabbed point, and the offset lies in that plane, so the object
  // keeps its height along the normal.
  if (const std::optional<Vec3> at = onPlane(ray, t.position() - grabOffset_, normal)) t.setPosition(*at + grabOffset_);
}

void ScaleGesture::update() {
  const Pointer* pointer = world().findService<Pointer>();
  if (!pointer) return;
  Transform& t = transform();
  if (pointer->isDown() && pointer->secondIsDown()) {
    const float spread = glm::length(pointer->secondPosition() - pointer->position());
    // The ratios of successive frames multiply up: spreads of 100, 150 and 200 scale by 1.5 and
    // then 1.33, 2 in all.
    if (lastSpread_ && *lastSpread_ > 0 && spread > 0) t.setLocalScale(t.localScale() * (spread / *lastSpread_));
    lastSpread_ = spread;
  } else {
    lastSpread_.reset();
  }
  const float notches = pointer->scrollDelta();
  // Two notches give 1.1 * 1.1 = 1.21 with the default factor; a negative count shrinks by the
  // same steps.
  if (notches != 0 && !overUi(world())) t.setLocalScale(t.localScale() * std::pow(wheelFactor, notches));
}

void RotateGesture::update() {
  const Pointer* pointer = world().findService<Pointer>();
  if (!pointer || axis == Vec3(0, 0, 0)) return;
  Transform& t = transform();
  const Vec3 turnAxis = glm::normalize(axis);
  float degrees = 0;
  if (pointer->isDown() && pointer->secondIsDown()) {
    const Vec2 across = pointer->secondPosition() - pointer->position();
    // Fingers at the same point have no direction, so the last twist is kept for the next frame.
    if (across != Vec2(0, 0)) {
      const float twist = glm::degrees(std::atan2(across.y, across.x));
      if (lastTwist_) degrees += wrapDegrees(twist - *lastTwist_);
      lastTwist_ = twist;
    }
  } else {
    lastTwist_.reset();
  }
  // Dragging right turns the way a clockwise twist does.
  if (pointer->rightIsDown() && !pointer->isDown()) degrees -= pointer->delta().x * degreesPerPixel;
  // Multiplying on the right turns about the axis in the object's own space.
  if (degrees != 0) t.setLocalRotation(t.localRotation() * glm::angleAxis(glm::radians(degrees), turnAxis));
}

}  // namespace qm
