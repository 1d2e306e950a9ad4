/*
 * Rebuilds the list once, at the start, from all root objects; markers added later are not picked
 * up.
 */
#include "world/WaypointManager.h"

HC_REGISTER_COMPONENT(WaypointManager);

void WaypointManager::onFirstFrame() {
  Waypoints.clear();
  for (hc::GameObject* root : hc::SceneManager::rootObjects())
    for (Waypoint* w : root->getComponentsInChildren<Waypoint>(true)) Waypoints.emplace_back(w);
}
