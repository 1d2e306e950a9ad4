// A progress display for a wait of known length: fills a bar over `seconds` of real time from
// each activation and shows `busyText` until it is full, then `doneText`. The loading overlay
// uses it so its words agree with its continue button, and the splash so its wait shows.
#pragma once

#include <string>

#include "platform/ui.h"

class LoadingProgress : public hc::Script {
  HC_COMPONENT(LoadingProgress, hc::Script)
public:
  float seconds = 2;                  // real time, so it also runs over a paused game
  hc::Ref<hc::Image> bar;             // a filled image; optional
  hc::Ref<hc::Text> label;            // optional
  std::string busyText = "Loading...";
  std::string doneText;               // "" leaves busyText up

  void onActivated() override;

  static void reflect(hc::Reflector<LoadingProgress>& r) {
    r.HC_FIELD(seconds).HC_FIELD(bar).HC_FIELD(label).HC_FIELD(busyText).HC_FIELD(doneText);
  }

private:
  hc::Sequence Fill();
  void show(float fraction);
};
