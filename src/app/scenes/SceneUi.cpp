/*
 * Builds the interface by layering: an element is a child object laid out from a Place, a panel is
 * an element with an image, and a button is a panel with a click event and a label inside. The two
 * canvas builders make the roots such elements hang from, one over the screen and one in the
 * world. Each builder returns a reference to what it made, so the caller can go on configuring it
 * or add children.
 */
#include "app/scenes/SceneUi.h"

#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"

namespace qm::ui {

Place centred(Vec2 size, Vec2 offset) { return Place{{0.5f, 0.5f}, {0.5f, 0.5f}, offset, size, {0.5f, 0.5f}}; }

// Anchors on opposite corners with no extra size make the element cover its parent and follow its
// size.
Place fill() { return Place{{0, 0}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 0.5f}}; }

// The anchor doubles as the pivot, so the element's own matching corner or edge is what gets
// placed: anchor (1, 0) with offset (-20, 20) puts its lower right corner 20 units inside the
// parent's.
Place at(Vec2 anchor, Vec2 size, Vec2 offset) { return Place{anchor, anchor, offset, size, anchor}; }

SceneObject& screenCanvas(Scene& scene, const std::string& name, int sortingOrder) {
  SceneObject& o = scene.createObject(name);
  Canvas& canvas = o.addComponent<Canvas>();
  canvas.renderMode = RenderMode::ScreenSpaceOverlay;
  canvas.sortingOrder = sortingOrder;
  CanvasScaler& scaler = o.addComponent<CanvasScaler>();
  scaler.referenceResolution = kReferenceScreen;
  scaler.matchWidthOrHeight = 0.5f;
  o.addComponent<RectTransform>();
  return o;
}

SceneObject& markerCanvas(SceneObject& parent, const std::string& name, float unitsPerWidth) {
  SceneObject& o = parent.createChild(name);
  o.addComponent<Canvas>().renderMode = RenderMode::WorldSpace;
  RectTransform& rt = o.addComponent<RectTransform>();
  rt.sizeDelta = {unitsPerWidth, unitsPerWidth};
  // A canvas faces along its -z; turned a quarter about x, its y runs to the marker's top
  // and its face looks out of the marker, towards the camera.
  o.transform().setLocalEulerAngles({90, 0, 0});
  // Undoes the size set above: 1000 units scaled by 1/1000 span one unit of the parent, so
  // unitsPerWidth sets the layout's fineness, not its size on the marker. It must not be zero.
  o.transform().setLocalScale(Vec3(1.0f / unitsPerWidth));
  return o;
}

SceneObject& element(SceneObject& parent, const std::string& name, const Place& place) {
  SceneObject& o = parent.createChild(name);
  RectTransform& rt = o.addComponent<RectTransform>();
  rt.anchorMin = place.anchorMin;
  rt.anchorMax = place.anchorMax;
  rt.pivot = place.pivot;
  rt.anchoredPosition = place.offset;
  rt.sizeDelta = place.size;
  return o;
}

SceneObject& panel(SceneObject& parent, const std::string& name, const Place& place, Vec4 colour, bool shown) {
  SceneObject& o = element(parent, name, place);
  Image& image = o.addComponent<Image>();
  image.color = colour;
  image.material = colour.a < 1 ? ImageMaterial::Transparent : ImageMaterial::Default;
  // A panel that starts hidden is still fully built, so children can be added before it is shown.
  o.setActive(shown);
  return o;
}

Text& label(SceneObject& parent, const std::string& name, const std::string& text, const Place& place, float fontSize,
            TextAnchor alignment, Vec4 colour) {
  SceneObject& o = element(parent, name, place);
  Text& t = o.addComponent<Text>();
  t.text = text;
  t.fontSize = fontSize;
  t.alignment = alignment;
  t.color = colour;
  return t;
}

Button& button(SceneObject& parent, const std::string& name, const std::string& caption, const Place& place,
               std::function<void()> action, Vec4 colour) {
  SceneObject& o = panel(parent, name, place, colour);
  Button& b = o.addComponent<Button>();
  // An empty action adds no listener; the caller can still add one through the returned button.
  if (action) b.onClick.addListener(std::move(action));
  Text& t = label(o, "Label", caption, fill(), 24);
  t.object().getComponent<RectTransform>()->stretchToParent();
  return b;
}

Slider& bar(SceneObject& parent, const std::string& name, const Place& place) {
  SceneObject& o = element(parent, name, place);
  return o.addComponent<Slider>();
}

}  // namespace qm::ui
