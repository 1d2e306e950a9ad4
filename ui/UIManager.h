// The "GamePlay" scene's interface registry: every heads-up element, objective panel, dialog
// and control canvas, reached by the other components through `instance`; the scene switch
// behind a loading bar; and the game-state controls of the dialogs (pause, resume, restart,
// home, next, skip for a video, the health popup's close, level fail, Mission level complete).
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

class UIManager : public hc::Script {
  HC_COMPONENT(UIManager, hc::Script)
public:
  static hc::Ref<UIManager> instance;   // the one created last; never cleared

  hc::ObjectRef coverShooter_Canvas;
  hc::ObjectRef fly_TornadoCanvas;
  hc::ObjectRef bikeCanvas;
  std::vector<hc::ObjectRef> weaponChange_Btns;
  hc::Ref<hc::Button> throwRope_Btn;
  hc::Ref<hc::Button> change_To_Tornado_Mode_Button;
  hc::Ref<hc::Button> change_To_Bike_Mode_Button;
  std::vector<hc::ObjectRef> flyShoot_Buttons;
  hc::ObjectRef bikeConvert_Buttons;
  hc::ObjectRef continue_Button;
  hc::ObjectRef health_Rewarded_Video;
  hc::ObjectRef shooter_Convert_BTN_ShooterMode;
  hc::Ref<hc::Image> playerHealthImage;
  hc::Ref<hc::Image> tornadoPowerImage;
  hc::Ref<hc::Image> loadingBar_Fill_Image;
  std::vector<hc::ObjectRef> wantedStarImages;
  hc::ObjectRef waiting_Description_Top_Corner_Panel;
  hc::ObjectRef incomingMission_Panel;
  hc::ObjectRef startingObjective_Panel;
  hc::ObjectRef agentObjective_Panel;
  hc::ObjectRef cutsceneObjective_Panel;
  hc::ObjectRef finalObjective_Panel;
  hc::ObjectRef begining_Objective_Panel_At_Game_Start;
  hc::ObjectRef missionCompleted_Panel;
  hc::ObjectRef ad_Showing_After_Complete;
  hc::Ref<hc::Text> waiting_Description_Text_Top_Corner;
  hc::Ref<hc::Text> startingObjective_Text;
  hc::Ref<hc::Text> agentObjective_Text;
  hc::Ref<hc::Text> cutsceneObjective_Text;
  hc::Ref<hc::Text> finalObjective_Text;
  hc::Ref<hc::Text> ad_Incoming_Text;
  hc::ObjectRef healthRewardedVideo_Dialogue;
  hc::ObjectRef pauseDialogue;
  hc::ObjectRef levelCompleteDialogue;
  hc::ObjectRef levelFailDialogue;
  hc::ObjectRef levelFailDialogue_MissionMode;
  hc::ObjectRef loading;
  hc::ObjectRef m_FakeLoading_For_Ad;
  hc::Ref<hc::Text> playerCoinText;
  hc::Ref<hc::Text> playerCoinText_LevelComplete;

  void onCreated() override;
  void onFirstFrame() override;

  bool is_Any_Objective_Panel_Active();
  // Loads whichever scene it is given behind the loading panel; the bar follows the load's
  // progress frame by frame, also at time scale 0.
  hc::Sequence StartGamePlayScene(std::string name);

  // Game-state controls.
  void OnPause();
  void OnResume();
  void OnRestart();
  void OnHome();
  void OnNext();
  void OnSkipLevel();
  void LevelSkip();
  void Disbale_Watch_Video_Health_PopUp();
  void LevelFail();
  void LevelComplete_MissionMode();

  static void reflect(hc::Reflector<UIManager>& r) {
    r.HC_FIELD(coverShooter_Canvas).HC_FIELD(fly_TornadoCanvas).HC_FIELD(bikeCanvas).HC_FIELD(weaponChange_Btns)
        .HC_FIELD(throwRope_Btn).HC_FIELD(change_To_Tornado_Mode_Button).HC_FIELD(change_To_Bike_Mode_Button)
        .HC_FIELD(flyShoot_Buttons).HC_FIELD(bikeConvert_Buttons).HC_FIELD(continue_Button)
        .HC_FIELD(health_Rewarded_Video).HC_FIELD(shooter_Convert_BTN_ShooterMode).HC_FIELD(playerHealthImage)
        .HC_FIELD(tornadoPowerImage).HC_FIELD(loadingBar_Fill_Image).HC_FIELD(wantedStarImages)
        .HC_FIELD(waiting_Description_Top_Corner_Panel).HC_FIELD(incomingMission_Panel)
        .HC_FIELD(startingObjective_Panel).HC_FIELD(agentObjective_Panel).HC_FIELD(cutsceneObjective_Panel)
        .HC_FIELD(finalObjective_Panel).HC_FIELD(begining_Objective_Panel_At_Game_Start)
        .HC_FIELD(missionCompleted_Panel).HC_FIELD(ad_Showing_After_Complete)
        .HC_FIELD(waiting_Description_Text_Top_Corner).HC_FIELD(startingObjective_Text)
        .HC_FIELD(agentObjective_Text).HC_FIELD(cutsceneObjective_Text).HC_FIELD(finalObjective_Text)
        .HC_FIELD(ad_Incoming_Text).HC_FIELD(healthRewardedVideo_Dialogue).HC_FIELD(pauseDialogue)
        .HC_FIELD(levelCompleteDialogue).HC_FIELD(levelFailDialogue).HC_FIELD(levelFailDialogue_MissionMode)
        .HC_FIELD(loading).HC_FIELD(m_FakeLoading_For_Ad).HC_FIELD(playerCoinText)
        .HC_FIELD(playerCoinText_LevelComplete)
        .HC_OP(is_Any_Objective_Panel_Active).HC_OP(StartGamePlayScene).HC_OP(OnPause).HC_OP(OnResume)
        .HC_OP(OnRestart).HC_OP(OnHome).HC_OP(OnNext).HC_OP(OnSkipLevel).HC_OP(LevelSkip)
        .HC_OP(Disbale_Watch_Video_Health_PopUp).HC_OP(LevelFail).HC_OP(LevelComplete_MissionMode);
  }
};

// Activates or deactivates an object the scene may have left unset.
void SetObjectActive(const hc::ObjectRef& object, bool active);
bool IsActiveInHierarchy(const hc::ObjectRef& object);
// Sets a text the scene may have left unset.
void SetText(const hc::Ref<hc::Text>& text, const std::string& value);
