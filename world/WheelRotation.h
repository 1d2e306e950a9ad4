// Spins a wheel or a fan by a fixed turn per frame (so it follows the frame rate).
#pragma once

#include "platform/engine.h"

class WheelRotation : public hc::Script {
  HC_COMPONENT(WheelRotation, hc::Script)
public:
  hc::Vector3 roatation;   // degrees per frame about the object's own axes

  void onFrame() override;

  static void reflect(hc::Reflector<WheelRotation>& r) { r.HC_FIELD(roatation); }
};
