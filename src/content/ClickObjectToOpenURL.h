#pragma once
// A tap on the scene opens the shown marker's link. Every frame in which the primary
// pointer goes down, a tap that lands on the UI is left to it; otherwise a ray from the main
// camera through the tap finds the nearest collider, and a hit opens the link of the
// content description. Any collider counts: the models carry box colliders for this.

#include "engine/Component.h"

#include <cstdint>

namespace qm {

class parseData;

class ClickObjectToOpenURL : public Component {
 public:
  class parseData* parseData = nullptr;  // found at start
  bool touched = false;  // the primary pointer went down this frame
  static constexpr std::int32_t touchFinger = 0;
  std::int32_t fingerID = -1;  // the pointer whose place over the UI is tested; 0 once created

  // Opens the content description's link, when there is one.
  void OpenLink();

 protected:
  void awake() override { fingerID = 0; }
  void start() override;
  void update() override;
};

}  // namespace qm
