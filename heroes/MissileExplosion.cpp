#include "heroes/MissileExplosion.h"

#include "platform/physics.h"

HC_REGISTER_COMPONENT(MissileExplosion);

void MissileExplosion::onCollisionEnter(const hc::Collision& collision) {
  if (hc::GameObject* other = collision.gameObject.get()) hit(*other);
}

void MissileExplosion::onTriggerEnter(hc::Collider& other) { hit(other.gameObject()); }

namespace {
// The bike's body carries the tag; its parts (model, seat, wheels) are below it.
bool isBike(const hc::GameObject& other) {
  for (const hc::Transform* t = &other.transform(); t; t = t->parent())
    if (t->gameObject().compareTag("PlayerBike")) return true;
  return false;
}
}  // namespace

void MissileExplosion::hit(const hc::GameObject& other) {
  if (exploded_ || isBike(other)) return;
  exploded_ = true;
  if (hc::GameObject* explosion = explosionParticle.get()) {
    explosion->transform().setParent(nullptr, true);
    explosion->setActive(true);
  }
  hc::destroy(&gameObject());
}
