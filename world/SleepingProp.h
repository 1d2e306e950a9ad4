// A loose prop of the city (bin, crate, barrel, bench, parked car): its physics body starts
// asleep, so hundreds of them cost nothing until something touches them.
#pragma once

#include "platform/engine.h"

class SleepingProp : public hc::Script {
  HC_COMPONENT(SleepingProp, hc::Script)
public:
  void onFirstFrame() override;

  static void reflect(hc::Reflector<SleepingProp>&) {}
};
