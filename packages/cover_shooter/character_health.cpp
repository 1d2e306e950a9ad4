/*
 * Keeps a character's hit points and reports changes through the damaged and died events and the
 * animator. Once isDead() holds, damage and healing are refused; revive restores full health.
 */
#include "platform/cover_shooter.h"

#include <algorithm>

namespace hc {

HC_REGISTER_COMPONENT(CharacterHealth);

void CharacterHealth::onCreated() {
  // A negative starting value stands for full health.
  if (health < 0) health = maxHealth;
}

void CharacterHealth::tellAnimation(bool hit) {
  static constexpr int kHit = AnimationController::parameterId("Hit");
  static constexpr int kDead = AnimationController::parameterId("Dead");
  AnimationController* a = getComponentInChildren<AnimationController>();
  if (!a || !a->asset()) return;
  if (hit && a->hasParameter(kHit)) a->setTrigger(kHit);
  if (a->hasParameter(kDead)) a->setBool(kDead, isDead());
}

bool CharacterHealth::takeDamageAt(float amount, Vector3 hitPoint) {
  // The negated test also turns away NaN, which would slip past an amount <= 0 check.
  if (!(amount > 0) || isDead()) return false;
  lastDamage_ = amount;
  lastHitPoint_ = hitPoint;
  health = std::max(0.0f, health - amount);
  tellAnimation(true);
  damaged.invoke();
  if (isDead()) died.invoke();
  return true;
}

void CharacterHealth::heal(float amount) {
  if (isDead() || !(amount > 0)) return;
  health = std::min(maxHealth, health + amount);
}

void CharacterHealth::revive() {
  health = maxHealth;
  tellAnimation(false);
}

}  // namespace hc
