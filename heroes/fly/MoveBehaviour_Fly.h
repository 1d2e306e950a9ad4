// The flying hero's default behaviour: walking and running relative to the camera, sprinting,
// turning towards the way it goes, jumping with an impulse and a push while airborne, and a
// capsule that slides along walls instead of sticking to them.
#pragma once

#include <string>

#include "heroes/fly/GenericBehaviour_Fly.h"

class MoveBehaviour_Fly : public GenericBehaviour_Fly {
  HC_COMPONENT(MoveBehaviour_Fly, GenericBehaviour_Fly)
public:
  float walkSpeed = 0.15f;
  float runSpeed = 1.0f;
  float sprintSpeed = 2.0f;
  float speedDampTime = 0.1f;          // seconds
  std::string jumpButton = "Jump";
  float jumpHeight = 1.5f;             // metres
  float jumpIntertialForce = 10;
  float speed = 0;
  float speedSeeker = 0;
  int jumpBool = 0;
  int groundedBool = 0;
  bool jump = false;
  bool isColliding = false;
  // Metres per second of ground travel per unit of "Speed": what the clips' root motion would move
  // the body by. The engine poses the body without moving it, so this behaviour moves it.
  float locomotionSpeed = 4.5f;

  void LocalFixedUpdate() override;
  void MovementManagement(float horizontal, float vertical);
  void JumpManagement();
  hc::Vector3 Rotating(float horizontal, float vertical);
  void RemoveVerticalVelocity();

  void onFirstFrame() override;
  void onFrame() override;
  void onCollisionStay(const hc::Collision& collision) override;
  void onCollisionExit(const hc::Collision& collision) override;

  static void reflect(hc::Reflector<MoveBehaviour_Fly>& r) {
    r.HC_FIELD(walkSpeed).HC_FIELD(runSpeed).HC_FIELD(sprintSpeed).HC_FIELD(speedDampTime).HC_FIELD(jumpButton)
        .HC_FIELD(jumpHeight).HC_FIELD(jumpIntertialForce).HC_FIELD(speed).HC_FIELD(speedSeeker).HC_FIELD(jumpBool)
        .HC_FIELD(groundedBool).HC_FIELD(jump).HC_FIELD(isColliding).HC_FIELD(locomotionSpeed).HC_OP(RemoveVerticalVelocity);
  }

private:
  void setFriction(float friction);
  void applyLocomotion();
};
