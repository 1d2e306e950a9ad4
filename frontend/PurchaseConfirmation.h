// The shop's "are you sure" dialog: names the entry and its price; Yes buys it on the panel
// that asked, No closes the dialog and spends nothing.
#pragma once

#include <string>

#include "platform/ui.h"

class CharacterSelection;

class PurchaseConfirmation : public hc::Script {
  HC_COMPONENT(PurchaseConfirmation, hc::Script)
public:
  hc::Ref<hc::Text> m_Question;   // "Buy Ember Vale for 500 coins?"

  // Opens the dialog for `buyer`'s shown entry.
  void Ask(CharacterSelection& buyer, const std::string& name, int price);
  void Yes();
  void No();

  static void reflect(hc::Reflector<PurchaseConfirmation>& r) { r.HC_FIELD(m_Question).HC_OP(Yes).HC_OP(No); }

private:
  hc::Ref<CharacterSelection> buyer_;
};
