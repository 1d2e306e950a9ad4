// Puts a vehicle sent after the hero (a police car) on a lane point out of the camera's sight,
// so that it drives into view instead of appearing in it.
#pragma once

#include <string>

#include "platform/engine.h"

class ArriveOutOfView : public hc::Script {
  HC_COMPONENT(ArriveOutOfView, hc::Script)
public:
  std::string lanes = "City/Lanes";   // children of children are the lane points
  float minDistance = 70;             // metres from the camera
  float maxDistance = 220;
  float spacing = 12;                 // metres kept from the vehicles sent before it

  void onFirstFrame() override;

  static void reflect(hc::Reflector<ArriveOutOfView>& r) {
    r.HC_FIELD(lanes).HC_FIELD(minDistance).HC_FIELD(maxDistance).HC_FIELD(spacing);
  }
};
