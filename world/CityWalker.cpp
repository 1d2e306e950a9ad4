/*
 * Moves a walker along the children of its route object, one waypoint at a time. onFirstFrame
 * picks the first target and the movement mode. From then on onFrame switches mode by camera
 * distance, tests for arrival, picks the next target through crossStreet or advance, and moves the
 * body. Near the camera an agent on the mesh does the moving; otherwise steerDirectly places the
 * transform itself. Both modes share target_, so a switch carries on toward the same waypoint.
 */
#include "world/CityWalker.h"

#include <cmath>

#include "platform/animation.h"
#include "platform/log.h"
#include "platform/navigation.h"
#include "platform/render.h"
#include "world/SidewalkLoop.h"

HC_REGISTER_COMPONENT(CityWalker);

namespace {
float flatDistance(hc::Vector3 a, hc::Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

constexpr int kSpeed = hc::AnimationController::parameterId("Speed");

// Without a current camera the world origin stands in, and near and far are judged from there.
hc::Vector3 viewPoint() {
  const hc::Camera* cam = hc::Camera::current();
  return cam ? cam->transform().position() : hc::Vector3::zero();
}
}  // namespace

// Zero covers both a missing route and one without children, and must be ruled out before taking a
// remainder by it.
int CityWalker::count() const {
  hc::GameObject* r = route.get();
  return r ? r->transform().childCount() : 0;
}

hc::Vector3 CityWalker::targetPosition() const {
  if (count() == 0) return transform().position();
  return route->transform().child(target_)->position();
}

void CityWalker::onFirstFrame() {
  if (count() == 0) {
    hc::logWarning("CityWalker on ", gameObject().path(), ": no route to walk; standing still");
    return;
  }
  // The remainder keeps the sign of startIndex, so the count is added and the remainder taken
  // again: with 4 waypoints, -1 becomes 3 and 5 becomes 1.
  target_ = ((startIndex % count()) + count()) % count();
  started_ = true;
  if (auto* agent = getComponent<hc::NavigationAgent>(); agent && agent->isOnNavMesh()) agent->setSpeed(walkSpeed);
  // Comes after target_ is set, because setNear may send the agent there.
  setNear(flatDistance(viewPoint(), transform().position()) < nearDistance);
}

void CityWalker::walkRoute(hc::GameObject* newRoute, int index) {
  route = newRoute;
  justCrossed_ = false;   // a new way: it may cross at its first corner
  if (count() == 0) {
    started_ = false;
    return;
  }
  started_ = true;
  target_ = ((index % count()) + count()) % count();
  // A far walker gets no destination here; setNear gives it one on its return.
  if (auto* agent = getComponent<hc::NavigationAgent>(); agent && near_ && agent->isOnNavMesh())
    agent->setDestination(targetPosition());
}

void CityWalker::advance() {
  const int n = count();
  // Adding n - 1 steps back without going below zero: with 5 waypoints, 0 becomes 4 and 3 becomes
  // 2.
  target_ = clockwise ? (target_ + n - 1) % n : (target_ + 1) % n;
}

// At a corner: sometimes over the street to the nearest waypoint of a neighbouring loop.
bool CityWalker::crossStreet() {
  // Not straight back: the corner just reached by crossing is walked on from.
  if (justCrossed_) return justCrossed_ = false;
  const auto* loop = route->getComponent<SidewalkLoop>();
  // With cornerEvery at 4, waypoints 0, 4 and 8 are corners. The test for zero comes first, since
  // the remainder would divide by it.
  if (!loop || loop->across.empty() || loop->cornerEvery <= 0 || target_ % loop->cornerEvery != 0) return false;
  if (hc::Random::value() >= crossChance) return false;
  hc::GameObject* pick = loop->across[size_t(hc::Random::range(0, int(loop->across.size())))].get();
  if (!pick || pick == route.get() || pick->transform().childCount() == 0) return false;
  const hc::Vector3 here = transform().position();
  int best = -1;
  // Starting from crossReach makes the search double as the range test: if no waypoint is closer,
  // best stays -1.
  float bestDistance = crossReach;
  for (int i = 0; i < pick->transform().childCount(); ++i) {
    const float d = flatDistance(here, pick->transform().child(i)->position());
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  if (best < 0) return false;
  walkRoute(pick, best);
  // Must follow walkRoute, which clears this flag.
  justCrossed_ = true;
  return true;
}

void CityWalker::setNear(bool near) {
  near_ = near;
  // Far away the body keeps its last pose: nobody sees the steps, and posing costs.
  if (auto* anim = getComponent<hc::AnimationController>()) anim->setEnabled(near);
  auto* agent = getComponent<hc::NavigationAgent>();
  if (!agent) return;
  agent->setEnabled(near);
  if (near && agent->isOnNavMesh()) {
    agent->setSpeed(walkSpeed);   // back on the crowd: its pace may have changed meanwhile
    agent->setDestination(targetPosition());
  }
}

void CityWalker::steerDirectly(float dt) {
  hc::Transform& t = transform();
  hc::Vector3 to = targetPosition() - t.position();
  to.y = 0;
  const float len = to.length();
  const float step = walkSpeed * dt;
  // Within one step of the waypoint it snaps there instead of overshooting. The small limit also
  // keeps the division below away from zero.
  if (len <= step || len < 1e-3f) {
    t.setPosition(targetPosition());
    return;
  }
  const hc::Vector3 dir = to * (1.0f / len);
  t.setPosition(t.position() + dir * step);
  t.setRotation(hc::Quaternion::lookRotation(dir));
}

void CityWalker::onFrame() {
  if (!started_ || count() == 0) return;
  // With nearDistance at 70, a near walker turns far beyond 80 and a far one turns near below 70;
  // at 75 either keeps its mode.
  const float toCamera = flatDistance(viewPoint(), transform().position());
  // A band between the two distances keeps walkers at the edge from switching every frame.
  if (near_ && toCamera > nearDistance + 10) setNear(false);
  else if (!near_ && toCamera < nearDistance) setNear(true);

  auto* agent = getComponent<hc::NavigationAgent>();
  const bool onMesh = near_ && agent && agent->enabled() && agent->isOnNavMesh();
  if (near_)
    if (auto* anim = getComponent<hc::AnimationController>()) {
      const float pace = onMesh ? agent->velocity().length() : walkSpeed;
      anim->setFloat(kSpeed, pace, 0.2f, hc::Time::deltaTime());
    }
  if (flatDistance(transform().position(), targetPosition()) < arriveDistance) {
    // A successful crossing has already set the new target, so advance would skip a waypoint.
    if (!crossStreet()) advance();
    if (onMesh) agent->setDestination(targetPosition());
  }
  if (onMesh) return;   // the crowd moves it
  // Skipped frames add up, so a far step covers all their time: 4 frames of 0.02 s give 0.08 s, or
  // 0.112 m at 1.4 m/s.
  farTime_ += hc::Time::deltaTime();
  if (near_ || ++frame_ >= farStepFrames) {
    frame_ = 0;
    steerDirectly(farTime_);
    farTime_ = 0;
  }
}
