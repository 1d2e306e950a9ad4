/*
 * Polls the slider each frame and rounds its normalized position to a whole percentage: 0.746
 * shows as "75%".
 */
#include "ui/SliderValueText.h"

#include <cmath>

HC_REGISTER_COMPONENT(SliderValueText);

void SliderValueText::onFrame() {
  hc::Slider* s = slider.get();
  hc::Text* t = text.get();
  if (!s || !t) return;
  const int percent = int(std::lround(s->normalizedValue() * 100));
  if (percent == shown_) return;
  shown_ = percent;
  t->text = std::to_string(percent) + "%";
}
