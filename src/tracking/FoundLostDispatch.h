#pragma once
// What the tracking components ask of the content dispatcher, which sits above them.

namespace qm {

class Metadata;
class SceneObject;

class FoundLostDispatch {
 public:
  virtual ~FoundLostDispatch() = default;
  // Shows the content of the found target's row over that target.
  virtual void parseSpreadsheetMetadata(Metadata& metadata) = 0;
  // Unloads all content.
  virtual void unloadAll() = 0;
  // The target was lost: all content goes, at once or, while its content is on show and
  // the tracker still follows it, after a short fade.
  virtual void lostTarget(SceneObject& target) {
    (void)target;
    unloadAll();
  }
  // The found and lost listener of targets made all at once: it only logs.
  virtual void Test() = 0;
};

}  // namespace qm
