// The mode-selection panel: Open World starts "GamePlay" at once, Mission opens the mission panel.
#pragma once

#include "platform/engine.h"

class ModeSelection : public hc::Script {
  HC_COMPONENT(ModeSelection, hc::Script)
public:
  void onFirstFrame() override;

  void Play_Open_World_Mode();
  void Open_Mission_Mode();
  void Back();

  static void reflect(hc::Reflector<ModeSelection>& r) {
    r.HC_OP(Play_Open_World_Mode).HC_OP(Open_Mission_Mode).HC_OP(Back);
  }
};
