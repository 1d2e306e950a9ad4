// The widgets' own state: fill amounts, slider values, button tints.
#include <cmath>

#include "platform/ui.h"

namespace hc {

Graphic::~Graphic() = default;

// NaN is caught here because it fails comparisons, so a plain range clamp could let it through.
void Image::setFillAmount(float amount) { fillAmount_ = std::isnan(amount) ? 0.0f : clamp01(amount); }

Color Button::currentColor() const {
  if (!interactable) return disabledColor;
  return isPressed() ? pressedColor : normalColor;
}

// ---------------------------------------------------------------- slider

float Slider::constrain(float v) const {
  // NaN falls back to the minimum. The bounds are then sorted, so a slider whose minimum exceeds
  // its maximum still clamps properly.
  if (std::isnan(v)) v = minValue_;
  float lo = std::fmin(minValue_, maxValue_), hi = std::fmax(minValue_, maxValue_);
  v = clamp(v, lo, hi);
  // Rounding can leave the range, hence the second clamp to the whole numbers inside it: with 0.5
  // to 3.5, a value of 3.5 rounds to 4 and comes back to 3.
  if (wholeNumbers_) v = clamp(std::round(v), std::ceil(lo), std::floor(hi));
  return v;
}

void Slider::setValue(float v) {
  float next = constrain(v);
  if (next == value_) return;
  value_ = next;
  onValueChanged.invoke();
}

void Slider::setValueWithoutNotify(float v) { value_ = constrain(v); }

void Slider::setMinValue(float v) {
  minValue_ = v;
  // Passing the old value through setValue fits it to the new bound and notifies listeners only if
  // it had to move.
  setValue(value_);
}

void Slider::setMaxValue(float v) {
  maxValue_ = v;
  setValue(value_);
}

void Slider::setWholeNumbers(bool on) {
  wholeNumbers_ = on;
  setValue(value_);
}

float Slider::normalizedValue() const {
  float span = maxValue_ - minValue_;
  // Reversed ranges work because both signs flip: minimum 10, maximum 0 and value 7.5 give -2.5 /
  // -10 = 0.25.
  return span == 0 ? 0.0f : clamp01((value_ - minValue_) / span);
}

void Slider::onCreated() { value_ = constrain(value_); }

}  // namespace hc
