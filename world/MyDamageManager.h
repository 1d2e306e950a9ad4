// The health of a gangster or a destructible prop: hits subtract a fixed damage; at zero the thing
// dies (colliders and animation off, dead version and loot shown, an optional knock-away), reports
// an objective kill once and raises its event.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"

class MyDamageManager : public hc::Script {
  HC_COMPONENT(MyDamageManager, hc::Script)
public:
  float startingHealth = 100;
  float currentHealth = 0;
  float damageTaken = 10;                 // per hit
  hc::Ref<hc::Image> enemyHealthImage;    // optional bar
  hc::ObjectRef enemyDead;                // optional dead version, a child until death
  hc::ObjectRef drop_Loot;                // optional loot, a child until death
  bool isAddForce = false;                // a prop knocked away on death; enabled from the start
  hc::EventList onDie_Event;
  bool isObjective_Count = false;
  bool once = false;                      // the objective report has been made
  std::vector<hc::Ref<hc::Collider>> colliders;

  static constexpr float kImpulseScale = 200;

  void onFirstFrame() override;
  void onTriggerEnter(hc::Collider& other) override;
  void onCollisionEnter(const hc::Collision& hit) override;

  void ApplyDamage();

  static void reflect(hc::Reflector<MyDamageManager>& r) {
    r.HC_FIELD(startingHealth).HC_FIELD(currentHealth).HC_FIELD(damageTaken).HC_FIELD(enemyHealthImage)
        .HC_FIELD(enemyDead).HC_FIELD(drop_Loot).HC_FIELD(isAddForce).HC_FIELD(onDie_Event)
        .HC_FIELD(isObjective_Count).HC_FIELD(once).HC_FIELD(colliders).HC_OP(ApplyDamage);
  }

private:
  void hitBy(const hc::GameObject& other);
};
