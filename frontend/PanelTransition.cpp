#include "frontend/PanelTransition.h"

HC_REGISTER_COMPONENT(PanelTransition);

void PanelTransition::onActivated() { startSequence(Grow()); }

// Closed mid-way, the panel must open at full size next time the sequence is not there.
void PanelTransition::onDeactivated() { scaleTo(1); }

void PanelTransition::scaleTo(float s) { transform().setLocalScale({s, s, 1}); }

hc::Sequence PanelTransition::Grow() {
  float elapsed = 0;
  while (seconds > 0 && elapsed < seconds) {
    const float t = elapsed / seconds;
    const float eased = 1 - (1 - t) * (1 - t) * (1 - t);
    scaleTo(fromScale + (1 - fromScale) * eased);
    co_await hc::NextFrame();
    elapsed += hc::Time::unscaledDeltaTime();
  }
  scaleTo(1);
}
