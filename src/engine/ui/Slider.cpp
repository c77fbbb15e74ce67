/*
 * Holds a slider's value inside its range: a value set or read goes through constrain(), and the
 * normalized setter maps a fraction onto the range and ends in setValue.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

namespace qm {

float Slider::constrain(float v) const {
  const float lo = std::min(minValue, maxValue);
  const float hi = std::max(minValue, maxValue);
  if (std::isnan(v)) v = lo;
  v = std::clamp(v, lo, hi);
  if (!wholeNumbers) return v;
  float whole = std::round(v);
  // In a range of 0.4 to 2.6, 0.4 rounds to 0, below the range, so 1 is used.
  if (whole < lo) whole = std::ceil(lo);
  if (whole > hi) whole = std::floor(hi);
  return whole >= lo && whole <= hi ? whole : v;  // a range with no whole number in it
}

void Slider::setValue(float v) {
  const float before = value();
  value_ = constrain(v);
  if (value_ != before) onValueChanged.invoke(value_);
}

float Slider::normalizedValue() const {
  if (maxValue == minValue) return 0;
  return (value() - minValue) / (maxValue - minValue);
}

void Slider::setNormalizedValue(float n) {
  setValue(minValue + (maxValue - minValue) * std::clamp(n, 0.0f, 1.0f));
}

}  // namespace qm
