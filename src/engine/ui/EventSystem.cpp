/*
 * Turns one frame's keyboard and pointer state into field input, scroll drags and button clicks.
 * Hit testing builds up in layers: uiObjectsAt() finds the elements under a point,
 * uiObjectsTopmostFirst() sorts them by DrawKey, and buttonAt() climbs from the first of them.
 * update() keeps the pressed button, focused field and dragged scroller between frames as raw
 * pointers, and looks each up among the live components before calling it.
 */
#include "engine/ui/EventSystem.h"

#include "engine/Keyboard.h"
#include "engine/Pointer.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DrawOrder.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

#include <algorithm>

namespace qm {

namespace {

bool under(const Component& element, Vec2 screenPoint) {
  if (!element.isActiveAndEnabled()) return false;
  const SceneObject& o = element.object();
  const RectTransform* rt = o.getComponent<RectTransform>();
  return rt && rt->contains(screenPoint) && drawnOnScreen(o);
}

}  // namespace

std::vector<SceneObject*> EventSystem::uiObjectsTopmostFirst(Vec2 screenPoint) const {
  std::vector<SceneObject*> found = uiObjectsAt(screenPoint);
  std::vector<std::pair<DrawKey, SceneObject*>> keyed;
  keyed.reserve(found.size());
  // Each key is built once up front, as drawKeyOf() walks ancestors and siblings and a sort
  // compares many times.
  for (SceneObject* o : found) keyed.emplace_back(drawKeyOf(*o), o);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) found[i] = keyed[i].second;
  return found;
}

Button* EventSystem::buttonAt(Vec2 screenPoint) const {
  const std::vector<SceneObject*> under = uiObjectsTopmostFirst(screenPoint);
  if (under.empty()) return nullptr;
  // The first Button met decides, even when it is off: a press on a disabled button does not fall
  // through to another one further up.
  for (SceneObject* p = under.front(); p; p = p->parent())
    if (Button* b = p->getComponent<Button>()) return b->isActiveAndEnabled() ? b : nullptr;
  return nullptr;
}

void EventSystem::focus(InputField* field) {
  if (focused_ == field) return;
  InputField* left = focused_;
  // Set before endEdit(), so code run from there already sees the new field through
  // focusedField().
  focused_ = field;
  if (left) left->endEdit();
}

void EventSystem::update() {
  // A field that went away, or was hidden, has no keyboard any more.
  if (focused_) {
    const std::vector<InputField*> shown = world().findAll<InputField>();
    // Only the address is compared, since the field may be deleted by now; for the same reason
    // endEdit() is not called.
    if (std::find(shown.begin(), shown.end(), focused_) == shown.end()) focused_ = nullptr;
  }
  if (const Keyboard* keys = world().findService<Keyboard>(); keys && focused_) {
    if (const std::string typed = keys->typedThisFrame(); !typed.empty()) focused_->type(typed);
    if (keys->wentDownThisFrame("Backspace")) focused_->backspace();
    if (keys->wentDownThisFrame("Return")) focus(nullptr);
  }
  const Pointer* pointer = world().findService<Pointer>();
  if (!pointer) return;
  if (dragged_) {
    const std::vector<ScrollRect*> shown = world().findAll<ScrollRect>();
    if (std::find(shown.begin(), shown.end(), dragged_) == shown.end()) dragged_ = nullptr;
  }
  if (pointer->wentDownThisFrame()) {
    pressed_ = buttonAt(pointer->position());
    InputField* field = nullptr;
    ScrollRect* scroll = nullptr;
    const std::vector<SceneObject*> under = uiObjectsTopmostFirst(pointer->position());
    if (!under.empty())
      for (SceneObject* p = under.front(); p; p = p->parent()) {
        // The two are looked for separately, so a press on a button inside a scroller can arm the
        // button and start a drag at once.
        if (!field) field = p->getComponent<InputField>();
        if (!scroll) scroll = p->getComponent<ScrollRect>();
      }
    focus(field);
    dragged_ = scroll;
    if (dragged_) dragged_->beginDrag();
  } else if (dragged_ && pointer->isDown()) {
    dragged_->drag(pointer->delta());
  }
  // Also reached in the frame of the press, so a press and release within one frame still gets
  // endDrag() after beginDrag().
  if (dragged_ && !pointer->isDown()) {
    dragged_->endDrag();
    dragged_ = nullptr;
  }
  if (pointer->wentUpThisFrame()) {
    Button* released = buttonAt(pointer->position());
    Button* pressed = pressed_;
    pressed_ = nullptr;
    // The pressed button may have been deleted since the press, so it is used only when it equals
    // the button just found.
    if (pressed && pressed == released) pressed->click();
  }
}

bool EventSystem::isPointerOverUI(int pointerId) const {
  if (pointerId != kPrimaryPointer || !isActiveAndEnabled()) return false;
  const Pointer* pointer = world().findService<Pointer>();
  return pointer && !uiObjectsAt(pointer->position()).empty();
}

std::vector<SceneObject*> EventSystem::uiObjectsAt(Vec2 screenPoint) const {
  std::vector<SceneObject*> found;
  const auto add = [&](SceneObject& o) {
    if (std::find(found.begin(), found.end(), &o) == found.end()) found.push_back(&o);
  };
  for (Image* image : world().findAll<Image>())
    if (image->raycastTarget && under(*image, screenPoint)) add(image->object());
  for (Button* button : world().findAll<Button>())
    if (!button->object().getComponent<Image>() && under(*button, screenPoint)) add(button->object());
  return found;
}

}  // namespace qm
