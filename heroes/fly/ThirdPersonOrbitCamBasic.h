// The flying hero's camera: orbits a pivot above the hero, turned by touch deltas ("Mouse X",
// "Mouse Y") and a stick (XAxis, YAxis), and pulls in towards the pivot when scenery blocks the
// view. Field of view, vertical limit and offsets each have a configured value and a target that
// other behaviours set; the camera eases towards the targets every frame.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/physics.h"

class ThirdPersonOrbitCamBasic : public hc::Script {
  HC_COMPONENT(ThirdPersonOrbitCamBasic, hc::Script)
public:
  hc::Ref<hc::Transform> player;
  hc::Vector3 pivotOffset{0, 1.7f, 0};
  hc::Vector3 camOffset{0, 0, -3};
  float smooth = 10;                   // per second
  float horizontalAimingSpeed = 6;
  float verticalAimingSpeed = 6;
  float maxVerticalAngle = 30;         // degrees
  float minVerticalAngle = -60;
  std::string XAxis = "Analog X";
  std::string YAxis = "Analog Y";
  float angleH = 0;
  float angleV = 0;                    // positive looks up
  hc::Ref<hc::Transform> cam;
  hc::Vector3 smoothPivotOffset;
  hc::Vector3 smoothCamOffset;
  hc::Vector3 targetPivotOffset;
  hc::Vector3 targetCamOffset;
  float defaultFOV = 60;
  float targetFOV = 60;
  float targetMaxVerticalAngle = 30;
  bool isCustomOffset = false;

  float GetH() const { return angleH; }
  void SetTargetOffsets(hc::Vector3 newPivotOffset, hc::Vector3 newCamOffset);
  void ResetTargetOffsets();
  void ResetYCamOffset() { targetCamOffset.y = camOffset.y; }
  void SetYCamOffset(float y) { targetCamOffset.y = y; }
  void SetXCamOffset(float x) { targetCamOffset.x = x; }
  void SetFOV(float customFOV) { targetFOV = customFOV; }
  void ResetFOV() { targetFOV = defaultFOV; }
  void SetMaxVerticalAngle(float angle) { targetMaxVerticalAngle = angle; }
  void ResetMaxVerticalAngle() { targetMaxVerticalAngle = maxVerticalAngle; }
  bool ViewingPosCheck(hc::Vector3 checkPos) const;
  bool ReverseViewingPosCheck(hc::Vector3 checkPos) const;
  bool DoubleViewingPosCheck(hc::Vector3 checkPos) const;
  float GetCurrentPivotMagnitude(hc::Vector3 finalPivotOffset) const {
    return (finalPivotOffset - smoothPivotOffset).length();
  }

  void onCreated() override;
  void onFrame() override;

  static void reflect(hc::Reflector<ThirdPersonOrbitCamBasic>& r) {
    r.HC_FIELD(player).HC_FIELD(pivotOffset).HC_FIELD(camOffset).HC_FIELD(smooth).HC_FIELD(horizontalAimingSpeed)
        .HC_FIELD(verticalAimingSpeed).HC_FIELD(maxVerticalAngle).HC_FIELD(minVerticalAngle).HC_FIELD(XAxis)
        .HC_FIELD(YAxis).HC_FIELD(angleH).HC_FIELD(angleV).HC_FIELD(cam).HC_FIELD(smoothPivotOffset)
        .HC_FIELD(smoothCamOffset).HC_FIELD(targetPivotOffset).HC_FIELD(targetCamOffset).HC_FIELD(defaultFOV)
        .HC_FIELD(targetFOV).HC_FIELD(targetMaxVerticalAngle).HC_FIELD(isCustomOffset)
        .HC_OP(ResetTargetOffsets).HC_OP(ResetYCamOffset).HC_OP(SetYCamOffset).HC_OP(SetXCamOffset).HC_OP(SetFOV)
        .HC_OP(ResetFOV).HC_OP(SetMaxVerticalAngle).HC_OP(ResetMaxVerticalAngle);
  }

private:
  // Whether the hit is the hero (or a part of it), or with `orCamera` this camera.
  bool blocks(const hc::RaycastHit& hit, bool orCamera) const;
  bool clearCast(hc::Vector3 from, hc::Vector3 to, bool orCamera) const;
};
