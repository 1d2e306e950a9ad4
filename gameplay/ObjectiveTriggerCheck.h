// A volume that counts as an objective reached (or acts on the objective) when the hero
// enters it.
#pragma once

#include "platform/engine.h"
#include "platform/physics.h"

enum class Objective { PickUpMedicine, DropFriend, DiffuseBomb, RescueChild, PickChild };
HC_ENUM_NAMES(Objective, PickUpMedicine, DropFriend, DiffuseBomb, RescueChild, PickChild)

class ObjectiveTriggerCheck : public hc::Script {
  HC_COMPONENT(ObjectiveTriggerCheck, hc::Script)
public:
  Objective objective = Objective::PickUpMedicine;
  hc::EventList onEnable_Event;
  hc::EventList onTriggerEnter_Event;

  void onActivated() override;
  void onTriggerEnter(hc::Collider& other) override;

  static void reflect(hc::Reflector<ObjectiveTriggerCheck>& r) {
    r.HC_FIELD(objective).HC_FIELD(onEnable_Event).HC_FIELD(onTriggerEnter_Event);
  }
};
