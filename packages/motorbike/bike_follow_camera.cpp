/*
 * Follows a target from behind, with a player-controlled orbit that drifts back to centre. Each
 * late frame updates the look offsets, then places the camera: heading and position are smoothed
 * separately, and the share of top speed stretches the distance, look-ahead and field of view.
 * Snapping runs the same placement without smoothing.
 */
#include <cmath>

#include "platform/input.h"
#include "platform/motorbike.h"
#include "platform/render.h"

namespace hc {

HC_REGISTER_COMPONENT(BikeFollowCamera);

void BikeFollowCamera::onFirstFrame() {
  // Without this component, placement falls back on the target's own yaw and a speed share of 0.
  if (GameObject* t = target.get()) bike_ = t->getComponent<MotorbikeController>();
  snap();
}

void BikeFollowCamera::snap() { place(0, true); }

void BikeFollowCamera::onLateFrame() {
  const float dt = Time::deltaTime();
  if (!target.get() || dt <= 0) return;   // paused: the view holds still
  const float lookX = Input::getAxis("Mouse X") + Input::getAxis("Analog X");
  const float lookY = Input::getAxis("Mouse Y") + Input::getAxis("Analog Y");
  yawOffset_ += lookX * sensitivity;
  // Placement adds 12 degrees, so the orbit's pitch stays between -8 and 47.
  pitchOffset_ = clamp(pitchOffset_ - lookY * sensitivity, -20.0f, 35.0f);
  if (std::fabs(lookX) < 1e-3f && std::fabs(lookY) < 1e-3f) {
    // Looking around eases back behind the bike once the player lets go.
    const float k = clamp01(dt / std::max(0.01f, lookReturnTime) * 3);
    // With a return time of 1 s and a 0.02 s frame, k is 0.06, so 6% of the offset goes each
    // frame; its clamp stops a long frame from overshooting.
    yawOffset_ = lerp(yawOffset_, 0.0f, k);
    pitchOffset_ = lerp(pitchOffset_, 0.0f, k);
  }
  place(dt, false);
}

void BikeFollowCamera::place(float dt, bool immediate) {
  GameObject* t = target.get();
  if (!t) return;
  const MotorbikeController* bike = bike_.get();
  const float heading = bike ? bike->heading() : t->transform().eulerAngles().y;
  // The absolute value makes reversing count too.
  const float speedShare = bike ? clamp01(std::fabs(bike->forwardSpeed()) / std::max(1.0f, bike->maxSpeed)) : 0.0f;
  if (immediate || !placed_) headingSmoothed_ = heading;
  else {
    // The camera swings round after the bike a moment late, which is what shows the turn.
    const float towards = headingSmoothed_ + deltaAngle(headingSmoothed_, heading);
    // The goal is expressed relative to the smoothed heading so that passing north doesn't swing
    // the long way round: from 350 to 10 it is 370.
    headingSmoothed_ = smoothDamp(headingSmoothed_, towards, headingVelocity_, 0.25f, dt);
  }
  const Quaternion orbit = Quaternion::euler(12 + pitchOffset_, headingSmoothed_ + yawOffset_, 0);
  const Vector3 focus = t->transform().position() + Vector3(0, 1.0f, 0);
  const float back = distance + speedDistance * speedShare;
  // The focus is already 1 m up, so that metre is taken off the height.
  Vector3 wanted = focus - orbit * Vector3::forward() * back + Vector3(0, height - 1.0f, 0);
  RaycastHit hit;
  const Vector3 boom = wanted - focus;
  if (Physics::sphereCast(focus, collisionRadius, boom, hit, boom.length(), collisionMask, QueryTriggers::Ignore))
    wanted = focus + boom.normalized() * std::max(0.3f, hit.distance - 0.05f);
  if (immediate || !placed_) {
    position_ = wanted;
    velocity_ = Vector3::zero();
  } else {
    position_ = Vector3::smoothDamp(position_, wanted, velocity_, smoothTime, dt);
  }
  placed_ = true;
  // Uses the bike's unsmoothed heading, so the view leads into a turn while the camera lags. A
  // look-ahead of 4 gives 1.2 m at rest and 4 m at full speed.
  const Vector3 lookAt = focus + Quaternion::euler(0, heading, 0) * Vector3::forward() * (lookAhead * (0.3f + 0.7f * speedShare));
  transform().setPositionAndRotation(position_, Quaternion::lookRotation(lookAt - position_));
  if (Camera* cam = getComponent<Camera>()) cam->fieldOfView = lerp(fieldOfView, speedFieldOfView, speedShare);
}

}  // namespace hc
