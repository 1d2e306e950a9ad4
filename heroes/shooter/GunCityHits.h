// The hero's gun also hits the city's things: every bullet the framework's gun fires is cast
// again, after the gun's own hit test, and a tornado victim or a damageable thing on its path
// takes the hit.
#pragma once

#include "platform/cover_shooter.h"
#include "platform/engine.h"
#include "platform/physics.h"

class GunCityHits : public hc::Script {
  HC_COMPONENT(GunCityHits, hc::Script)
public:
  static constexpr float kRange = 100;   // metres, whatever the weapon's own range

  hc::RaycastHit myHit;                  // the last bullet's hit on the city

  void onFirstFrame() override;          // hooks into the gun on the same object
  void OnShot(const hc::ShotInfo& shot);

  static void reflect(hc::Reflector<GunCityHits>&) {}
};
