/*
 * Updates the registered controllers in the order they were added, passing over inactive ones. An
 * update may itself add or remove controllers, so a removal during the walk only nulls its slot,
 * and the end of the walk compacts the list. The pointers are not owned.
 */
#include "engine/animation/animation_system.h"

#include <algorithm>

namespace hc {

HC_REGISTER_SYSTEM(AnimationSystem);

void AnimationSystem::animate(float dt) {
  walking_ = true;
  // Controllers created by events during the walk start with the next frame.
  for (size_t i = 0, n = controllers_.size(); i < n; ++i) {
    // Indexing survives a push_back that reallocates the vector during update; null marks a
    // controller removed in this walk.
    AnimationController* c = controllers_[i];
    if (c && c->isActiveAndEnabled()) c->update(dt);
  }
  walking_ = false;
  if (holes_) {
    controllers_.erase(std::remove(controllers_.begin(), controllers_.end(), nullptr), controllers_.end());
    holes_ = false;
  }
}

void AnimationSystem::add(AnimationController* controller) { controllers_.push_back(controller); }

void AnimationSystem::remove(AnimationController* controller) {
  auto it = std::find(controllers_.begin(), controllers_.end(), controller);
  if (it == controllers_.end()) return;
  if (walking_) {
    *it = nullptr;
    holes_ = true;
  } else {
    controllers_.erase(it);
  }
}

size_t AnimationSystem::controllerCount() const {
  return size_t(std::count_if(controllers_.begin(), controllers_.end(), [](auto* c) { return c != nullptr; }));
}

}  // namespace hc
