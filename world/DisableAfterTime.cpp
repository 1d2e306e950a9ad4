#include "world/DisableAfterTime.h"

HC_REGISTER_COMPONENT(DisableAfterTime);

// Once per component life: a later activation does not start it again.
void DisableAfterTime::onFirstFrame() { startSequence(DisableAfter()); }

hc::Sequence DisableAfterTime::DisableAfter() {
  co_await hc::Wait(time);
  if (destroy) hc::destroy(&gameObject());
  else gameObject().setActive(false);
}
