/*
 * Moves the hero on the ground and through jumps by combining the axes, the camera's heading and
 * the animator's damped speed into a body velocity. Frame code only latches the jump press; the
 * physics step turns the body, sets its horizontal velocity and then runs the jump. That order
 * matters, since setting the velocity replaces its horizontal part and would erase a push added
 * earlier. Collision callbacks feed the same state: they switch the capsule's friction and hold
 * back the airborne push.
 */
#include "heroes/fly/MoveBehaviour_Fly.h"

#include <algorithm>
#include <cmath>

#include "heroes/fly/BasicBehaviour_Fly.h"
#include "platform/input.h"

HC_REGISTER_COMPONENT(MoveBehaviour_Fly);

using hc::Vector3;

void MoveBehaviour_Fly::onFirstFrame() {
  jumpBool = hc::AnimationController::parameterId("Jump");
  groundedBool = hc::AnimationController::parameterId("Grounded");
  if (auto* a = manager().GetAnim()) a->setBool(groundedBool, true);
  manager().SubscribeBehaviour(this);
  manager().RegisterDefaultBehaviour(behaviourCode);
  speedSeeker = runSpeed;
}

void MoveBehaviour_Fly::onFrame() {
  hc::Input::setCursorLocked(false);
  // The press is latched because it shows for one frame, which may contain no physics step.
  // JumpManagement clears the latch on landing.
  if (!jump && hc::Input::getButtonDown(jumpButton) && manager().IsCurrentBehaviour(behaviourCode) &&
      !manager().IsOverriding())
    jump = true;
}

void MoveBehaviour_Fly::LocalFixedUpdate() {
  MovementManagement(manager().GetH(), manager().GetV());
  JumpManagement();
}

void MoveBehaviour_Fly::MovementManagement(float horizontal, float vertical) {
  hc::PhysicsBody* body = manager().GetRigidBody();
  hc::AnimationController* a = manager().GetAnim();
  if (manager().IsGrounded()) {
    if (body) body->setUseGravity(true);
  } else if (a && !a->getBool(jumpBool) && body && body->velocity().y > 0) {
    RemoveVerticalVelocity();   // no flying off slopes and steps
  }
  Rotating(horizontal, vertical);
  speed = std::min(hc::Vector2{horizontal, vertical}.length(), 1.0f);
  // The wheel sets a lasting pace between walkSpeed and runSpeed: axes of length 0.5 at a pace of
  // 0.6 give 0.3. Sprinting replaces the product outright.
  speedSeeker = std::clamp(speedSeeker + hc::Input::getAxis("Mouse ScrollWheel"), walkSpeed, runSpeed);
  speed *= speedSeeker;
  if (manager().IsSprinting()) speed = sprintSpeed;
  if (a) a->setFloat(speedFloat, speed, speedDampTime, hc::Time::deltaTime());
  applyLocomotion();
}

// Stands in for root motion: the horizontal velocity follows the body's heading and the animated
// speed, on the ground and in the air alike (the airborne push adds to it within each step).
void MoveBehaviour_Fly::applyLocomotion() {
  hc::PhysicsBody* body = manager().GetRigidBody();
  hc::AnimationController* a = manager().GetAnim();
  if (!body || !a) return;
  Vector3 heading = transform().forward();
  heading.y = 0;
  // Reads back the damped value, so ground speed ramps with the animation: 1.0 gives 4.5 m/s, a
  // full sprint 2.0 gives 9 m/s.
  heading = heading.normalized() * (a->getFloat(speedFloat) * locomotionSpeed);
  body->setVelocity({heading.x, body->velocity().y, heading.z});
}

