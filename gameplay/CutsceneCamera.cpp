/*
 * Moves its object along a polyline and turns it: activation rewinds the clock, each late frame
 * advances it, and both set the pose through place().
 */
#include "gameplay/CutsceneCamera.h"

#include <cmath>

HC_REGISTER_COMPONENT(CutsceneCamera);

float EaseInOut(float t) {
  t = hc::clamp01(t);
  return t * t * (3 - 2 * t);
}

void CutsceneCamera::onActivated() {
  elapsed_ = 0;
  place();
}

void CutsceneCamera::onLateFrame() {
  elapsed_ += hc::Time::deltaTime();
  place();
}

hc::Vector3 CutsceneCamera::positionAt(float t) const {
  if (points.empty()) return transform().position();
  if (points.size() == 1) return points.front();
  float total = 0;
  for (size_t i = 1; i < points.size(); ++i) total += (points[i] - points[i - 1]).length();
  float along = hc::clamp01(t) * total;
  // Finds the leg that holds the distance. With legs of 3 and 1, t = 0.875 gives 3.5 of 4; the
  // first leg takes 3, leaving 0.5 along the second. The `leg > 0` test avoids a division by zero
  // when two points coincide.
  for (size_t i = 1; i < points.size(); ++i) {
    const float leg = (points[i] - points[i - 1]).length();
    if (along <= leg && leg > 0) return hc::Vector3::lerp(points[i - 1], points[i], along / leg);
    along -= leg;
  }
  return points.back();
}

void CutsceneCamera::place() {
  const float t = duration > 0 ? EaseInOut(elapsed_ / duration) : 1.0f;
  const hc::Vector3 at = positionAt(t);
  transform().setPosition(at);
  if (const hc::GameObject* target = lookAt.get()) {
    transform().lookAt(target->transform().position() + lookOffset);
  } else {
    // Without a target it faces a point slightly further on; at the end the two points coincide,
    // and the last direction is kept.
    const hc::Vector3 ahead = positionAt(hc::clamp01(t + 0.01f)) - at;
    if (ahead.sqrLength() > 1e-6f) transform().setForward(ahead);
  }
}
