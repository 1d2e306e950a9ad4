/*
 * Every frame claims the turn from the manager and matches gravity and the "Fly" parameter to the
 * fly flag. While this behaviour acts, each physics step turns input and camera view into one
 * direction, which both steers the body and pushes it. The capsule lies along the flight while
 * moving and stands upright otherwise.
 */
#include "heroes/fly/FlyBehaviour.h"

#include <cmath>

#include "heroes/fly/BasicBehaviour_Fly.h"
#include "heroes/fly/ThirdPersonOrbitCamBasic.h"

HC_REGISTER_COMPONENT(FlyBehaviour);

using hc::Vector3;

namespace {
constexpr int kAxisY = 1, kAxisZ = 2;
}

void FlyBehaviour::onFirstFrame() {
  flyBool = hc::AnimationController::parameterId("Fly");
  col = getComponent<hc::CapsuleCollider>();
  manager().SubscribeBehaviour(this);
  fly = true;
}

void FlyBehaviour::onFrame() {
  BasicBehaviour_Fly& m = manager();
  m.UnlockTempBehaviour(m.GetDefaultBehaviour());
  if (auto* body = m.GetRigidBody()) body->setUseGravity(!fly);
  if (fly) {
    m.RegisterBehaviour(behaviourCode);
  } else {
    if (auto* c = col.get()) c->setDirection(kAxisY);
    if (auto* cam = m.GetCamScript()) cam->ResetTargetOffsets();
    m.UnregisterBehaviour(behaviourCode);
  }
  // If another behaviour holds the turn, the claim above had no effect and fly drops here; the
  // next frame then restores gravity, the capsule and the camera offsets.
  fly = fly && m.IsCurrentBehaviour(behaviourCode);
  if (auto* a = m.GetAnim()) a->setBool(flyBool, fly);
}

void FlyBehaviour::OnOverride() {
  // Rotating does not run while overridden, so the capsule is stood up here.
  if (auto* c = col.get()) c->setDirection(kAxisY);
}

void FlyBehaviour::LocalFixedUpdate() {
  if (auto* cam = manager().GetCamScript()) cam->SetMaxVerticalAngle(flyMaxVerticalAngle);
  FlyManagement(manager().GetH(), manager().GetV());
}

void FlyBehaviour::FlyManagement(float horizontal, float vertical) {
  const Vector3 direction = Rotating(horizontal, vertical);
  if (auto* body = manager().GetRigidBody())
    body->addForce(direction * flySpeed * 100 * (manager().IsSprinting() ? sprintFactor : 1), hc::ForceMode::Acceleration);
}

Vector3 FlyBehaviour::Rotating(float horizontal, float vertical) {
  BasicBehaviour_Fly& m = manager();
  Vector3 forward;
  if (hc::Transform* cam = m.playerCamera.get()) forward = cam->forward().normalized();
  // Horizontal and square to the view, so sideways input never changes height: forward (0, 0, 1)
  // gives right (1, 0, 0).
  const Vector3 right{forward.z, 0, -forward.x};
  const Vector3 direction = forward * vertical + right * horizontal;
  hc::PhysicsBody* body = m.GetRigidBody();
  if (m.IsMoving() && direction != Vector3::zero() && body) {
    const hc::Quaternion target = hc::Quaternion::lookRotation(direction);
    body->moveRotation(hc::Quaternion::slerp(body->rotation(), target, m.turnSmoothing));
    m.SetLastDirection(direction);
  }
  hc::CapsuleCollider* c = col.get();
  // Input up to 0.2 still steers above, but counts as hovering for the capsule and levels the
  // body.
  if (std::fabs(horizontal) > 0.2f || std::fabs(vertical) > 0.2f) {
    if (c) c->setDirection(kAxisZ);
  } else {
    m.Repositioning();
    if (c) c->setDirection(kAxisY);
  }
  return direction;
}
