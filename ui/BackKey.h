// The back key: Escape on a keyboard, and the phone's back key, which the device layer reports
// as the same key. One press acts like a tap on the first listed control whose panel is open,
// so it walks the menus back one panel at a time and closes the topmost dialog first; over a
// rewarded video it is the video's close button. In the gameplay scene the list names the
// pause control (and the pause dialog's resume control above it).
#pragma once

#include <vector>

#include "platform/ui.h"

class BackKey : public hc::Script {
  HC_COMPONENT(BackKey, hc::Script)
public:
  // One rule: while `when` is active in the hierarchy, the back key presses `press` (when it is
  // shown and interactable; an empty `press` just holds the key while `when` is up).
  struct Step {
    using Self = Step;
    hc::ObjectRef when;
    hc::Ref<hc::Button> press;
    static void reflect(hc::RecordReflector<Step>& r) { r.HC_FIELD(when).HC_FIELD(press); }
  };

  std::vector<Step> steps;   // the topmost dialogs first, the main panel last

  void onFrame() override;
  // What one press of the back key does; true when something took it.
  bool Go_Back();

  static void reflect(hc::Reflector<BackKey>& r) { r.HC_FIELD(steps).HC_OP(Go_Back); }
};
