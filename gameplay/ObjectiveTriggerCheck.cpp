/*
 * Turns the hero's entry into a volume into an effect chosen by `objective`. Some kinds count an
 * objective with the game manager, some only run the scene's events, and some also switch the
 * volume off. Colliders that are not the hero are dropped before the choice is made.
 */
#include "gameplay/ObjectiveTriggerCheck.h"

#include "gameplay/GameManager.h"
#include "gameplay/LevelsTriggerHandler.h"
#include "platform/ui.h"
#include "ui/AudioManager.h"
#include "ui/UIManager.h"

HC_REGISTER_COMPONENT(ObjectiveTriggerCheck);

namespace {

void reportObjective() {
  if (GameManager* gm = GameManager::instance.get()) gm->Check_If_Current_Level_Complete();
}

void hideButton(const hc::Ref<hc::Button>& button) {
  if (hc::Button* b = button.get()) b->gameObject().setActive(false);
}

}  // namespace

void ObjectiveTriggerCheck::onActivated() {
  if (!onEnable_Event.empty()) onEnable_Event.invoke();
}

void ObjectiveTriggerCheck::onTriggerEnter(hc::Collider& other) {
  if (!IsHero(other)) return;
  switch (objective) {
    case Objective::PickUpMedicine:
    case Objective::DropFriend:
      reportObjective();
      PlayClick();
      // There is no latch here: switching the volume off is what keeps a later entry from counting
      // again.
      gameObject().setActive(false);
      break;
    // Entry alone counts nothing for this kind, and the volume stays active, so the events run on
    // each entry.
    case Objective::DiffuseBomb:
      PlayClick();
      if (!onTriggerEnter_Event.empty()) onTriggerEnter_Event.invoke();
      break;
    case Objective::RescueChild:
      reportObjective();
      PlayClick();
      if (!onTriggerEnter_Event.empty()) onTriggerEnter_Event.invoke();
      gameObject().setActive(false);
      break;
    case Objective::PickChild:
      if (UIManager* u = UIManager::instance.get()) {
        hideButton(u->change_To_Tornado_Mode_Button);
        hideButton(u->change_To_Bike_Mode_Button);
      }
      PlayClick();
      if (!onTriggerEnter_Event.empty()) onTriggerEnter_Event.invoke();
      break;
  }
}
