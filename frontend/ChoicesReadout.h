// The gameplay scene's first stand-in: shows the mode, level, hero and bike chosen in the menus
// and offers Home back to "MainMenu".
#pragma once

#include <string>

#include "platform/ui.h"

class ChoicesReadout : public hc::Script {
  HC_COMPONENT(ChoicesReadout, hc::Script)
public:
  hc::Ref<hc::Text> text;

  void onFirstFrame() override;

  // "Mode: Mission  Level: 3  Hero: 2  Bike: 1", numbers one-based.
  static std::string describeChoices();
  void Home();

  static void reflect(hc::Reflector<ChoicesReadout>& r) { r.HC_FIELD(text).HC_OP(Home); }
};
