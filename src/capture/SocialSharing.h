#pragma once
// The share sheet for one media file, and the button that offers it once a file exists.

#include "engine/Component.h"
#include "engine/Event.h"

#include <string>

namespace qm {

class SceneObject;

class SocialSharing : public Component {
 public:
  std::string SetSharingPath;  // the file to share next, set by ShareButton

  // Starts the share and returns; the result reaches the debug log when the share
  // completes. Shares are independent: a second may start before the first completes.
  void ShareMedia(const std::string& VideoPath);

  // Raised with the file when a share failed, for the scene to tell the user.
  Event<const std::string&> ShareFailed;

  static constexpr const char* kFailedHeading = "Sharing failed";
  static constexpr const char* kFailedBody =
      "The file could not be handed to the desktop for sharing. Try again in a moment.";

 private:
  Routine shareRoutine(std::string path);
};

class ShareButton : public Component {
 public:
  SceneObject* button = nullptr;                // the share button itself, bound in the scene
  class SocialSharing* SocialSharing = nullptr;  // bound in the scene

  // Remembers the file to share and shows the button.
  void ShowButton(const std::string& path);
  // Shares the remembered file and hides the button at once.
  void Share();
};

}  // namespace qm
