/*
 * Turns an input axis into an aiming state that overrides the hero's other behaviours through the
 * shared manager. The frame update watches the axis and starts delayed sequences that enter or
 * leave the state, while the fixed update feeds the shoulder offsets to the camera as long as
 * `aim` is set. The interface pass draws a crosshair once the camera's pivot has settled.
 */
#include "heroes/fly/AimBehaviourBasic.h"

#include <cmath>

#include "heroes/fly/BasicBehaviour_Fly.h"
#include "heroes/fly/ThirdPersonOrbitCamBasic.h"
#include "platform/input.h"
#include "platform/ui.h"

HC_REGISTER_COMPONENT(AimBehaviourBasic);

using hc::Quaternion;
using hc::Vector3;

void AimBehaviourBasic::onFirstFrame() { aimBool = hc::AnimationController::parameterId("Aim"); }

void AimBehaviourBasic::onFrame() {
  const float raw = hc::Input::getAxisRaw(aimButton);
  if (raw != 0 && !aim)
    startSequence(ToggleAimOn());
  else if (aim && raw == 0)
    startSequence(ToggleAimOff());
  canSprint = !aim;
  if (aim && hc::Input::getButtonDown(shoulderButton)) {
    // Both offsets are mirrored together, so camera and pivot change sides as one; a second press
    // brings them back.
    aimCamOffset.x = -aimCamOffset.x;
    aimPivotOffset.x = -aimPivotOffset.x;
  }
  if (auto* a = manager().GetAnim()) a->setBool(aimBool, aim);
}

hc::Sequence AimBehaviourBasic::ToggleAimOn() {
  co_await hc::Wait(0.05f);
  // Tested after the wait, since a lock or another override may have begun during it; `aim` then
  // stays false.
  if (manager().GetTempLockStatus(behaviourCode) || manager().IsOverriding(this)) co_return;
  aim = true;
  aimCamOffset.x = std::fabs(aimCamOffset.x);   // aiming always starts on the same shoulder
  aimPivotOffset.x = std::fabs(aimPivotOffset.x);
  co_await hc::Wait(0.1f);
  if (auto* a = manager().GetAnim()) a->setFloat(speedFloat, 0);
  manager().OverrideWithBehaviour(this);
}

hc::Sequence AimBehaviourBasic::ToggleAimOff() {
  // Cleared before the waits, so that LocalFixedUpdate stops setting the aiming offsets; otherwise
  // it would undo the reset made 0.3 s later. The override itself is given up last.
  aim = false;
  co_await hc::Wait(0.3f);
  if (auto* cam = manager().GetCamScript()) {
    cam->ResetTargetOffsets();
    cam->ResetMaxVerticalAngle();
  }
  co_await hc::Wait(0.05f);
  manager().RevokeOverridingBehaviour(this);
}

void AimBehaviourBasic::LocalFixedUpdate() {
  if (!aim) return;
  if (auto* cam = manager().GetCamScript()) cam->SetTargetOffsets(aimPivotOffset, aimCamOffset);
}

void AimBehaviourBasic::LocalLateUpdate() { AimManagement(); }

void AimBehaviourBasic::Rotating() {
  BasicBehaviour_Fly& m = manager();
  Vector3 forward;
  if (hc::Transform* cam = m.playerCamera.get()) forward = cam->forward();
  // Flattened so that looking up or down does not tilt the stored direction.
  forward.y = 0;
  forward = forward.normalized();
  m.SetLastDirection(forward);
  const ThirdPersonOrbitCamBasic* cam = m.GetCamScript();
  if (!cam) return;
  const Quaternion target = Quaternion::euler(0, cam->GetH(), 0);
  const Quaternion now = transform().rotation();
  // The share grows with the angle left: for a smoothing of 0.15 and a frame of 0.02 s, 90 degrees
  // gives 0.27 and 10 degrees gives 0.03, so the turn eases out.
  const float share = Quaternion::angle(now, target) * aimTurnSmoothing * hc::Time::deltaTime();
  transform().setRotation(Quaternion::slerp(now, target, share));
}

void AimBehaviourBasic::onInterfacePass() {
  if (crosshair.empty() || !behaviourManager) return;
  const ThirdPersonOrbitCamBasic* cam = manager().GetCamScript();
  if (!cam || cam->GetCurrentPivotMagnitude(aimPivotOffset) >= 0.05f) return;
  // The texture is fetched again only when the crosshair's name changes, not on each pass.
  if (crosshairName_ != crosshair.name) {
    crosshairName_ = crosshair.name;
    crosshairTexture_ = crosshair.get();
  }
  const hc::Texture* texture = crosshairTexture_.get();
  if (!texture) return;
  // Half the texture is taken off the screen's centre: a width of 1920 and a texture of 64 give
  // 960 - 32 = 928.
  const float left = float(hc::Screen::width() / 2) - texture->width * 0.5f;
  const float top = float(hc::Screen::height() / 2) - texture->height * 0.5f;
  hc::Gui::drawTexture(hc::ScreenRect{left, top, float(texture->width), float(texture->height)}, *texture);
}
