/*
 * Moves the car along its lane by arithmetic, without physics forces: segment_ and along_ hold its
 * place on the loop, and the transform is set from them. Once onFirstFrame has accepted the lane
 * and raised started_, onFrame gathers time and passes it to drive(). That takes a limit from
 * wantedSpeed(), brings speed_ towards it and advances along the segments.
 */
#include "world/TrafficCar.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/render.h"
#include "world/LaneStop.h"
#include "world/TrafficLight.h"

HC_REGISTER_COMPONENT(TrafficCar);

namespace {
hc::Vector3 flat(hc::Vector3 v) { return {v.x, 0, v.z}; }
}  // namespace

int TrafficCar::count() const {
  hc::GameObject* l = lane.get();
  return l ? l->transform().childCount() : 0;
}

// Wraps any index into the loop, negative ones too: with 5 points, 5 gives 0 and -1 gives 4. The
// lane must exist and have a child, since the index is taken modulo count().
hc::Vector3 TrafficCar::point(int i) const {
  const int n = count();
  return lane->transform().child(((i % n) + n) % n)->position();
}

void TrafficCar::onFirstFrame() {
  if (count() < 2) {
    hc::logWarning("TrafficCar on ", gameObject().path(), ": its lane needs two points or more; parked");
    return;
  }
  segment_ = ((startIndex % count()) + count()) % count();
  along_ = 0;
  started_ = true;
  speed_ = cruiseSpeed * 0.5f;
  hc::Vector3 a = point(segment_), b = point(segment_ + 1);
  transform().setPosition({a.x, transform().position().y, a.z});
  transform().setRotation(hc::Quaternion::lookRotation(flat(b - a)));
}

float TrafficCar::distanceFromLane() const {
  if (!started_) return 0;
  float best = 1e9f;
  const hc::Vector3 p = flat(transform().position());
  for (int i = 0; i < count(); ++i) {
    hc::Vector3 a = flat(point(i)), b = flat(point(i + 1));
    hc::Vector3 ab = b - a;
    float len2 = hc::Vector3::dot(ab, ab);
    // The nearest point's share of the segment, held to 0..1 so that it stays between the ends; a
    // segment without length counts as its start.
    float t = len2 > 0 ? std::clamp(hc::Vector3::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0;
    best = std::min(best, (a + ab * t - p).length());
  }
  return best;
}

// Corners are short segments; straights end at a stop point whose light may be red.
float TrafficCar::wantedSpeed() const {
  const hc::Vector3 a = point(segment_), b = point(segment_ + 1);
  const float length = (flat(b) - flat(a)).length();
  if (length < 12) return cornerSpeed;
  float wanted = cruiseSpeed;
  const float left = length - along_;
  // Ease off before the corner that follows.
  const float brake = acceleration * 2;
  // The highest speed from which braking still gets down to cornerSpeed in the distance left. With
  // the defaults and 5 m to go it is sqrt(16 + 2 * 6 * 5), about 8.7, so braking from 9 begins
  // some 5.4 m before the end.
  const float cornerIn = std::sqrt(cornerSpeed * cornerSpeed + 2 * brake * std::max(0.0f, left));
  wanted = std::min(wanted, cornerIn);
  const auto* stop = lane->transform().child((segment_ + 1) % count())->gameObject().getComponent<LaneStop>();
  if (stop) {
    const hc::Vector3 d = flat(b - a);
    // The larger part of the heading picks the light's axis, 0 for X and 1 for Z.
    const int axis = std::fabs(d.x) >= std::fabs(d.z) ? 0 : 1;
    const TrafficLight::Signal s = TrafficLight::signalFor(axis, hc::Time::time());
    // At 9 m/s, braking at 6 m/s^2 takes 81 / 12 = 6.75 m, so amber stops the car only with more
    // than 7.75 m to the line. A car over half a metre past the line no longer heeds the light.
    const float toLine = left - stop->stopShort;
    // Amber: go on if the line is too close to stop at comfortably.
    const bool mustStop = s == TrafficLight::Signal::Red ||
                          (s == TrafficLight::Signal::Amber && toLine > speed_ * speed_ / (2 * brake) + 1);
    if (mustStop && toLine > -0.5f) wanted = std::min(wanted, toLine <= 0.2f ? 0.0f : std::sqrt(2 * brake * toLine));
  }
  return wanted;
}

void TrafficCar::drive(float dt) {
  if (dt <= 0) return;
  const float wanted = wantedSpeed();
  if (speed_ < wanted) speed_ = std::min(wanted, speed_ + acceleration * dt);
  else speed_ = std::max(wanted, speed_ - acceleration * 2 * dt);
  along_ += speed_ * dt;
  // A long step can pass several short segments, so the excess is carried from one to the next.
  // The guard ends the loop even if the segments have no length.
  for (int guard = 0; guard < 8; ++guard) {
    const float length = (flat(point(segment_ + 1)) - flat(point(segment_))).length();
    if (along_ < length) break;
    along_ -= length;
    segment_ = (segment_ + 1) % count();
  }
  const hc::Vector3 a = point(segment_), b = point(segment_ + 1);
  const hc::Vector3 dir = flat(b - a).normalized();
  const hc::Vector3 p = a + dir * along_;
  hc::Transform& t = transform();
  t.setPosition({p.x, t.position().y, p.z});
  // Turn smoothly towards the segment's heading (corners are a few short segments).
  const float k = std::clamp(dt * 6.0f, 0.0f, 1.0f);
  t.setRotation(hc::Quaternion::slerp(t.rotation(), hc::Quaternion::lookRotation(dir), k));
}

void TrafficCar::onFrame() {
  if (!started_) return;
  const hc::Camera* cam = hc::Camera::current();
  const hc::Vector3 eye = cam ? cam->transform().position() : hc::Vector3::zero();
  const bool near = (flat(eye) - flat(transform().position())).length() < nearDistance;
  farTime_ += hc::Time::deltaTime();
  // Skipped frames lose no distance: their time adds up in farTime_ and is driven in one longer
  // step.
  if (near || ++frame_ >= farStepFrames) {
    frame_ = 0;
    drive(farTime_);
    farTime_ = 0;
  }
}
