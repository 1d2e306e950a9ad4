#include "frontend/PurchaseConfirmation.h"

#include "frontend/CharacterSelection.h"
#include "ui/AudioManager.h"

HC_REGISTER_COMPONENT(PurchaseConfirmation);

void PurchaseConfirmation::Ask(CharacterSelection& buyer, const std::string& name, int price) {
  buyer_ = &buyer;
  if (hc::Text* q = m_Question.get()) q->text = "Buy " + name + " for " + std::to_string(price) + " coins?";
  gameObject().setActive(true);
}

void PurchaseConfirmation::Yes() {
  gameObject().setActive(false);
  // The panel that asked may be gone (a scene change); then nothing is bought.
  if (CharacterSelection* buyer = buyer_.get()) buyer->Buy_Player_With_Coins();
  buyer_.reset();
}

void PurchaseConfirmation::No() {
  PlayClick();
  gameObject().setActive(false);
  buyer_.reset();
}
