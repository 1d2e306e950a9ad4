#include "platform/cover_shooter.h"

namespace hc {

HC_REGISTER_COMPONENT(CharacterHealth);

void CharacterHealth::onCreated() {
  if (health < 0) health = maxHealth;
}

bool CharacterHealth::takeDamageAt(float amount, Vector3 hitPoint) {
  if (!(amount > 0) || isDead()) return false;
  lastDamage_ = amount;
  lastHitPoint_ = hitPoint;
  health = std::max(0.0f, health - amount);
  damaged.invoke();
  if (isDead()) died.invoke();
  return true;
}

void CharacterHealth::heal(float amount) {
  if (isDead() || !(amount > 0)) return;
  health = std::min(maxHealth, health + amount);
}

void CharacterHealth::revive() { health = maxHealth; }

}  // namespace hc
