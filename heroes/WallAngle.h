// The heading a climber takes on a climbable wall: on the wall itself or on an object in front
// of it (the city puts one thin trigger in front of every climbable face).
#pragma once

#include "platform/engine.h"

class WallAngle : public hc::Script {
  HC_COMPONENT(WallAngle, hc::Script)
public:
  float yRotation = 0;   // degrees about the vertical axis: the heading of someone facing the wall

  static void reflect(hc::Reflector<WallAngle>& r) { r.HC_FIELD(yRotation); }
};
