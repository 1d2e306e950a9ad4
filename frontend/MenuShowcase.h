// The chosen hero standing in the main menu: while the panel is open, a copy of that hero's
// model from the hero-selection stage stands on this panel's own turning stand, so whatever
// models the selection stage holds are the ones the menu shows.
#pragma once

#include "frontend/CharacterSelection.h"
#include "platform/engine.h"

class MenuShowcase : public hc::Script {
  HC_COMPONENT(MenuShowcase, hc::Script)
public:
  hc::Ref<CharacterSelection> heroes;   // the hero-selection panel, whose entries' models are copied
  hc::ObjectRef stand;                  // where the copy stands (a child of the menu panel)

  void onActivated() override;
  void onDeactivated() override;

  static void reflect(hc::Reflector<MenuShowcase>& r) { r.HC_FIELD(heroes).HC_FIELD(stand); }

private:
  hc::ObjectRef shown_;   // the copy, while the panel is open
};
