/*
 * Places the camera each frame from two accumulated angles and a pair of offsets, one from hero to
 * pivot and one from pivot to camera. The wanted camera offset is shortened until sphere casts in
 * both directions find no scenery, and the smoothed offsets then ease towards the result. Setters
 * change only the targets, so a new view takes effect gradually through onFrame. Without a player
 * the camera stays where it is.
 */
#include "heroes/fly/ThirdPersonOrbitCamBasic.h"

#include <algorithm>

#include "platform/input.h"
#include "platform/render.h"

HC_REGISTER_COMPONENT(ThirdPersonOrbitCamBasic);

using hc::Quaternion;
using hc::Vector3;

void ThirdPersonOrbitCamBasic::onCreated() {
  cam = &transform();
  if (hc::Transform* p = player.get()) cam->setPositionAndRotation(p->position() + pivotOffset + camOffset, Quaternion::identity());
  smoothPivotOffset = pivotOffset;
  smoothCamOffset = camOffset;
  // Must precede ResetFOV, which copies defaultFOV into the target.
  if (auto* c = getComponent<hc::Camera>()) defaultFOV = c->fieldOfView;
  if (hc::Transform* p = player.get()) angleH = p->eulerAngles().y;
  ResetTargetOffsets();
  ResetFOV();
  ResetMaxVerticalAngle();
  if (camOffset.y > 0)
    hc::logWarning("Vertical Cam Offset (Y) will be ignored during collisions!\n"
                  "It is recommended to set all vertical offset in Pivot Offset.");
}

void ThirdPersonOrbitCamBasic::onFrame() {
  hc::Transform* p = player.get();
  if (!p) return;
  const float dt = hc::Time::deltaTime();
  angleH += std::clamp(hc::Input::getAxis("Mouse X"), -1.0f, 1.0f) * horizontalAimingSpeed;
  angleV += std::clamp(hc::Input::getAxis("Mouse Y"), -1.0f, 1.0f) * verticalAimingSpeed;
  // A stick is a rate, so it is scaled by time: full deflection at speed 6 turns 360 degrees per
  // second. The mouse axes above are per-frame deltas and are not.
  angleH += std::clamp(hc::Input::getAxis(XAxis), -1.0f, 1.0f) * 60 * horizontalAimingSpeed * dt;
  angleV += std::clamp(hc::Input::getAxis(YAxis), -1.0f, 1.0f) * 60 * verticalAimingSpeed * dt;
  angleV = std::clamp(angleV, minVerticalAngle, targetMaxVerticalAngle);

  // The pivot offset follows yaw alone, so looking up or down swings the camera around the pivot
  // without moving the pivot itself.
  const Quaternion camYRotation = Quaternion::euler(0, angleH, 0);
  const Quaternion aimRotation = Quaternion::euler(-angleV, angleH, 0);
  cam->setRotation(aimRotation);

  if (auto* c = getComponent<hc::Camera>()) c->fieldOfView = hc::lerp(c->fieldOfView, targetFOV, dt);

  // Shorten the offset in steps of 0.2 until both view checks pass.
  const Vector3 base = p->position() + camYRotation * targetPivotOffset;
  Vector3 noCollisionOffset = targetCamOffset;
  // The default offset of length 3 is tried at 3.0, 2.8, 2.6 and so on. If nothing passes, the
  // remainder under 0.2 becomes zero and the camera goes to the pivot.
  while (noCollisionOffset.length() >= 0.2f) {
    if (DoubleViewingPosCheck(base + aimRotation * noCollisionOffset)) break;
    noCollisionOffset -= noCollisionOffset.normalized() * 0.2f;
  }
  if (noCollisionOffset.length() < 0.2f) noCollisionOffset = Vector3::zero();

  // A custom offset that had to be shortened is dropped altogether: the view eases to the
  // configured pivot with no camera offset.
  const bool customOffsetCollision =
      isCustomOffset && noCollisionOffset.sqrLength() < targetCamOffset.sqrLength();
  smoothPivotOffset = Vector3::lerp(smoothPivotOffset, customOffsetCollision ? pivotOffset : targetPivotOffset, smooth * dt);
  smoothCamOffset = Vector3::lerp(smoothCamOffset, customOffsetCollision ? Vector3::zero() : noCollisionOffset, smooth * dt);
  cam->setPosition(p->position() + camYRotation * smoothPivotOffset + aimRotation * smoothCamOffset);
}

void ThirdPersonOrbitCamBasic::SetTargetOffsets(Vector3 newPivotOffset, Vector3 newCamOffset) {
  targetPivotOffset = newPivotOffset;
  targetCamOffset = newCamOffset;
  isCustomOffset = true;
}

void ThirdPersonOrbitCamBasic::ResetTargetOffsets() {
  targetPivotOffset = pivotOffset;
  targetCamOffset = camOffset;
  isCustomOffset = false;
}

// True only for solid scenery: a missing collider, a trigger, the hero and its children do not
// block. Both the hit's transform and the collider's own are compared, as they may differ.
bool ThirdPersonOrbitCamBasic::blocks(const hc::RaycastHit& hit, bool orCamera) const {
  const hc::Collider* col = hit.collider.get();
  if (!col || col->isTrigger()) return false;
  const hc::Transform* hitT = hit.transform.get();
  const hc::Transform& own = col->gameObject().transform();
  if (const hc::Transform* p = player.get()) {
    if (hitT == p || own.isChildOf(*p) || &own == p) return false;
  }
  if (orCamera && (hitT == &transform() || &own == &transform())) return false;
  return true;
}

bool ThirdPersonOrbitCamBasic::clearCast(Vector3 from, Vector3 to, bool orCamera) const {
  const Vector3 d = to - from;
  const float dist = d.length();
  // Coinciding points count as clear, which also avoids a cast without a direction.
  if (dist <= 0) return true;
  hc::RaycastHit hit;
  // Triggers are left out of the cast so that a wall behind a trigger volume still counts.
  if (!hc::Physics::sphereCast(from, 0.2f, d, hit, dist, hc::LayerMask::everything(), hc::QueryTriggers::Ignore))
    return true;
  return !blocks(hit, orCamera);
}

bool ThirdPersonOrbitCamBasic::ViewingPosCheck(Vector3 checkPos) const {
  const hc::Transform* p = player.get();
  return !p || clearCast(checkPos, p->position() + pivotOffset, false);
}

bool ThirdPersonOrbitCamBasic::ReverseViewingPosCheck(Vector3 checkPos) const {
  const hc::Transform* p = player.get();
  return !p || clearCast(p->position() + pivotOffset, checkPos, true);
}

// The outward cast ends where the camera may already be, so only that one disregards the camera's
// own collider.
bool ThirdPersonOrbitCamBasic::DoubleViewingPosCheck(Vector3 checkPos) const {
  return ViewingPosCheck(checkPos) && ReverseViewingPosCheck(checkPos);
}
