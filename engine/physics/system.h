// The physics system as the engine loop drives it: one world per engine. Engine-side and for
// the engine's own tests; game code reaches physics through platform/physics.h only.
#pragma once

#include <memory>

#include "platform/physics.h"

namespace hc {

// Created through HC_REGISTER_SYSTEM. Each simulate(dt) is exactly one fixed step of dt.
class PhysicsSystem final : public EngineSystem {
public:
  PhysicsSystem();
  ~PhysicsSystem() override;
  void simulate(float dt) override;
  void deliverContacts() override;
  void sceneUnloading() override;

  detail::PhysicsWorld& world() { return *world_; }

private:
  std::unique_ptr<detail::PhysicsWorld> world_;
};

}  // namespace hc
