// The timed loading overlay: shows its content, offers the continue button after a delay of
// real time, and on closing restores the game's speed and runs a follow-up action if one is set.
#pragma once

#include <functional>

#include "platform/engine.h"

class FakeLoadingAdHandler : public hc::Script {
  HC_COMPONENT(FakeLoadingAdHandler, hc::Script)
public:
  hc::EventList onEnable;                 // raised each time the overlay opens
  hc::EventList onDisable;                // raised each time the overlay closes
  float timeToEnable_Cross_BTN = 0;       // real seconds before the continue button shows
  hc::ObjectRef tapToContinue_BTN;        // the continue button
  std::function<void()> previousAds_Function;   // follow-up on closing; none of the openers sets one

  void onActivated() override;
  void onDeactivated() override;

  static void reflect(hc::Reflector<FakeLoadingAdHandler>& r) {
    r.HC_FIELD(onEnable).HC_FIELD(onDisable).HC_FIELD(timeToEnable_Cross_BTN).HC_FIELD(tapToContinue_BTN);
  }

private:
  hc::Sequence Show_Continue_Button();
};
