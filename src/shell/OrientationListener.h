#pragma once
// Shows its object only in one orientation. It follows the OrientationWatch from its
// creation to its destruction, hidden or not, so that it can show its object again.

#include "engine/Component.h"
#include "engine/Event.h"
#include "shell/Orientation.h"

namespace qm {

class OrientationWatch;

class OrientationListener : public Component {
 public:
  Orientation trigger = Orientation::Landscape;
  OrientationWatch* watch = nullptr;

  void Changed(Orientation current);

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  ListenerId subscription_ = 0;
};

}  // namespace qm
