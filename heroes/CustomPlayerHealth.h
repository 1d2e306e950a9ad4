// The player's health in every form enemies shoot at. The values are process-wide: one pool for
// all forms, kept across scene loads. An enemy bullet entering the hero is destroyed, the blood
// effect plays there and a fixed amount is taken; the heads-up bar shows what is left, from
// white to red. Under three quarters a rewarded video offers health, under a quarter the game
// pauses once for it, at zero the level fails.
#pragma once

#include "platform/engine.h"
#include "platform/physics.h"

class CustomPlayerHealth : public hc::Script {
  HC_COMPONENT(CustomPlayerHealth, hc::Script)
public:
  static float startingHealth;    // full health
  static float currentHealth;     // may go below 0
  static float damageTaken;       // per enemy bullet
  static bool once;               // currentHealth has been filled
  static bool onceHealthPopUp;    // the low-health popup has been shown (once per process)

  hc::EventList onDie_Event;      // may be empty; runs whenever a hit leaves no health

  void onFirstFrame() override;
  void onTriggerEnter(hc::Collider& other) override;

  void ApplyDamage();

  // Shows `currentHealth` on the heads-up bar: its fill, and white blending to red as it empties.
  static void RefreshHealthBar();
  // Back to the values of a fresh process (tests).
  static void ResetForNewProcess();

  static void reflect(hc::Reflector<CustomPlayerHealth>& r) { r.HC_FIELD(onDie_Event).HC_OP(ApplyDamage); }
};
