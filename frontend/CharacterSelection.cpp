/*
 * Drives one list panel, with selectionType deciding whether it reads and writes the hero or the
 * bike values. The first frame shows entry 0, locks the list except for the free entries, then
 * settles the buttons for the shown entry. Browsing moves startingIndex, the state shared by the
 * handlers, and Check_Player_Is_Locked then brings the lock, buttons and texts into line. A
 * purchase is saved in the preferences under the entry's index, while Next stores the choice in
 * Constants and switches panels through SharedContentHandler.
 */
#include "frontend/CharacterSelection.h"

#include <algorithm>

#include "frontend/PurchaseConfirmation.h"
#include "frontend/SharedContentHandler.h"
#include "gameplay/Constants.h"
#include "platform/prefs.h"
#include "services/CustomAnalytics.h"
#include "services/RemoteValues.h"
#include "ui/AudioManager.h"

HC_REGISTER_COMPONENT(CharacterSelection);

hc::Ref<CharacterSelection> CharacterSelection::instance;

void CharacterSelection::onCreated() { instance = this; }

void CharacterSelection::onFirstFrame() {
  CustomAnalytics::logDesignEvent("Character_Selection");
  Initialization();
  Lock_Unlock_Characters_At_Start();
  Check_Player_Is_Locked();
}

// Indices outside the list are ignored, so an empty list passes through Initialization without
// harm.
void CharacterSelection::show(int index, bool visible) {
  if (index < 0 || size_t(index) >= m_Player.size()) return;
  SetActive(m_Player[size_t(index)].model, visible);
  SetActive(m_Player[size_t(index)].specification, visible);
}

std::string CharacterSelection::entryKey(int index) const {
  // The saved purchase belongs to the position in the list, not to the name. Reordering m_Player
  // would hand existing purchases to other entries.
  return (isHeroPanel() ? Constants::m_IndividualPlayer : Constants::m_IndividualBike) + std::to_string(index);
}

void CharacterSelection::Initialization() {
  for (int i = 0; i < int(m_Player.size()); ++i) show(i, false);
  show(0, true);
  if (startingIndex == 0) SetActive(m_LeftArrow, false);
  // A provisional state for the two buttons; Check_Player_Is_Locked sets them from the real lock
  // right after on the first frame.
  SetActive(m_BuyButton, false);
  SetActive(m_NextButton, true);
}

// Unlocks the first entries by count, capped at the list size: 5 free with 3 entries unlocks 3.
// Bought entries beyond the count stay locked here until they are shown, when
// Check_Player_Is_Locked looks up their purchase.
void CharacterSelection::Lock_Unlock_Characters_At_Start() {
  for (Character& c : m_Player) c.isLocked = true;
  const int free = isHeroPanel() ? Constants::TotalPlayersUnlocked() : Constants::TotalBikesUnlocked();
  const int n = std::min(free, int(m_Player.size()));
  for (int i = 0; i < n; ++i) m_Player[size_t(i)].isLocked = false;
}

void CharacterSelection::Check_Player_Is_Locked() {
  if (!shownIsValid()) return;
  Character& shown = m_Player[size_t(startingIndex)];
  // The saved value can only open a lock. Without it, an entry that is free from the start keeps
  // the state it was given.
  if (hc::Prefs::getInt(entryKey(startingIndex)) == 1) shown.isLocked = false;
  SetActive(m_BuyButton, shown.isLocked);
  SetActive(m_NextButton, !shown.isLocked);
  Show_Entry_State();
}

void CharacterSelection::Show_Entry_State() {
  if (!shownIsValid()) return;
  const Character& shown = m_Player[size_t(startingIndex)];
  const int chosen = isHeroPanel() ? Constants::m_CurrentPlayer : Constants::m_CurrentBike;
  if (hc::Text* price = m_PlayerPriceText.get())
    price->text = shown.isLocked ? std::to_string(shown.price) : startingIndex == chosen ? "Selected" : "Owned";
  if (hc::Text* caption = m_PriceCaption.get()) caption->text = shown.isLocked ? "Price" : "Status";
}

