// Flight: once it starts it takes the turn from the default behaviour, switches gravity off and
// in every physics step pushes the body along the camera's view, pitch included, turning it
// towards the way it flies. Nothing switches it off; the form switch hides the whole hero.
#pragma once

#include <string>

#include "heroes/fly/GenericBehaviour_Fly.h"
#include "platform/physics.h"

class FlyBehaviour : public GenericBehaviour_Fly {
  HC_COMPONENT(FlyBehaviour, GenericBehaviour_Fly)
public:
  std::string flyButton = "Fly";     // not read: flight is on from the start
  float flySpeed = 4;                // acceleration factor (x 100 m/s² per unit of direction)
  float sprintFactor = 2;
  float flyMaxVerticalAngle = 60;    // degrees
  int flyBool = 0;
  bool fly = false;
  hc::Ref<hc::CapsuleCollider> col;

  void OnOverride() override;
  void LocalFixedUpdate() override;
  void FlyManagement(float horizontal, float vertical);
  hc::Vector3 Rotating(float horizontal, float vertical);

  void onFirstFrame() override;
  void onFrame() override;

  static void reflect(hc::Reflector<FlyBehaviour>& r) {
    r.HC_FIELD(flyButton).HC_FIELD(flySpeed).HC_FIELD(sprintFactor).HC_FIELD(flyMaxVerticalAngle).HC_FIELD(flyBool)
        .HC_FIELD(fly).HC_FIELD(col);
  }
};
