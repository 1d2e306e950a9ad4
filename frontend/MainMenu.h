// The main-menu panel: Play leads to hero selection, Exit quits at once.
#pragma once

#include "platform/engine.h"

class MainMenu : public hc::Script {
  HC_COMPONENT(MainMenu, hc::Script)
public:
  void Play();
  void Exit();

  static void reflect(hc::Reflector<MainMenu>& r) { r.HC_OP(Play).HC_OP(Exit); }
};
