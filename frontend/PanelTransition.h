// A short pop-in each time a panel or dialog opens: it grows from `fromScale` to full size over
// `seconds` of real time (so it also plays over a paused game), easing out.
#pragma once

#include "platform/engine.h"

class PanelTransition : public hc::Script {
  HC_COMPONENT(PanelTransition, hc::Script)
public:
  float seconds = 0.18f;
  float fromScale = 0.92f;

  void onActivated() override;
  void onDeactivated() override;

  static void reflect(hc::Reflector<PanelTransition>& r) { r.HC_FIELD(seconds).HC_FIELD(fromScale); }

private:
  hc::Sequence Grow();
  void scaleTo(float s);
};
