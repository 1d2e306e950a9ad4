/*
 * Reacts to colliders entering a level's trigger volumes, with the object's tag choosing the step.
 * An agent trigger opens the agent's objective panel at once, while a second trigger runs a timed
 * sequence that ends in the final objective panel. Both read the active level through GameManager
 * and write to UIManager's panels.
 */
#include "gameplay/LevelsTriggerHandler.h"

#include "gameplay/GameManager.h"
#include "ui/AudioManager.h"
#include "ui/UIManager.h"

HC_REGISTER_COMPONENT(LevelsTriggerHandler);

bool IsHero(const hc::Collider& collider) {
  return collider.compareTag("Player") || collider.compareTag("PlayerBike");
}

void LevelsTriggerHandler::onTriggerEnter(hc::Collider& other) {
  GameManager* gm = GameManager::instance.get();
  UIManager* u = UIManager::instance.get();
  LevelHandler* level = gm ? gm->activeLevelHandler.get() : nullptr;
  // Without a manager, UI, active level or hero, the story step is skipped, but the event below
  // still fires.
  if (gm && u && level && IsHero(other)) {
    if (compareTag("Agent Trigger")) {
      SetObjectActive(u->waiting_Description_Top_Corner_Panel, false);
      SetObjectActive(level->camera_Facing_Agent, true);
      SetText(u->agentObjective_Text, level->agent_Objective_Description);
      SetObjectActive(u->agentObjective_Panel, true);
      gm->Enable_Disable_Player_Controls(false);
    } else if (compareTag("Second Trigger")) {
      SetObjectActive(u->waiting_Description_Top_Corner_Panel, false);
      // A level without a second cutscene passes 0, whatever its second_CutSceneTime holds.
      startSequence(WaitForCutScene(level->second_CutScene ? level->second_CutSceneTime : 0));
    }
  }
  if (!onTrigger_Event.empty()) onTrigger_Event.invoke();
}

hc::Sequence LevelsTriggerHandler::WaitForCutScene(float time) {
  GameManager* gm = GameManager::instance.get();
  if (!gm || !gm->activeLevelHandler) co_return;
  // Keeps hold of the level that was active at the start, even if GameManager moves to another
  // during the wait.
  const hc::Ref<LevelHandler> levelRef = gm->activeLevelHandler;
  LevelHandler* level = levelRef.get();
  if (level->items_To_Enable_Disable_After_2nd_CutScene) {
    SetObjectActive(level->items_To_Enable_Disable_After_2nd_CutScene, true);
    if (AudioManager* audio = AudioManager::instance.get()) audio->Play_Cutscene_Audio();
  }
  if (level->second_CutScene) {
    gm->Enable_Disable_Player_Controls(false);
    SetObjectActive(level->second_CutScene, true);
  }
  co_await hc::Wait(time);
  // Looked up again after the wait, since the earlier raw pointer may no longer be valid.
  level = levelRef.get();
  UIManager* u = UIManager::instance.get();
  // With no second cutscene the sequence ends here, so no final panel opens and the trigger stays
  // active.
  if (!level || !level->second_CutScene || !u) co_return;
  SetText(u->finalObjective_Text, level->final_Objective_Description);
  SetObjectActive(u->finalObjective_Panel, true);
  SetObjectActive(level->second_CutScene, false);
  if (!onTrigger_Event.empty()) onTrigger_Event.invoke();
  gameObject().setActive(false);
}
