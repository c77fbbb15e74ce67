#pragma once
// Content comes and goes smoothly over its marker, and is drawn only where the tracker
// places the marker from the camera's frames (Tracked or Limited). After a found it starts
// transparent and fades in over fadeInSeconds from the frame in which something of it is
// first drawn. On a lost it fades out over fadeOutSeconds in place and is then unloaded,
// but only while the target is still placed from the frames: a pose that is only
// remembered (Extended) or gone (NoPose) says nothing of where the marker is now, so then
// the content goes in that very frame, before anything is drawn where the marker no
// longer is. Held on a remembered pose without a lost, the content is hidden and fades in
// again once the marker is found in the frames. The fade runs on the frame loop's clock,
// through an Opacity on the content root.

#include "engine/Component.h"

#include <functional>

namespace qm {

class Opacity;
class SceneObject;

class ContentFade : public Component {
 public:
  SceneObject* ARContent = nullptr;  // setting: the content root; the fade adds its Opacity
  float fadeInSeconds = 0.15f;
  float fadeOutSeconds = 0.15f;

  // New content is coming: it starts transparent, and a fade-out under way is dropped.
  void fadeIn();
  // The content's target was lost: unload runs once the content has faded out, or at once
  // when the target is no longer placed from the frames.
  void fadeOut(std::function<void()> unload);
  // The content was unloaded by other means: nothing is left to fade out.
  void dropFadeOut() { unload_ = nullptr; }
  bool fadingOut() const { return static_cast<bool>(unload_); }
  float alpha() const { return alpha_; }

 protected:
  void start() override;
  void update() override;

 private:
  bool targetFollowed() const;
  Opacity* opacity();
  Opacity* opacity_ = nullptr;
  float alpha_ = 0;
  std::function<void()> unload_;
};

}  // namespace qm
