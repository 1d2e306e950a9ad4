// A web the shooter hero throws: launched along the view when it appears, switched off a few
// seconds later. It does no damage itself; what it meets reacts to its "WebShoot" tag.
#pragma once

#include "platform/engine.h"
#include "platform/physics.h"

class WebShoot : public hc::Script {
  HC_COMPONENT(WebShoot, hc::Script)
public:
  hc::Ref<hc::PhysicsBody> rB;   // looked up on the web's own object when not set
  float forceSpeed = 0;          // impulse per second of frame time along the view
  float disableTime = 5;         // seconds until the web is switched off

  void onFirstFrame() override;
  hc::Sequence DisableAfterSomeTime();

  static void reflect(hc::Reflector<WebShoot>& r) {
    r.HC_FIELD(rB).HC_FIELD(forceSpeed).HC_FIELD(disableTime).HC_OP(DisableAfterSomeTime);
  }
};
