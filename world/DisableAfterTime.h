// Removes a passing effect: some seconds after its first frame it destroys or deactivates its object.
#pragma once

#include "platform/engine.h"

class DisableAfterTime : public hc::Script {
  HC_COMPONENT(DisableAfterTime, hc::Script)
public:
  float time = 3;        // seconds of scaled game time
  bool destroy = false;  // destroy the object instead of deactivating it

  void onFirstFrame() override;
  hc::Sequence DisableAfter();

  static void reflect(hc::Reflector<DisableAfterTime>& r) { r.HC_FIELD(time).HC_FIELD(destroy).HC_OP(DisableAfter); }
};
