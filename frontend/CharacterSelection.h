// The hero-selection and bike-selection panels: browse entries, buy locked ones with coins,
// confirm the shown one with Next.
#pragma once

#include <string>
#include <vector>

#include "frontend/PurchaseConfirmation.h"
#include "platform/ui.h"

class CharacterSelection : public hc::Script {
  HC_COMPONENT(CharacterSelection, hc::Script)
public:
  enum class SelectionType { PlayerSelection = 0, BikeSelection = 1 };

  // One entry of the list; set in the scene.
  struct Character {
    using Self = Character;
    std::string name;              // not read by the code
    int price = 0;                 // coins
    hc::ObjectRef model;           // the 3D model on the selection stage
    hc::ObjectRef specification;   // the entry's panel of figures
    bool isLocked = false;         // recomputed when the panel starts and on browsing
    static void reflect(hc::RecordReflector<Character>& r);
  };

  static hc::Ref<CharacterSelection> instance;   // the one created last; nothing reads it

  SelectionType selectionType = SelectionType::PlayerSelection;
  std::vector<Character> m_Player;   // entry i is hero i or bike i everywhere else
  hc::ObjectRef m_NextButton;
  hc::ObjectRef m_BuyButton;
  hc::ObjectRef m_RightArrow;
  hc::ObjectRef m_LeftArrow;
  hc::ObjectRef m_InsufficientBalancePopup;
  hc::Ref<hc::Text> m_PlayerPriceText;
  int startingIndex = 0;             // the shown entry; 0 in the scene
  // The shop's words: an entry the player has shows "Owned" instead of a price, the chosen one
  // "Selected"; the caption above says which of the two the box holds. Optional.
  hc::Ref<hc::Text> m_PriceCaption;
  // Asks before coins are spent; without it Buy spends at once.
  hc::Ref<PurchaseConfirmation> m_PurchaseConfirmation;

  void onCreated() override;
  void onFirstFrame() override;

  void Initialization();
  void Lock_Unlock_Characters_At_Start();
  void Check_Player_Is_Locked();
  void Right();
  void Left();
  void Buy_Player_With_Coins();
  void Back();
  void Next();
  // Buy, asked first: too few coins opens the insufficient-balance popup at once (which offers
  // the free-coins video); otherwise the confirmation names the entry and its price.
  void Ask_To_Buy();
  void Show_Entry_State();

  static void reflect(hc::Reflector<CharacterSelection>& r);

private:
  bool isHeroPanel() const { return selectionType == SelectionType::PlayerSelection; }
  bool shownIsValid() const { return startingIndex >= 0 && size_t(startingIndex) < m_Player.size(); }
  void show(int index, bool visible);
  std::string entryKey(int index) const;
};

HC_ENUM_NAMES(CharacterSelection::SelectionType, PlayerSelection, BikeSelection)

inline void CharacterSelection::Character::reflect(hc::RecordReflector<Character>& r) {
  r.HC_FIELD(name).HC_FIELD(price).HC_FIELD(model).HC_FIELD(specification).HC_FIELD(isLocked);
}

inline void CharacterSelection::reflect(hc::Reflector<CharacterSelection>& r) {
  r.HC_FIELD(selectionType).HC_FIELD(m_Player).HC_FIELD(m_NextButton).HC_FIELD(m_BuyButton)
      .HC_FIELD(m_RightArrow).HC_FIELD(m_LeftArrow).HC_FIELD(m_InsufficientBalancePopup)
      .HC_FIELD(m_PlayerPriceText).HC_FIELD(startingIndex).HC_FIELD(m_PriceCaption).HC_FIELD(m_PurchaseConfirmation)
      .HC_OP(Initialization).HC_OP(Lock_Unlock_Characters_At_Start).HC_OP(Check_Player_Is_Locked)
      .HC_OP(Right).HC_OP(Left).HC_OP(Buy_Player_With_Coins).HC_OP(Back).HC_OP(Next)
      .HC_OP(Ask_To_Buy).HC_OP(Show_Entry_State);
}
