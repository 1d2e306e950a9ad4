/*
 * Gives each behaviour its manager and a code hashed from its class name, by which the manager
 * tells whose turn it is.
 */
#include "heroes/fly/GenericBehaviour_Fly.h"

#include "heroes/fly/BasicBehaviour_Fly.h"
#include "platform/animation.h"

HC_REGISTER_COMPONENT(GenericBehaviour_Fly);

int GenericBehaviour_Fly::codeOf(std::string_view className) {
  uint32_t h = 2166136261u;
  for (char c : className) h = (h ^ uint8_t(c)) * 16777619u;
  h &= 0x7fffffffu;
  // The manager reads lock 0 as free.
  return h ? int(h) : 1;
}

void GenericBehaviour_Fly::onCreated() {
  behaviourManager = getComponent<BasicBehaviour_Fly>();
  speedFloat = hc::AnimationController::parameterId("Speed");
  canSprint = true;
  behaviourCode = codeOf(componentType().name);
}
