// The "MainMenu" scene's singleton: the panels the menus switch between, the loading panel and
// overlay, the coin count, the shared dialogs and links, rewarded coins, and the load of
// "GamePlay" behind a progress bar.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

class SharedContentHandler : public hc::Script {
  HC_COMPONENT(SharedContentHandler, hc::Script)
public:
  static hc::Ref<SharedContentHandler> instance;   // the one created last

  hc::ObjectRef m_MainMenu;
  hc::ObjectRef m_PlayerSelection;
  hc::ObjectRef m_BikeSelection;
  hc::ObjectRef m_ModeSelection;
  hc::ObjectRef m_MissionSelection;
  hc::ObjectRef m_Rewarded_Popup;
  hc::ObjectRef m_Setting_Dialogue;
  hc::ObjectRef m_ExitDialogue;
  hc::ObjectRef m_FakeLoading_For_Ad;
  hc::ObjectRef m_Loading;
  hc::Ref<hc::Image> m_Loading_Fill_Bar_Image;
  hc::Ref<hc::Text> m_Player_Coins;
  std::string m_MoreGamesLink;       // empty in the scene: taken from config/links.json
  std::string m_PrivacyPolicyLink;   // likewise

  void onCreated() override;
  void onFirstFrame() override;

  void Open_Setting_Dialogue();
  void Disbale_Setting_Dialogue();
  void Open_Exit_Dialogue();
  void Exit_Yes();
  void Exit_No();
  void Open_More_Games();
  void Open_Privacy_Policy();
  void Open_Rate_Us();
  void RewardedVideo_Coins();
  void Give_Rewarded_Coins();
  // Run on whichever component starts it; it stops if that component's object is deactivated.
  hc::Sequence StartGamePlayScene();

  static void reflect(hc::Reflector<SharedContentHandler>& r) {
    r.HC_FIELD(m_MainMenu).HC_FIELD(m_PlayerSelection).HC_FIELD(m_BikeSelection).HC_FIELD(m_ModeSelection)
        .HC_FIELD(m_MissionSelection).HC_FIELD(m_Rewarded_Popup).HC_FIELD(m_Setting_Dialogue)
        .HC_FIELD(m_ExitDialogue).HC_FIELD(m_FakeLoading_For_Ad).HC_FIELD(m_Loading)
        .HC_FIELD(m_Loading_Fill_Bar_Image).HC_FIELD(m_Player_Coins).HC_FIELD(m_MoreGamesLink)
        .HC_FIELD(m_PrivacyPolicyLink)
        .HC_OP(Open_Setting_Dialogue).HC_OP(Disbale_Setting_Dialogue).HC_OP(Open_Exit_Dialogue)
        .HC_OP(Exit_Yes).HC_OP(Exit_No).HC_OP(Open_More_Games).HC_OP(Open_Privacy_Policy)
        .HC_OP(Open_Rate_Us).HC_OP(RewardedVideo_Coins).HC_OP(Give_Rewarded_Coins);
  }
};

// Activates or deactivates an object the scene may have left unset.
void SetActive(const hc::ObjectRef& object, bool active);
// Writes the coin balance into the menus' coin text, decimal with no prefix.
void ShowCoins(int coins);