Vector3 MoveBehaviour_Fly::Rotating(float horizontal, float vertical) {
  Vector3 forward;
  if (hc::Transform* cam = manager().playerCamera.get()) forward = cam->forward();
  forward.y = 0;
  forward = forward.normalized();
  // Forward turned a quarter about the vertical: (0, 0, 1) gives (1, 0, 0).
  const Vector3 right{forward.z, 0, -forward.x};
  const Vector3 targetDirection = forward * vertical + right * horizontal;
  hc::PhysicsBody* body = manager().GetRigidBody();
  if (manager().IsMoving() && targetDirection != Vector3::zero() && body) {
    const hc::Quaternion target = hc::Quaternion::lookRotation(targetDirection);
    body->moveRotation(hc::Quaternion::slerp(body->rotation(), target, manager().turnSmoothing));
    manager().SetLastDirection(targetDirection);
  }
  // Runs on partial input too, not just with the axes at rest: (0.7, 0.7) still gets here.
  if (!(std::fabs(horizontal) > 0.9f || std::fabs(vertical) > 0.9f)) manager().Repositioning();
  return targetDirection;
}

void MoveBehaviour_Fly::RemoveVerticalVelocity() {
  if (hc::PhysicsBody* body = manager().GetRigidBody()) {
    Vector3 v = body->velocity();
    v.y = 0;
    body->setVelocity(v);
  }
}

void MoveBehaviour_Fly::JumpManagement() {
  hc::AnimationController* a = manager().GetAnim();
  hc::PhysicsBody* body = manager().GetRigidBody();
  if (!a || !body) return;
  if (jump && !a->getBool(jumpBool) && manager().IsGrounded()) {
    manager().LockTempBehaviour(behaviourCode);
    a->setBool(jumpBool, true);
    if (a->getFloat(speedFloat) > 0.1f) {   // a standing jump only plays the clip
      setFriction(0);
      RemoveVerticalVelocity();
      // Take-off speed that peaks at jumpHeight: with gravity 9.81 and 1.5 m, sqrt(29.43) is about
      // 5.4 m/s. VelocityChange keeps it independent of mass.
      const float velocity = std::sqrt(2 * std::fabs(hc::Physics::gravity().y) * jumpHeight);
      body->addForce(Vector3::up() * velocity, hc::ForceMode::VelocityChange);
    }
  } else if (a->getBool(jumpBool)) {
    // With gravity 9.81 the defaults push at about 196 m/s², or 3.9 m/s over a 0.02 s step. It
    // does not pile up, as applyLocomotion resets the horizontal velocity beforehand.
    if (!manager().IsGrounded() && !isColliding && manager().GetTempLockStatus()) {
      body->addForce(transform().forward() * jumpIntertialForce * hc::Physics::gravity().length() * sprintSpeed,
                     hc::ForceMode::Acceleration);
    }
    // Requiring a fall keeps the rising steps just after take-off, when the ground may still be in
    // reach, from ending the jump.
    if (body->velocity().y < 0 && manager().IsGrounded()) {
      a->setBool(groundedBool, true);
      setFriction(0.6f);
      jump = false;
      a->setBool(jumpBool, false);
      manager().UnlockTempBehaviour(behaviourCode);
    }
  }
}

void MoveBehaviour_Fly::setFriction(float friction) {
  if (auto* col = getComponent<hc::CapsuleCollider>()) {
    // The capsule's own copy of its material: switching it changes no other collider.
    col->material().dynamicFriction = friction;
    col->material().staticFriction = friction;
  }
}

void MoveBehaviour_Fly::onCollisionStay(const hc::Collision& collision) {
  isColliding = true;
  // Only the first contact is judged. A normal.y of 0.1 is a face about 6 degrees off vertical, so
  // floors and ordinary slopes keep their grip.
  if (behaviourManager && manager().IsCurrentBehaviour(behaviourCode) && !collision.contacts.empty() &&
      collision.contacts.front().normal.y <= 0.1f)
    setFriction(0);   // a wall or an overhang: slide along it
}

void MoveBehaviour_Fly::onCollisionExit(const hc::Collision&) {
  isColliding = false;
  setFriction(0.6f);
}
