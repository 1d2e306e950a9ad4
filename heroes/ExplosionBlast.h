// On an explosion: when it goes off (is activated) it throws the bodies around it outwards and
// removes itself once its fire and smoke have faded.
#pragma once

#include "platform/engine.h"

class ExplosionBlast : public hc::Script {
  HC_COMPONENT(ExplosionBlast, hc::Script)
public:
  float radius = 6;        // metres
  float force = 900;       // impulse at the centre (N s), falling off to 0 at the radius
  float upwards = 0.4f;    // share of upward lift added to the push
  float lifetime = 3;      // seconds before the object goes

  void onActivated() override;

  static void reflect(hc::Reflector<ExplosionBlast>& r) {
    r.HC_FIELD(radius).HC_FIELD(force).HC_FIELD(upwards).HC_FIELD(lifetime);
  }

private:
  bool gone_ = false;
};
