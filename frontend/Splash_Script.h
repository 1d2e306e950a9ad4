// The splash scene's script: shows the loading indicator for 4 seconds of real time, then loads
// "MainMenu".
#pragma once

#include "platform/engine.h"

class Splash_Script : public hc::Script {
  HC_COMPONENT(Splash_Script, hc::Script)
public:
  hc::ObjectRef loading;   // loading indicator

  void LoadNextScene();
  hc::Sequence LoadMainMenu();

  static void reflect(hc::Reflector<Splash_Script>& r) {
    r.HC_FIELD(loading).HC_OP(LoadNextScene).HC_OP(LoadMainMenu);
  }
};
