// Marks a point of a car lane where the lane enters a junction with traffic lights: cars stop
// short of it while the light for their direction is not green.
#pragma once

#include "platform/engine.h"

class LaneStop : public hc::Script {
  HC_COMPONENT(LaneStop, hc::Script)
public:
  float stopShort = 7;   // metres before the point where a waiting car halts (its centre)

  static void reflect(hc::Reflector<LaneStop>& r) { r.HC_FIELD(stopShort); }
};
