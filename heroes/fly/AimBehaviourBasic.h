// Over-the-shoulder aiming: while the aim input is held this behaviour overrides the current one,
// the camera moves to a shoulder offset, the body turns with the camera, sprinting is off, and a
// crosshair shows once the camera has settled. The shoulder button swaps the shoulder.
#pragma once

#include <memory>
#include <string>

#include "heroes/fly/GenericBehaviour_Fly.h"
#include "platform/render.h"

class AimBehaviourBasic : public GenericBehaviour_Fly {
  HC_COMPONENT(AimBehaviourBasic, GenericBehaviour_Fly)
public:
  std::string aimButton = "Aim";               // an axis, read raw: non-zero aims
  std::string shoulderButton = "Aim Shoulder";
  hc::Asset<hc::Texture> crosshair;            // may be empty
  float aimTurnSmoothing = 0.15f;
  hc::Vector3 aimPivotOffset{0.5f, 1.2f, 0};
  hc::Vector3 aimCamOffset{0, 0.4f, -0.7f};
  int aimBool = 0;
  bool aim = false;

  hc::Sequence ToggleAimOn();
  hc::Sequence ToggleAimOff();
  void LocalFixedUpdate() override;
  void LocalLateUpdate() override;
  void AimManagement() { Rotating(); }
  void Rotating();

  void onFirstFrame() override;
  void onFrame() override;
  void onInterfacePass() override;

  static void reflect(hc::Reflector<AimBehaviourBasic>& r) {
    r.HC_FIELD(aimButton).HC_FIELD(shoulderButton).HC_FIELD(crosshair).HC_FIELD(aimTurnSmoothing)
        .HC_FIELD(aimPivotOffset).HC_FIELD(aimCamOffset).HC_FIELD(aimBool).HC_FIELD(aim)
        .HC_OP(ToggleAimOn).HC_OP(ToggleAimOff);
  }

private:
  std::shared_ptr<hc::Texture> crosshairTexture_;   // loaded once per name, not every frame
  std::string crosshairName_;
};
