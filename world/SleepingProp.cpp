#include "world/SleepingProp.h"

#include "platform/physics.h"

HC_REGISTER_COMPONENT(SleepingProp);

void SleepingProp::onFirstFrame() {
  if (auto* body = getComponent<hc::PhysicsBody>()) body->sleep();
}
