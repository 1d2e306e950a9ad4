/*
 * Each late frame, derives two conditions from the listed panels and passes them to gate, which
 * switches a component and remembers whether it did so. Banners affect the crosshair overlays but
 * not the minimap.
 */
#include "ui/HudOverlayGate.h"

HC_REGISTER_COMPONENT(HudOverlayGate);

namespace {
bool anyShown(const std::vector<hc::ObjectRef>& objects) {
  for (const hc::ObjectRef& o : objects)
    if (const hc::GameObject* g = o.get(); g && g->activeInHierarchy()) return true;
  return false;
}
}  // namespace

void HudOverlayGate::gate(hc::Component* c, bool show, bool& hiddenByUs) {
  if (!c) return;
  if (!show && c->enabled()) {
    c->setEnabled(false);
    hiddenByUs = true;
  } else if (show && hiddenByUs) {
    c->setEnabled(true);
    hiddenByUs = false;
  }
}

void HudOverlayGate::onLateFrame() {
  const bool playing = anyShown(controls) && !anyShown(dialogs);
  const bool aiming = playing && !anyShown(banners);
  overlayHidden_.resize(overlays.size(), false);
  for (size_t i = 0; i < overlays.size(); ++i) {
    // Elements of vector<bool> cannot bind to bool&, so the flag is copied out and written back.
    bool hidden = overlayHidden_[i];
    gate(overlays[i].get(), aiming, hidden);
    overlayHidden_[i] = hidden;
  }
  bool hidden = minimapHidden_;
  gate(minimap.get(), playing || !anyShown(dialogs), hidden);
  minimapHidden_ = hidden;
}
