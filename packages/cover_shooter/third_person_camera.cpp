/*
 * Turns look input and recoil into an orbit around the target, then places the camera over one
 * shoulder, nearer if something blocks the way. The late-frame step updates angles and blends
 * first, because the placement step reads them all to build pivot, shoulder point and boom. An
 * immediate placement skips the pivot smoothing and takes the boom length at once.
 */
#include <cmath>

#include "platform/cover_shooter.h"
#include "platform/render.h"

namespace hc {

HC_REGISTER_COMPONENT(ThirdPersonCamera);

namespace {
constexpr float kEaseOut = 4;        // m/s at which a pulled-in camera backs out again
constexpr float kSkin = 0.05f;       // kept between the camera sphere and a wall
constexpr float kShoulderSwapTime = 0.2f;
}  // namespace

void ThirdPersonCamera::onFirstFrame() {
  if (GameObject* t = target.get()) {
    input_ = t->getComponent<CharacterInput>();
    gun_ = t->getComponentInChildren<Gun>();
    // A yaw of exactly 0 counts as unset and takes the target's heading.
    if (yaw == 0) yaw = t->transform().eulerAngles().y;
  }
  snap();
}

void ThirdPersonCamera::onActivated() {
  // Makes the next placement start its pivot at the target instead of gliding over from where it
  // was left.
  placed_ = false;
  if (const GameObject* t = target.get()) yaw = t->transform().eulerAngles().y;
}

void ThirdPersonCamera::snap() {
  currentDistance_ = distance;
  place(0, true);
}

void ThirdPersonCamera::onLateFrame() {
  const float dt = Time::deltaTime();
  if (!target.get() || dt <= 0) return;   // paused: the view holds still
  CharacterInput* input = input_.get();
  const bool listening = input && input->isActiveAndEnabled();
  if (listening) {
    CharacterIntent& in = input->intent();
    yaw += in.look.x * sensitivity;
    pitch -= in.look.y * sensitivity;
    if (in.swapShoulder) {
      // The request is used up here, so one press swaps once.
      in.swapShoulder = false;
      swapShoulder();
    }
  }
  if (const Gun* gun = gun_.get()) {
    // Counting shots since the last frame kicks once per shot even when several fall in one frame:
    // 3 shots at a recoil of 0.5 move pitch by 1.5.
    pitch -= float(gun->shotsFired() - shotsSeen_) * recoil;
    shotsSeen_ = gun->shotsFired();
  }
  yaw = std::fmod(yaw, 360.0f);
  // Clamped after both look and recoil, so neither can push past the limits.
  pitch = clamp(pitch, minPitch, maxPitch);
  const bool aim = listening && input->intent().aim;
  const float aimTarget = aim ? 1.0f : 0.0f;
  aimBlend_ = clamp01(smoothDamp(aimBlend_, aimTarget, aimVelocity_, zoomTime, dt));
  if (std::fabs(aimBlend_ - aimTarget) < 1e-3f) {   // settle, so the zoom ends exactly where it aims
    aimBlend_ = aimTarget;
    aimVelocity_ = 0;
  }
  // Crossing from 1 to -1 is a span of 2, hence the factor: at 10 per second it takes 0.2 s.
  sideBlend_ = moveTowards(sideBlend_, float(side_), dt * 2 / kShoulderSwapTime);
  place(dt, false);
}

void ThirdPersonCamera::place(float dt, bool immediate) {
  GameObject* t = target.get();
  if (!t) return;
  const Vector3 head = t->transform().position() + pivotOffset;
  if (immediate || !placed_) {
    pivot_ = head;
    pivotVelocity_ = Vector3::zero();
  } else {
    pivot_ = Vector3::smoothDamp(pivot_, head, pivotVelocity_, smoothTime, dt);
  }
  placed_ = true;
  const Quaternion rotation = Quaternion::euler(pitch, yaw, 0);
  const Vector3 forward = rotation * Vector3::forward();
  const Vector3 right = rotation * Vector3::right();
  const float wantDistance = lerp(distance, aimDistance, aimBlend_);
  const float side = lerp(shoulder, aimShoulder, aimBlend_) * sideBlend_;

  // The shoulder point, then the boom behind it; either is cut short by what it would pass through.
  Vector3 shoulderPoint = pivot_ + right * side;
  RaycastHit hit;
  // Around the middle of a swap the offset is almost nothing, so there is no sideways path to
  // test.
  if (std::fabs(side) > 1e-3f &&
      Physics::sphereCast(pivot_, collisionRadius, right * (side > 0 ? 1.0f : -1.0f), hit, std::fabs(side), collisionMask,
                          QueryTriggers::Ignore))
    shoulderPoint = pivot_ + right * (side > 0 ? 1.0f : -1.0f) * std::max(0.0f, hit.distance - kSkin);
  float allowed = wantDistance;
  if (Physics::sphereCast(shoulderPoint, collisionRadius, -forward, hit, wantDistance, collisionMask, QueryTriggers::Ignore))
    allowed = std::max(0.0f, hit.distance - kSkin);
  // With 3 m wanted and 1 m allowed the boom drops to 1 m in this frame; once clear, it needs 0.5
  // s to return.
  if (immediate || allowed < currentDistance_) currentDistance_ = allowed;   // in at once, so no wall is seen through
  else currentDistance_ = std::min(allowed, currentDistance_ + kEaseOut * dt);

  transform().setPositionAndRotation(shoulderPoint - forward * currentDistance_, rotation);
  if (Camera* cam = getComponent<Camera>()) cam->fieldOfView = lerp(fieldOfView, aimFieldOfView, aimBlend_);
}

}  // namespace hc
