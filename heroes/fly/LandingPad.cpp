/*
 * Counts hero entries into the trigger and keeps the lit object on until a hero collider leaves.
 */
#include "heroes/fly/LandingPad.h"

HC_REGISTER_COMPONENT(LandingPad);

namespace {
// The tag may sit on the body's object while a child's collider touches.
bool isHero(const hc::Collider& c) {
  const hc::PhysicsBody* body = c.attachedBody();
  return c.gameObject().compareTag("Player") || (body && body->gameObject().compareTag("Player"));
}
}  // namespace

void LandingPad::onTriggerEnter(hc::Collider& other) {
  if (!isHero(other)) return;
  ++landings;
  if (hc::GameObject* o = lit.get()) o->setActive(true);
}

void LandingPad::onTriggerExit(hc::Collider& other) {
  if (!isHero(other)) return;
  if (hc::GameObject* o = lit.get()) o->setActive(false);
}
