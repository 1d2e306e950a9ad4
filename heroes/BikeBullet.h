// On the bike's bullet: a tracer line behind it, sparks where it strikes (it tests the way ahead
// each physics step, so a fast bullet cannot pass through a thin thing), and an end after
// `lifetime` seconds.
#pragma once

#include "platform/engine.h"
#include "platform/physics.h"

class BikeBullet : public hc::Script {
  HC_COMPONENT(BikeBullet, hc::Script)
public:
  float lifetime = 1.5f;                  // seconds
  float tracerLength = 6;                 // metres of line behind the bullet
  hc::Ref<hc::Transform> tracer;          // a LineRenderer, below the bullet
  hc::Template impact;                    // spawned where it strikes, facing back along the normal
  float impactForce = 4;                  // impulse on a body it strikes (N s)

  void onFirstFrame() override;
  void onPhysicsStep() override;
  void onLateFrame() override;
  void onCollisionEnter(const hc::Collision& collision) override;

  static void reflect(hc::Reflector<BikeBullet>& r) {
    r.HC_FIELD(lifetime).HC_FIELD(tracerLength).HC_FIELD(tracer).HC_FIELD(impact).HC_FIELD(impactForce);
  }

private:
  void strike(hc::Vector3 point, hc::Vector3 normal, hc::PhysicsBody* struck);
  hc::Vector3 start_;
  bool done_ = false;
};
