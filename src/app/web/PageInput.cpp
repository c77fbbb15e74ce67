/*
 * Turns the page's pointer, wheel and key events into calls on the engine's pointer and keyboard.
 * Three slots remember which pointer id holds the right button, the primary press and the second
 * press: a press fills a slot, and lifting or cancelling that id empties it. A further finger
 * finds no free slot and is ignored.
 */
#include "app/web/PageInput.h"

#include "engine/Keyboard.h"
#include "engine/Pointer.h"

#include <utility>

namespace qm {

namespace {
constexpr int kRightButton = 2;
}

PageInput::PageInput(Pointer& pointer, Keyboard& keyboard, std::function<int()> frameHeight)
    : pointer_(pointer), keyboard_(keyboard), frameHeight_(std::move(frameHeight)) {}

Vec2 PageInput::toScreen(Vec2 at) const {
  // Takes the pixel's centre and flips y to count from the bottom: in a frame 720 high, (0, 0)
  // becomes (0.5, 719.5).
  return {at.x + 0.5f, static_cast<float>(frameHeight_()) - (at.y + 0.5f)};
}

void PageInput::pointerDown(int id, int button, Vec2 at) {
  const Vec2 p = toScreen(at);
  if (button == kRightButton) {
    if (right_) return;
    right_ = id;
    pointer_.pressRight(p);
  } else if (!primary_) {
    primary_ = id;
    pointer_.press(p);
  } else if (!second_ && id != primary_) {
    second_ = id;
    pointer_.pressSecond(p);
  }
}

void PageInput::pointerMove(int id, Vec2 at) {
  const Vec2 p = toScreen(at);
  // A mouse moves the pointer with no button down, as on the desktop.
  if (primary_ == id || (!primary_ && !second_)) pointer_.moveTo(p);
  if (second_ == id) pointer_.moveSecondTo(p);
}

void PageInput::pointerUp(int id, int button, Vec2 at) {
  const Vec2 p = toScreen(at);
  if (button == kRightButton && right_ == id) {
    right_.reset();
    pointer_.releaseRight();
  } else if (primary_ == id) {
    primary_.reset();
    // Moved first, so the release happens where the pointer was lifted.
    pointer_.moveTo(p);
    pointer_.release();
  } else if (second_ == id) {
    second_.reset();
    pointer_.moveSecondTo(p);
    pointer_.releaseSecond();
  }
}

// One id can hold both the right and the primary slot, so each is checked on its own.
void PageInput::pointerCancel(int id) {
  if (right_ == id) {
    right_.reset();
    pointer_.releaseRight();
  }
  if (primary_ == id) {
    primary_.reset();
    pointer_.cancel();
  }
  if (second_ == id) {
    second_.reset();
    pointer_.releaseSecond();
  }
}

void PageInput::wheel(float notches) { pointer_.scroll(notches); }

void PageInput::key(bool down, const std::string& name) {
  if (down) keyboard_.press(name);
  else keyboard_.release(name);
}

void PageInput::type(const std::string& text) { keyboard_.type(text); }

}  // namespace qm
