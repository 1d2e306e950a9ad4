// Keeps the scene's path markers in one list.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "world/Waypoint.h"

class WaypointManager : public hc::Script {
  HC_COMPONENT(WaypointManager, hc::Script)
public:
  std::vector<hc::Ref<Waypoint>> Waypoints;

  void onFirstFrame() override;

  static void reflect(hc::Reflector<WaypointManager>& r) { r.HC_FIELD(Waypoints); }
};
