#pragma once
// Building blocks for the scenes' interface: panels, labels, buttons and bars, laid out on
// a screen canvas of 1280 x 720 reference units.

#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/ui/Text.h"

#include <functional>
#include <string>

namespace qm {

class Button;
class Image;
class Scene;
class SceneObject;
class Slider;

namespace ui {

inline constexpr Vec2 kReferenceScreen{1280, 720};

// Panels are opaque: what lies under one never shows through it. The button colour keeps
// its white caption at 4.5:1 or more.
inline const Vec4 kPanelColour{0.08f, 0.09f, 0.12f, 1.0f};
inline const Vec4 kButtonColour{0.1f, 0.36f, 0.75f, 1.0f};
inline const Vec4 kTextColour{0.96f, 0.96f, 0.96f, 1.0f};
inline const Vec4 kAccentColour{1.0f, 0.78f, 0.2f, 1.0f};

// Where an element sits in its parent: anchors as shares of the parent's rectangle, and an
// offset and a size in reference units (a size of 0 along an axis spans the anchors).
struct Place {
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 offset{0, 0};
  Vec2 size{100, 100};
  Vec2 pivot{0.5f, 0.5f};
};
Place centred(Vec2 size, Vec2 offset = {0, 0});
Place fill();
// Along an edge of the parent: x and y of anchor in 0..1 (0.5 0 is the bottom middle).
Place at(Vec2 anchor, Vec2 size, Vec2 offset = {0, 0});

// A screen canvas with a scaler for the reference screen.
SceneObject& screenCanvas(Scene& scene, const std::string& name, int sortingOrder);
// A world-space canvas whose plane lies on a marker, face up: the canvas's x along the
// marker's x, its y towards the marker's top, unitsPerWidth canvas units across the marker.
SceneObject& markerCanvas(SceneObject& parent, const std::string& name, float unitsPerWidth);

SceneObject& element(SceneObject& parent, const std::string& name, const Place& place);
// An element with a plain-coloured image that takes pointer input.
SceneObject& panel(SceneObject& parent, const std::string& name, const Place& place, Vec4 colour, bool shown = true);
Text& label(SceneObject& parent, const std::string& name, const std::string& text, const Place& place,
            float fontSize = 26, TextAnchor alignment = TextAnchor::MiddleCenter, Vec4 colour = kTextColour);
// A coloured button with a centred label; action runs on each click.
Button& button(SceneObject& parent, const std::string& name, const std::string& caption, const Place& place,
               std::function<void()> action, Vec4 colour = kButtonColour);
Slider& bar(SceneObject& parent, const std::string& name, const Place& place);

}  // namespace ui
}  // namespace qm
