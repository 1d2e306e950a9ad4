/*
 * Counts down an object's health and carries out its death. Trigger and collision entries meet in
 * hitBy, which passes bullets and web shots on to ApplyDamage; other classes can call that
 * directly. It works with the health and the collider list that onFirstFrame prepares.
 */
#include "world/MyDamageManager.h"

#include "gameplay/GameManager.h"
#include "platform/animation.h"
#include "ui/AudioManager.h"

HC_REGISTER_COMPONENT(MyDamageManager);

void MyDamageManager::onFirstFrame() {
  currentHealth = startingHealth;
  // A gangster stays inert until it sees the hero (GangsterAI enables it).
  if (!isAddForce) setEnabled(false);
  colliders.clear();
  for (hc::Collider* c : gameObject().getComponents<hc::Collider>()) colliders.emplace_back(c);
}

void MyDamageManager::hitBy(const hc::GameObject& other) {
  if (other.compareTag("Bullet") || other.compareTag("WebShoot")) ApplyDamage();
}

void MyDamageManager::onTriggerEnter(hc::Collider& other) { hitBy(other.gameObject()); }

// Solid bullets reach us as collisions rather than trigger entries; they count the same.
void MyDamageManager::onCollisionEnter(const hc::Collision& hit) {
  if (hit.gameObject) hitBy(*hit.gameObject);
}

void MyDamageManager::ApplyDamage() {
  // Checked here rather than in hitBy, so that direct calls are ignored too while the component is
  // off.
  if (!enabled()) return;
  currentHealth -= damageTaken;
  // With the defaults of 100 health and 10 per hit, the first hit sets the bar to 0.9.
  if (hc::Image* bar = enemyHealthImage.get()) bar->setFillAmount(currentHealth / startingHealth);
  if (currentHealth > 0) return;

  if (AudioManager* audio = AudioManager::instance.get()) audio->Play_Male_Pain_Audio();
  for (const hc::Ref<hc::Collider>& c : colliders)
    if (hc::Collider* collider = c.get()) collider->setEnabled(false);
  if (auto* animator = getComponent<hc::AnimationController>()) animator->setEnabled(false);
  for (const hc::ObjectRef* shown : {&enemyDead, &drop_Loot})
    if (hc::GameObject* o = shown->get()) {
      // Detached so that hiding or destroying the dead object does not take them along.
      o->transform().setParent(nullptr);
      o->setActive(true);
    }
  if (isAddForce)
    if (auto* body = getComponent<hc::PhysicsBody>()) {
      // A kinematic body ignores forces, so this must come before the impulse.
      body->setKinematic(false);
      // Up and away, never towards +x or +z: the integers -1 and 0.
      const hc::Vector3 push{float(hc::Random::range(-1, 1)), 1, float(hc::Random::range(-1, 1))};
      body->addForceAtPosition(push * kImpulseScale * hc::Time::deltaTime(), transform().position(),
                               hc::ForceMode::Impulse);
    }
  // Keeps a further call at zero health from repeating the level check.
  if (!once) {
    if (isObjective_Count)
      if (GameManager* gm = GameManager::instance.get()) gm->Check_If_Current_Level_Complete();
    once = true;
  }
  onDie_Event.invoke();
}