void CharacterSelection::Ask_To_Buy() {
  if (!shownIsValid()) return;
  PurchaseConfirmation* confirm = m_PurchaseConfirmation.get();
  const Character& shown = m_Player[size_t(startingIndex)];
  // With no popup or too few coins, the buying method takes over and deals with the shortage. It
  // plays the click itself, so this branch returns before PlayClick to avoid a double sound.
  if (!confirm || Constants::TotalCoins() < shown.price) {
    Buy_Player_With_Coins();
    return;
  }
  PlayClick();
  confirm->Ask(*this, shown.name, shown.price);
}

// The arrows are hidden at the ends; a call past an end (bound elsewhere, or from a script)
// changes nothing instead of showing an entry that does not exist.
void CharacterSelection::Right() {
  PlayClick();
  if (startingIndex + 1 >= int(m_Player.size())) return;
  show(startingIndex, false);
  ++startingIndex;
  // Tested after the step: with 3 entries, going from 1 to 2 makes 2 + 1 reach the size, and the
  // arrow disappears on the last one.
  if (startingIndex + 1 >= int(m_Player.size())) SetActive(m_RightArrow, false);
  show(startingIndex, true);
  if (hc::Text* price = m_PlayerPriceText.get()) price->text = std::to_string(m_Player[size_t(startingIndex)].price);
  // Runs after startingIndex has moved, since it reads the new entry's purchase and replaces the
  // bare price with "Owned" or "Selected" if it is unlocked.
  Check_Player_Is_Locked();
  if (hc::GameObject* left = m_LeftArrow.get(); left && !left->activeInHierarchy()) left->setActive(true);
}

void CharacterSelection::Left() {
  PlayClick();
  if (startingIndex <= 0 || size_t(startingIndex) > m_Player.size()) return;
  show(startingIndex, false);
  --startingIndex;
  if (startingIndex == 0) SetActive(m_LeftArrow, false);
  show(startingIndex, true);
  if (hc::Text* price = m_PlayerPriceText.get()) price->text = std::to_string(m_Player[size_t(startingIndex)].price);
  Check_Player_Is_Locked();
  if (hc::GameObject* right = m_RightArrow.get(); right && !right->activeInHierarchy()) right->setActive(true);
}

void CharacterSelection::Buy_Player_With_Coins() {
  PlayClick();
  if (!shownIsValid()) return;
  Character& shown = m_Player[size_t(startingIndex)];
  const int32_t coins = Constants::TotalCoins();
  // The balance is checked again because this method can also be called without Ask_To_Buy. A
  // balance equal to the price is enough.
  if (coins < shown.price) {
    SetActive(m_InsufficientBalancePopup, true);
    return;
  }
  // The price is widened before it is negated, so the sign change cannot overflow 32 bits.
  ShowCoins(Constants::ChangeCoins(-int64_t(shown.price)));
  shown.isLocked = false;
  // This 1 is what Check_Player_Is_Locked looks for when the panel is built anew; clearing
  // isLocked alone would last only as long as this object.
  hc::Prefs::setInt(entryKey(startingIndex), 1);
  Check_Player_Is_Locked();
}

// Steps back through the menus: bikes return to heroes, heroes to the main menu.
void CharacterSelection::Back() {
  PlayClick();
  SharedContentHandler* shared = SharedContentHandler::instance.get();
  if (!shared) return;
  if (isHeroPanel()) {
    SetActive(shared->m_PlayerSelection, false);
    SetActive(shared->m_MainMenu, true);
  } else {
    SetActive(shared->m_BikeSelection, false);
    SetActive(shared->m_PlayerSelection, true);
  }
}

void CharacterSelection::Next() {
  PlayClick();
  // The choice is stored before the panels are looked up, so it holds even when there is no
  // SharedContentHandler to switch them. Show_Entry_State then turns "Owned" into "Selected".
  if (isHeroPanel()) Constants::m_CurrentPlayer = startingIndex;
  else Constants::m_CurrentBike = startingIndex;
  Show_Entry_State();
  SharedContentHandler* shared = SharedContentHandler::instance.get();
  if (!shared) return;
  if (isHeroPanel()) {
    SetActive(shared->m_PlayerSelection, false);
    SetActive(shared->m_BikeSelection, true);
  } else {
    SetActive(shared->m_BikeSelection, false);
    SetActive(shared->m_ModeSelection, true);
    if (RemoteValues::IsSwitchOn("Mid1")) SetActive(shared->m_FakeLoading_For_Ad, true);
  }
}
