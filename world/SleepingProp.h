// A loose prop of the city (bin, crate, barrel, bench, parked car): its physics body is put
// to sleep once the simulation has placed it, so hundreds of them cost nothing until something
// touches them. Its work is done then, and it disables itself.
#pragma once

#include "platform/engine.h"

class SleepingProp : public hc::Script {
  HC_COMPONENT(SleepingProp, hc::Script)
public:
  void onPhysicsStep() override;
  void onFrame() override;

  static void reflect(hc::Reflector<SleepingProp>&) {}

private:
  bool placed_ = false;   // a physics step has taken the body's pose from its transform
};
