/*
 * Each frame reads the two input axes, sets the body's velocity along the camera's directions, and
 * then pulls the listed transforms towards the magnet point. The tornado moves through its physics
 * body, while the caught things have their positions set directly.
 */
#include "world/TornadoBehaviour.h"

#include "platform/input.h"

HC_REGISTER_COMPONENT(TornadoBehaviour);

hc::Ref<TornadoBehaviour> TornadoBehaviour::instance;

void TornadoBehaviour::onCreated() { instance = this; }

void TornadoBehaviour::onFirstFrame() {
  if (!rB) rB = getComponent<hc::PhysicsBody>();
}

void TornadoBehaviour::onFrame() { Movement(); }

void TornadoBehaviour::Movement() {
  horizontal = hc::Input::getAxis("Horizontal");
  vertical = hc::Input::getAxis("Vertical");
  if (hc::PhysicsBody* body = rB.get()) {
    body->setDrag((horizontal != 0 || vertical != 0) ? 0.0f : 1.0f);
    hc::Vector3 direction;
    if (const hc::Transform* cam = cameraTransform.get())
      // As the camera points, not flattened: a camera looking down also pushes downwards.
      direction = (cam->forward() * vertical + cam->right() * horizontal).normalized();
    // The physics step is a fixed factor here, not the frame's time: with moveSpeed 600 and a step
    // of 0.02 s the speed is 12.
    body->setVelocity(direction * moveSpeed * hc::Time::fixedDeltaTime());
  }
  TornadoMagnetEffect();
}

void TornadoBehaviour::TornadoMagnetEffect() {
  const hc::Transform* outer = tornadoOuter_Collider.get();
  if (!outer) return;
  const hc::Vector3 magnet = outer->position() + kMagnetOffset;
  // Scaled by the frame's time, so the pull is equally fast at any frame rate.
  const float step = kMagnetSpeed * hc::Time::deltaTime();
  for (const hc::Ref<hc::Transform>& entry : effectedByTornado)
    if (hc::Transform* t = entry.get())   // a destroyed entry is skipped
      t->setPosition(hc::Vector3::moveTowards(t->position(), magnet, step));
}
