#include "world/SleepingProp.h"

#include "platform/physics.h"

HC_REGISTER_COMPONENT(SleepingProp);

void SleepingProp::onPhysicsStep() { placed_ = true; }

// After the frame's physics steps: putting the body to sleep before the simulation first
// places it would be undone by that placing.
void SleepingProp::onFrame() {
  if (!placed_) return;
  if (auto* body = getComponent<hc::PhysicsBody>()) body->sleep();
  setEnabled(false);
}
