/*
 * Streak points stay fixed in the world while the hero flies past them, and one that falls out of
 * range is placed again ahead. Each late frame turns the body's speed into an intensity that sets
 * both wind volume and streak opacity; at zero, or with gravity on, everything is hidden. lines_
 * and points_ run in parallel by index.
 */
#include "heroes/fly/FlightSpeedLines.h"

#include <algorithm>
#include <string>

#include "platform/render.h"

HC_REGISTER_COMPONENT(FlightSpeedLines);

using hc::Vector3;

void FlightSpeedLines::onCreated() {
  const int count = std::clamp(streaks, 0, 64);
  for (int i = 0; i < count; ++i) {
    hc::GameObject* o = hc::GameObject::create("Streak " + std::to_string(i + 1), &transform());
    auto* line = o->addComponent<hc::LineRenderer>();
    line->startWidth = 0.012f;
    line->endWidth = 0.035f;
    line->color = color;
    lines_.emplace_back(line);
  }
  points_.assign(size_t(count), Vector3::zero());
  // Takes effect because shown_ starts out true; otherwise the early return in show would leave
  // the new lines visible.
  show(false);
}

void FlightSpeedLines::show(bool on) {
  if (on == shown_) return;
  shown_ = on;
  for (auto& l : lines_)
    if (auto* line = l.get()) line->setEnabled(on);
}

void FlightSpeedLines::place(size_t i, Vector3 from, Vector3 dir, bool ahead) {
  // A point on a ring around the line of flight, somewhere ahead of the hero.
  Vector3 side = Vector3::cross(dir, Vector3::up());
  // In nearly vertical flight the cross product with up vanishes, so a fixed side is used instead
  // of normalizing almost nothing.
  if (side.sqrLength() < 1e-4f) side = Vector3::right();
  side = side.normalized();
  const Vector3 up = Vector3::cross(side, dir).normalized();
  const float angle = hc::Random::range(0.0f, 6.2831853f);
  const float r = hc::Random::range(radius * 0.35f, radius);
  // A recycled streak starts well ahead, out of the hero's way; on first appearance they are
  // spread along the whole stretch.
  const float along = ahead ? hc::Random::range(8.0f, 22.0f) : hc::Random::range(-2.0f, 22.0f);
  points_[i] = from + dir * along + (side * std::cos(angle) + up * std::sin(angle)) * r;
}

void FlightSpeedLines::onLateFrame() {
  hc::PhysicsBody* b = body.get();
  const Vector3 v = b ? b->velocity() : Vector3::zero();
  const float speed = v.length();
  // With the defaults, 26 m/s gives (26 - 12) / 28 = 0.5. The lower bound on the divisor covers
  // equal minSpeed and fullSpeed.
  intensity_ = b && !b->useGravity() ? std::clamp((speed - minSpeed) / std::max(fullSpeed - minSpeed, 0.01f), 0.0f, 1.0f) : 0;
  if (auto* wind = windSound.get()) {
    wind->volume = windVolume * intensity_;
    if (intensity_ > 0 && !wind->isPlaying() && wind->isActiveAndEnabled()) wind->play();
    if (intensity_ == 0 && wind->isPlaying()) wind->stop();
  }
  if (intensity_ <= 0) {
    show(false);
    return;
  }
  // Must be read before show(true), which sets shown_.
  const bool appearing = !shown_;
  show(true);
  const Vector3 dir = v / speed;
  const Vector3 hero = b->position() + Vector3{0, 1, 0};
  const float length = speed * streakSeconds;
  hc::Color c = color;
  c.a *= intensity_;
  for (size_t i = 0; i < lines_.size(); ++i) {
    hc::LineRenderer* line = lines_[i].get();
    if (!line) continue;
    const Vector3 rel = points_[i] - hero;
    const float along = Vector3::dot(rel, dir);
    // Besides points left behind or too far ahead, this replaces those more than 1.5 radii off the
    // line of flight, as happens after a sharp turn.
    if (appearing || along < -4 || along > 30 || (rel - dir * along).length() > radius * 1.5f) place(i, hero, dir, !appearing);
    if (line->positionCount() != 2) line->setPositionCount(2);
    line->setPosition(0, points_[i]);
    line->setPosition(1, points_[i] - dir * length);
    line->color = c;
  }
}

// The late step no longer runs once deactivated, so the lines and the wind have to be stopped
// here.
void FlightSpeedLines::onDeactivated() {
  show(false);
  if (auto* wind = windSound.get()) wind->stop();
}
