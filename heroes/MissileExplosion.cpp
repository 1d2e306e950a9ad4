/*
 * Brings a look-ahead ray and the collision and trigger callbacks to one routine, which sets off
 * the explosion and removes the missile. The bike and its parts are ignored on each of these
 * paths, so the launch itself does not set it off.
 */
#include "heroes/MissileExplosion.h"

#include "platform/physics.h"

HC_REGISTER_COMPONENT(MissileExplosion);

namespace {
// The bike's body carries the tag; its parts (model, seat, wheels) are below it.
bool isBike(const hc::GameObject& other) {
  for (const hc::Transform* t = &other.transform(); t; t = t->parent())
    if (t->gameObject().compareTag("PlayerBike")) return true;
  return false;
}
}  // namespace

void MissileExplosion::onPhysicsStep() {
  if (exploded_) return;
  auto* body = getComponent<hc::PhysicsBody>();
  if (!body) return;
  const hc::Vector3 step = body->velocity() * hc::Time::fixedDeltaTime();
  const float length = step.length();
  if (length <= 0) return;
  // Takes all hits along the step, so that a bike part or the missile's own collider does not hide
  // what lies beyond it.
  for (const hc::RaycastHit& h : hc::Physics::raycastAll(body->position(), step, length, hc::LayerMask::everything())) {
    const hc::Collider* c = h.collider.get();
    if (!c || &c->gameObject() == &gameObject() || isBike(c->gameObject())) continue;
    transform().setPosition(h.point);   // the explosion goes off where the missile meets it
    hit(c->gameObject());
    return;
  }
}

void MissileExplosion::onCollisionEnter(const hc::Collision& collision) {
  if (hc::GameObject* other = collision.gameObject.get()) hit(*other);
}

void MissileExplosion::onTriggerEnter(hc::Collider& other) { hit(other.gameObject()); }


void MissileExplosion::hit(const hc::GameObject& other) {
  if (exploded_ || isBike(other)) return;
  exploded_ = true;
  if (hc::GameObject* explosion = explosionParticle.get()) {
    // Detached before the missile is destroyed, since a child would be removed along with it.
    explosion->transform().setParent(nullptr, true);
    explosion->setActive(true);
  }
  hc::destroy(&gameObject());
}
