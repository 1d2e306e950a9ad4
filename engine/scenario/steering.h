// Steering helpers shared by the tools that drive a form through the virtual stick: the
// scenario runner's movement commands and the player bot.
#pragma once

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace hc {

// Distance across the ground, heights ignored.
inline float flatDistance(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Stick values that move towards `direction` (level, world) as seen through `view`: the movement
// is relative to the camera, as for a thumb on the stick. Full deflection along the larger axis.
inline Vector2 stickTowards(const Transform& view, Vector3 direction) {
  Vector3 forward = view.forward();
  forward.y = 0;
  if (forward.sqrLength() < 1e-6f) forward = Vector3::forward();
  forward = forward.normalized();
  const Vector3 right{forward.z, 0, -forward.x};
  Vector2 stick{Vector3::dot(direction, right), Vector3::dot(direction, forward)};
  const float larger = std::max(std::fabs(stick.x), std::fabs(stick.y));
  return larger > 1e-4f ? Vector2{stick.x / larger, stick.y / larger} : Vector2{};
}

}  // namespace hc
