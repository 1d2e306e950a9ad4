// The navigation components and queries: thin front ends over the engine's NavigationSystem.
#include <DetourCommon.h>

#include <algorithm>

#include "engine/navigation/navigation_system.h"
#include "platform/log.h"

namespace hc {

HC_REGISTER_COMPONENT(NavigationSettings);
HC_REGISTER_COMPONENT(NavigationStatic);
HC_REGISTER_COMPONENT(NavigationAgent);

namespace {
// Null once the engine is gone, so callers test it, or first pass commandAllowed, which proves it
// non-null.
NavigationSystem* navigation() { return Engine::exists() ? Engine::system<NavigationSystem>() : nullptr; }
}  // namespace

// ---------------------------------------------------------------- agents

void NavigationAgent::onActivated() {
  if (NavigationSystem* s = navigation()) s->addAgent(*this);
}

void NavigationAgent::onDeactivated() {
  if (NavigationSystem* s = navigation()) s->removeAgent(*this);
}

// node_ is null after removeAgent and after the system's own destructor, so either side may be
// destroyed first.
NavigationAgent::~NavigationAgent() {
  if (!node_) return;
  if (NavigationSystem* s = navigation()) s->removeAgent(*this);
}

bool NavigationAgent::isOnNavMesh() const {
  NavigationSystem* s = navigation();
  if (!s || !node_) return false;
  // This may make the mesh and place this agent, so crowdIndex is read only afterwards.
  s->ensure();
  return node_->crowdIndex >= 0;
}

bool NavigationAgent::commandAllowed(const char* what) const {
  if (isOnNavMesh()) return true;
  // One warning per agent, shared by all commands, keeps a script that retries every frame from
  // flooding the log.
  if (!warned_) {
    logWarning("NavigationAgent on ", gameObject().path(), ": ", what, " ignored, the agent is not on the navigation mesh");
    warned_ = true;
  }
  return false;
}

void NavigationAgent::setSpeed(float metresPerSecond) {
  if (!commandAllowed("setting the speed")) return;
  speed_ = std::max(0.0f, metresPerSecond);
  navigation()->applyParams(*node_);
}

void NavigationAgent::setStopped(bool stopped) {
  if (!commandAllowed("setting the stopped flag")) return;
  isStopped_ = stopped;
  navigation()->applyParams(*node_);
}

bool NavigationAgent::setDestination(const Vector3& point) {
  if (!commandAllowed("a destination")) return false;
  if (!navigation()->requestTarget(*node_, point)) return false;
  // Stored only once the request was accepted; a refused one leaves the earlier destination and
  // path flag as they were.
  destination_ = point;
  hasPath_ = true;
  node_->arrivedRemaining = 0;
  return true;
}

void NavigationAgent::resetPath() {
  hasPath_ = false;
  if (!node_) return;
  node_->arrivedRemaining = 0;
  // Unlike the setters this neither makes a mesh nor warns, and a crowdIndex of 0 or more implies
  // that the crowd exists.
  if (NavigationSystem* s = navigation(); s && node_->crowdIndex >= 0) s->crowd_->resetMoveTarget(node_->crowdIndex);
}

Vector3 NavigationAgent::velocity() const {
  if (!isOnNavMesh()) return {};
  const dtCrowdAgent* ag = navigation()->crowdAgent(*node_);
  return {ag->vel[0], ag->vel[1], ag->vel[2]};
}

void NavigationAgent::setVelocity(const Vector3& v) {
  if (!commandAllowed("setting the velocity")) return;
  dtCrowdAgent* ag = navigation()->crowdAgent(*node_);
  const float f[3] = {v.x, v.y, v.z};
  // The crowd steers vel towards nvel, which it derives from dvel, so all three are set to agree.
  dtVcopy(ag->vel, f);
  dtVcopy(ag->nvel, f);
  dtVcopy(ag->dvel, f);
}

float NavigationAgent::remainingDistance() const {
  if (!node_) return 0;
  // With no path this is the distance left on arrival, or 0 after a reset or a new destination.
  if (!hasPath_) return node_->arrivedRemaining;
  NavigationSystem* s = navigation();
  return s ? s->pathRemaining(*node_) : 0;
}

bool NavigationAgent::warp(const Vector3& point) {
  NavigationSystem* s = navigation();
  if (!s || !node_) return false;
  // join does nothing for an agent that still has a crowd slot, so the old one is given up first.
  // If no mesh lies near the point the agent stays off it; otherwise join asks again for a
  // destination still held.
  s->leave(*node_);
  return s->join(*node_, point);
}

// ---------------------------------------------------------------- the mesh

bool Navigation::hasMesh() {
  NavigationSystem* s = navigation();
  return s && s->mesh() != nullptr;
}

bool Navigation::samplePosition(const Vector3& point, NavMeshHit& hit, float maxDistance) {
  hit = {};
  NavigationSystem* s = navigation();
  if (!s || !s->mesh()) return false;
  const float d = std::max(0.0f, maxDistance);
  const float extents[3] = {d, d, d};
  float out[3];
  dtPolyRef ref;
  if (!s->nearest(point, extents, out, ref)) return false;
  hit.position = {out[0], out[1], out[2]};
  hit.distance = Vector3::distance(point, hit.position);
  // The search box reaches further at its corners than maxDistance: with d = 2, a point off by
  // (1.5, 0, 1.5) is about 2.12 away and is refused. Position and distance stay filled in even
  // then.
  hit.hit = hit.distance <= d;
  return hit.hit;
}

bool Navigation::calculatePath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners) {
  corners.clear();
  NavigationSystem* s = navigation();
  return s && s->straightPath(from, to, corners);
}

void Navigation::rebuild() {
  if (NavigationSystem* s = navigation()) s->rebuild();
}

}  // namespace hc
