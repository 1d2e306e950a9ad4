// On a missile: at its first contact with anything but the bike (collision or trigger alike) its
// explosion stays where it is, goes off, and the missile is removed. A missile covers a metre
// per physics step, so it also looks along its next step and meets a thin wall or a car there
// instead of passing through it.
#pragma once

#include "platform/engine.h"

class MissileExplosion : public hc::Script {
  HC_COMPONENT(MissileExplosion, hc::Script)
public:
  hc::ObjectRef explosionParticle;   // below the missile, inactive until the hit

  void onPhysicsStep() override;
  void onCollisionEnter(const hc::Collision& collision) override;
  void onTriggerEnter(hc::Collider& other) override;

  static void reflect(hc::Reflector<MissileExplosion>& r) { r.HC_FIELD(explosionParticle); }

private:
  void hit(const hc::GameObject& other);
  bool exploded_ = false;   // two contacts in one step explode once
};
