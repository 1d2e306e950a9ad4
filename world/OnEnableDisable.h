// Hides the hero in control while its object is active (a cutscene prop, a building interior).
#pragma once

#include "platform/engine.h"

class OnEnableDisable : public hc::Script {
  HC_COMPONENT(OnEnableDisable, hc::Script)
public:
  hc::EventList onEnable_Event;
  hc::EventList onDisable_Event;

  void onActivated() override;
  void onDeactivated() override;

  static void reflect(hc::Reflector<OnEnableDisable>& r) { r.HC_FIELD(onEnable_Event).HC_FIELD(onDisable_Event); }
};
