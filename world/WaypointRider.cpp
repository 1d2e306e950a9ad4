/*
 * Looks its path up by name once, then on each physics step heads straight for the current point,
 * turning towards it. Within 0.1 of a point it takes the next, and at the last it destroys its own
 * object.
 */
#include "world/WaypointRider.h"

HC_REGISTER_COMPONENT(WaypointRider);

void WaypointRider::onFirstFrame() {
  if (hc::GameObject* path = hc::GameObject::find("Waypoints")) _waypoints = &path->transform();
  else hc::logWarning("WaypointRider on ", gameObject().path(), ": no scene object \"Waypoints\"; it stays where it is");
}

void WaypointRider::onPhysicsStep() {
  hc::Transform* path = _waypoints.get();
  // Without a path (or past its end after an edit) the rider stands still.
  if (!path || _targetWaypoint < 0 || _targetWaypoint >= path->childCount()) return;
  hc::Transform& self = transform();
  const hc::Vector3 d = path->child(_targetWaypoint)->position() - self.position();
  const hc::Vector3 u = d.normalized();
  if (d.length() < 0.1f) {
    if (_targetWaypoint + 1 >= path->childCount()) {
      hc::destroy(&gameObject());
      return;
    }
    ++_targetWaypoint;
  } else {
    // At speed 3 and a step of 0.02 s this moves 0.06; a move longer than 0.2 could jump right
    // over the arrival range.
    self.setPosition(self.position() + u * movementSpeed * hc::Time::fixedDeltaTime());
  }
  self.setRotation(hc::Quaternion::lerp(self.rotation(), hc::Quaternion::lookRotation(u), 0.5f));
}
