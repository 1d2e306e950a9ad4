// Follows the children of the scene object "Waypoints", in child order, and goes at the last one.
#pragma once

#include "platform/engine.h"

class WaypointRider : public hc::Script {
  HC_COMPONENT(WaypointRider, hc::Script)
public:
  int _targetWaypoint = 0;
  hc::Ref<hc::Transform> _waypoints;
  float movementSpeed = 3;   // metres per second

  void onFirstFrame() override;
  void onPhysicsStep() override;

  static void reflect(hc::Reflector<WaypointRider>& r) {
    r.HC_FIELD(_targetWaypoint).HC_FIELD(_waypoints).HC_FIELD(movementSpeed);
  }
};
