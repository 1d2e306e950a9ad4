// Shows a slider's position as a percentage of its range ("75%") next to it, so a volume
// slider says what it is set to.
#pragma once

#include "platform/ui.h"

class SliderValueText : public hc::Script {
  HC_COMPONENT(SliderValueText, hc::Script)
public:
  hc::Ref<hc::Slider> slider;
  hc::Ref<hc::Text> text;

  void onFrame() override;

  static void reflect(hc::Reflector<SliderValueText>& r) { r.HC_FIELD(slider).HC_FIELD(text); }

private:
  int shown_ = -1;   // the percentage on display; the text is rewritten only when it changes
};
