// One level template's data: its kind, the texts of its panels and hints, its triggers and
// cutscenes. Set in the template; the code only reads it.
#pragma once

#include <string>

#include "gameplay/LevelType.h"
#include "platform/engine.h"

// Holds state for other classes and has no logic of its own: LevelsTriggerHandler reaches it
// through GameManager's activeLevelHandler when the hero enters a trigger.
class LevelHandler : public hc::Script {
  HC_COMPONENT(LevelHandler, hc::Script)
public:
  // An unset level counts as CleanTrash, for which ReportsNeeded gives 3; MoneyDeal, for example,
  // gives 6.
  LevelType levelType = LevelType::CleanTrash;
  std::string starting_Objective_Description;
  std::string waiting_Description;
  std::string agent_Objective_Description;
  std::string cutscene_Description;
  std::string waiting_Description_Cutscene;
  // The second trigger puts this text on the final panel only if second_CutScene is set and its
  // wait is over.
  std::string final_Objective_Description;
  std::string waiting_Description_Final;
  hc::ObjectRef agentTrigger_Object;
  hc::ObjectRef secondTrigger_Object;
  hc::ObjectRef camera_Facing_Agent;
  hc::ObjectRef objects_ToEnable_After_Talking_With_Agent;       // optional
  hc::ObjectRef first_CutScene;                                  // optional
  hc::ObjectRef items_To_Enable_Disable_After_First_CutScene;    // optional
  float first_CutSceneTime = 0;                                  // seconds
  hc::ObjectRef second_CutScene;                                 // optional
  // Used only together with second_CutScene: with 6 here and no cutscene, the second trigger waits
  // 0 seconds.
  float second_CutSceneTime = 0;                                 // seconds
  // Despite the name, the second trigger enables this before the cutscene's wait; setting it also
  // makes the cutscene audio play, even without second_CutScene.
  hc::ObjectRef items_To_Enable_Disable_After_2nd_CutScene;      // optional

  static void reflect(hc::Reflector<LevelHandler>& r) {
    // A new field has to be added to this chain as well, or the reflector will not see it.
    r.HC_FIELD(levelType).HC_FIELD(starting_Objective_Description).HC_FIELD(waiting_Description)
        .HC_FIELD(agent_Objective_Description).HC_FIELD(cutscene_Description)
        .HC_FIELD(waiting_Description_Cutscene).HC_FIELD(final_Objective_Description)
        .HC_FIELD(waiting_Description_Final).HC_FIELD(agentTrigger_Object).HC_FIELD(secondTrigger_Object)
        .HC_FIELD(camera_Facing_Agent).HC_FIELD(objects_ToEnable_After_Talking_With_Agent)
        .HC_FIELD(first_CutScene).HC_FIELD(items_To_Enable_Disable_After_First_CutScene)
        .HC_FIELD(first_CutSceneTime).HC_FIELD(second_CutScene).HC_FIELD(second_CutSceneTime)
        .HC_FIELD(items_To_Enable_Disable_After_2nd_CutScene);
  }
};
