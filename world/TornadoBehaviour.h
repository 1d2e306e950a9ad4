// The tornado form: steered with the stick relative to the camera; every frame it draws what it
// has caught towards the magnet point above its outer volume. The caught things add and remove
// themselves (EffectedByTornado).
#pragma once

#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"

class TornadoBehaviour : public hc::Script {
  HC_COMPONENT(TornadoBehaviour, hc::Script)
public:
  static hc::Ref<TornadoBehaviour> instance;   // set when created; never cleared

  hc::Ref<hc::Transform> cameraTransform;
  hc::Ref<hc::Transform> actualPlayer;          // carrier of what the inner volume caught
  hc::Ref<hc::PhysicsBody> rB;
  hc::Ref<hc::Transform> tornadoOuter_Collider;
  hc::Ref<hc::Transform> tornadoInner_Collider;
  float moveSpeed = 600;                        // velocity = direction * moveSpeed * physics step
  std::vector<hc::Ref<hc::Transform>> effectedByTornado;
  float horizontal = 0;
  float vertical = 0;

  static constexpr hc::Vector3 kMagnetOffset{0, 4, 0};
  static constexpr float kMagnetSpeed = 1;      // metres per second

  void onCreated() override;
  void onFirstFrame() override;
  void onFrame() override;

  void Movement();
  void TornadoMagnetEffect();

  static void reflect(hc::Reflector<TornadoBehaviour>& r) {
    r.HC_FIELD(cameraTransform).HC_FIELD(actualPlayer).HC_FIELD(rB).HC_FIELD(tornadoOuter_Collider)
        .HC_FIELD(tornadoInner_Collider).HC_FIELD(moveSpeed).HC_FIELD(effectedByTornado).HC_FIELD(horizontal)
        .HC_FIELD(vertical).HC_OP(Movement).HC_OP(TornadoMagnetEffect);
  }
};
