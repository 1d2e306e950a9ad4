// Keeps the crosshair overlay and the minimap, which draw over every widget, off while the
// player has no controls in hand: an objective panel, a dialog or a cutscene is up. It only
// turns back on what it turned off itself, so a level end that switched the overlay off keeps
// it off.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "platform/minimap.h"
#include "platform/weapon_system.h"

class HudOverlayGate : public hc::Script {
  HC_COMPONENT(HudOverlayGate, hc::Script)
public:
  std::vector<hc::ObjectRef> controls;   // the forms' control canvases: one shown means play
  std::vector<hc::ObjectRef> dialogs;    // any of these shown hides the overlays
  std::vector<hc::ObjectRef> banners;    // panels over play: they hide the crosshair overlay only
  std::vector<hc::Ref<hc::TargetIndicatorOverlay>> overlays;
  hc::Ref<hc::Minimap> minimap;

  void onLateFrame() override;

  static void reflect(hc::Reflector<HudOverlayGate>& r) {
    r.HC_FIELD(controls).HC_FIELD(dialogs).HC_FIELD(banners).HC_FIELD(overlays).HC_FIELD(minimap);
  }

private:
  void gate(hc::Component* c, bool show, bool& hiddenByUs);
  std::vector<bool> overlayHidden_;
  bool minimapHidden_ = false;
};
