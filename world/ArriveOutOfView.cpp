#include "world/ArriveOutOfView.h"

#include <cmath>
#include <vector>

#include "platform/navigation.h"
#include "platform/render.h"

HC_REGISTER_COMPONENT(ArriveOutOfView);

namespace {
// Behind the camera or off to its side, past the given distance: out of sight in any street.
bool outOfSight(const hc::Transform& camera, const hc::Vector3& p, float minDistance, float maxDistance) {
  const hc::Vector3 d = p - camera.position();
  const float distance = d.length();
  if (distance < minDistance || distance > maxDistance) return false;
  return hc::Vector3::dot(camera.forward(), d / distance) < 0.2f;
}

// Where the other vehicles sent earlier stand now: a new one does not start on top of them.
std::vector<hc::Vector3> othersArrived(const ArriveOutOfView& self) {
  std::vector<hc::Vector3> at;
  for (hc::GameObject* root : hc::SceneManager::rootObjects())
    for (ArriveOutOfView* other : root->getComponentsInChildren<ArriveOutOfView>())
      if (other != &self) at.push_back(other->transform().position());
  return at;
}
}  // namespace

void ArriveOutOfView::onFirstFrame() {
  const hc::Camera* camera = hc::Camera::current() ? hc::Camera::current() : hc::Camera::main();
  hc::GameObject* root = hc::SceneManager::findPath(lanes);
  if (!camera || !root) return;   // a scene without lanes: the car starts where it was spawned
  const hc::Transform& view = camera->transform();
  const std::vector<hc::Vector3> taken = othersArrived(*this);
  // The qualifying point nearest the middle of the distance band, so the drive is short.
  const float wanted = (minDistance + maxDistance) * 0.5f;
  const hc::Transform* best = nullptr;
  float bestScore = hc::kInfinity;
  for (const hc::Transform* lane : root->transform().children())
    for (const hc::Transform* point : lane->children()) {
      const hc::Vector3 p = point->position();
      if (!outOfSight(view, p, minDistance, maxDistance)) continue;
      bool free = true;
      for (const hc::Vector3& q : taken) free = free && hc::Vector3::distance(p, q) >= spacing;
      if (!free) continue;
      const float score = std::abs(hc::Vector3::distance(p, view.position()) - wanted);
      if (score < bestScore) bestScore = score, best = point;
    }
  if (!best) return;
  if (auto* agent = getComponent<hc::NavigationAgent>()) agent->warp(best->position());
  else transform().setPosition(best->position());
}
