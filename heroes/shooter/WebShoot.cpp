/*
 * Pushes the web's body once along the view direction on its first frame, then starts the sequence
 * that deactivates the object after disableTime.
 */
#include "heroes/shooter/WebShoot.h"

#include "platform/render.h"

HC_REGISTER_COMPONENT(WebShoot);

void WebShoot::onFirstFrame() {
  if (!rB) rB = getComponent<hc::PhysicsBody>();
  const hc::Camera* view = hc::Camera::main() ? hc::Camera::main() : hc::Camera::current();
  // Without any camera the web flies along its own forward axis.
  const hc::Vector3 along = view ? view->transform().forward() : transform().forward();
  if (hc::PhysicsBody* body = rB.get()) body->addForce(along * (forceSpeed * hc::Time::deltaTime()), hc::ForceMode::Impulse);
  startSequence(&Self::DisableAfterSomeTime);
}

hc::Sequence WebShoot::DisableAfterSomeTime() {
  co_await hc::Wait(disableTime);
  gameObject().setActive(false);
}
