#pragma once
// A value between minValue and maxValue, set by dragging a handle or by the scene.

#include "engine/Component.h"
#include "engine/Event.h"

namespace qm {

class Slider : public Component {
 public:
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  // Raised with the new value when it really changes.
  Event<float> onValueChanged;

  // Always within the current range, so a range changed later is respected at once.
  float value() const { return constrain(value_); }
  void setValue(float v);
  void setValueWithoutNotify(float v) { value_ = constrain(v); }
  // 0 at minValue, 1 at maxValue; 0 for an empty range.
  float normalizedValue() const;
  void setNormalizedValue(float n);

 private:
  float constrain(float v) const;
  float value_ = 0;
};

}  // namespace qm
