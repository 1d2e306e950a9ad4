// A pad in the flight sandbox that lights up while the hero stands or hovers on it: places to fly
// to, and a way for a scenario to see that the hero got there.
#pragma once

#include "platform/engine.h"
#include "platform/physics.h"

class LandingPad : public hc::Script {
  HC_COMPONENT(LandingPad, hc::Script)
public:
  hc::ObjectRef lit;     // shown while the hero is on the pad
  int landings = 0;      // times the hero arrived

  void onTriggerEnter(hc::Collider& other) override;
  void onTriggerExit(hc::Collider& other) override;

  static void reflect(hc::Reflector<LandingPad>& r) { r.HC_FIELD(lit).HC_FIELD(landings); }
};
