// The engine's animation step: updates every controller of the engine in creation order.
#pragma once

#include <vector>

#include "platform/animation.h"

namespace hc {

class AnimationSystem final : public EngineSystem {
public:
  void animate(float dt) override;

  // Controllers join when created and leave when destroyed.
  void add(AnimationController* controller);
  void remove(AnimationController* controller);
  size_t controllerCount() const;

private:
  std::vector<AnimationController*> controllers_;
  bool walking_ = false;     // inside animate: removals leave holes, filled afterwards
  bool holes_ = false;
};

}  // namespace hc
