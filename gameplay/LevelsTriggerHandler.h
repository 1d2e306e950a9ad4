// A level's story trigger: tagged "Agent Trigger" it opens the agent talk, tagged "Second
// Trigger" it runs the second cutscene and opens the final objective.
#pragma once

#include "platform/engine.h"
#include "platform/physics.h"

class LevelsTriggerHandler : public hc::Script {
  HC_COMPONENT(LevelsTriggerHandler, hc::Script)
public:
  hc::EventList onTrigger_Event;

  void onTriggerEnter(hc::Collider& other) override;
  hc::Sequence WaitForCutScene(float time);   // the second cutscene, run on this component

  static void reflect(hc::Reflector<LevelsTriggerHandler>& r) {
    r.HC_FIELD(onTrigger_Event).HC_OP(WaitForCutScene);
  }
};

// The hero in any form: tagged "Player" or "PlayerBike".
bool IsHero(const hc::Collider& collider);
