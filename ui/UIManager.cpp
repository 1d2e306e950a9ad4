/*
 * Runs the gameplay scene's dialogs and its scene switches. Other components reach it through
 * `instance`, and the free helpers let them touch widgets that may be unset. Dialog controls log
 * an event, set the global time scale and show a panel or start StartGamePlayScene, a sequence
 * that polls the load once per frame. The chapter and level live in Constants rather than in this
 * component, so they carry over to the scene loaded next.
 */
#include "ui/UIManager.h"

#include "gameplay/Constants.h"
#include "gameplay/GameManager.h"
#include "platform/prefs.h"
#include "platform/weapon_system.h"
#include "services/AdsManager.h"
#include "services/CustomAnalytics.h"
#include "services/RemoteValues.h"
#include "ui/AudioManager.h"

HC_REGISTER_COMPONENT(UIManager);

hc::Ref<UIManager> UIManager::instance;

void SetObjectActive(const hc::ObjectRef& object, bool active) {
  if (hc::GameObject* o = object.get()) o->setActive(active);
}

bool IsActiveInHierarchy(const hc::ObjectRef& object) {
  const hc::GameObject* o = object.get();
  return o && o->activeInHierarchy();
}

void SetText(const hc::Ref<hc::Text>& text, const std::string& value) {
  if (hc::Text* t = text.get()) t->text = value;
}

namespace {

// The mode-specific analytics prefix of the game-state controls; empty for any other mode.
std::string modeEvent(const char* action) {
  if (Constants::m_ChapterSelected == 0) return std::string("OpenWorld_") + action;
  if (Constants::m_ChapterSelected == 1) return std::string("Mission_Mode_") + action;
  return {};
}

void logModeEvent(const char* action) {
  const std::string text = modeEvent(action);
  if (!text.empty()) CustomAnalytics::logDesignEvent(text);
}

void disableTargetOverlayOfActivePlayer() {
  GameManager* gm = GameManager::instance.get();
  if (!gm) return;
  if (hc::GameObject* player = gm->activePlayer.get())
    if (auto* overlay = player->getComponent<hc::TargetIndicatorOverlay>()) overlay->setEnabled(false);
}

}  // namespace

// Unlike AudioManager there is no duplicate check: a later manager replaces the earlier one.
void UIManager::onCreated() { instance = this; }

void UIManager::onFirstFrame() {
  // The time scale is global and may still be 0 from a pause or a failed level. LevelSkip does not
  // reset it and relies on this line in the scene it loads.
  hc::Time::setTimeScale(1);
  if (hc::Button* rope = throwRope_Btn.get()) rope->interactable = false;
  SetText(playerCoinText, std::to_string(Constants::TotalCoins()));
}

bool UIManager::is_Any_Objective_Panel_Active() {
  for (const hc::ObjectRef* panel : {&incomingMission_Panel, &startingObjective_Panel, &agentObjective_Panel,
                                     &cutsceneObjective_Panel, &finalObjective_Panel,
                                     &begining_Objective_Panel_At_Game_Start, &missionCompleted_Panel,
                                     &ad_Showing_After_Complete})
    if (IsActiveInHierarchy(*panel)) return true;
  return false;
}

// The name is taken by value because the sequence outlives the call: a reference to the caller's
// temporary would dangle after the first co_await.
hc::Sequence UIManager::StartGamePlayScene(std::string name) {
  SetObjectActive(loading, true);
  const std::shared_ptr<hc::SceneLoad> load = hc::SceneManager::loadSceneAsync(name);
  while (!load->isDone()) {
    if (hc::Image* bar = loadingBar_Fill_Image.get()) bar->setFillAmount(load->progress());
    co_await hc::NextFrame();
  }
  // A refused scene leaves this one in place: take the loading panel away again so that the
  // dialog the player came from answers.
  if (!load->status()) {
    hc::logError("UIManager: could not load ", name, ": ", load->status().error);
    SetObjectActive(loading, false);
  }
}

void UIManager::OnPause() {
  logModeEvent("Pause_Pressed");
  PlayClick();
  hc::Time::setTimeScale(0);
  SetObjectActive(pauseDialogue, true);
}

void UIManager::OnResume() {
  PlayClick();
  hc::Time::setTimeScale(1);
  SetObjectActive(pauseDialogue, false);
}

void UIManager::OnRestart() {
  logModeEvent("Restart_Pressed");
  PlayClick();
  // Undoes the 0 set by OnPause or LevelFail before the load begins.
  hc::Time::setTimeScale(1);
  startSequence(StartGamePlayScene("GamePlay"));
}

void UIManager::OnHome() {
  logModeEvent("Home_Pressed");
  PlayClick();
  hc::Time::setTimeScale(1);
  startSequence(StartGamePlayScene("MainMenu"));
}

void UIManager::OnNext() {
  if (Constants::m_ChapterSelected == 0) {
    CustomAnalytics::logDesignEvent("OpenWorld_Next_Pressed");
  } else if (Constants::m_ChapterSelected == 1) {
    CustomAnalytics::logDesignEvent("Mission_Mode_Next_Pressed");
    // Raised before the load starts, so the new scene already finds the next level number.
    Constants::m_CurrentLevel += 1;
    PlayClick();
    hc::Time::setTimeScale(1);
    startSequence(StartGamePlayScene("GamePlay"));
  }
}

void UIManager::OnSkipLevel() {
  RequestRewardedVideo([this] { LevelSkip(); });
}

void UIManager::LevelSkip() {
  PlayClick();
  // The chapter number is appended to the key, so each chapter keeps its own unlock progress.
  const std::string key = Constants::m_LastLevelUnlocked + std::to_string(Constants::m_ChapterSelected);
  const int unlocked = hc::Prefs::getInt(key);
  // Levels count from 0 and the stored value from 1, so only skipping the newest unlocked level
  // opens another: at level 2 with 3 stored, 4 is written, while skipping level 0 leaves 3.
  if (Constants::m_CurrentLevel + 1 == unlocked) hc::Prefs::setInt(key, unlocked + 1);
  Constants::m_CurrentLevel += 1;
  startSequence(StartGamePlayScene("GamePlay"));
}

void UIManager::Disbale_Watch_Video_Health_PopUp() {
  // Without this check, a call while the popup is closed would set the time scale to 1 and end a
  // pause in progress.
  if (!IsActiveInHierarchy(healthRewardedVideo_Dialogue)) return;
  SetObjectActive(healthRewardedVideo_Dialogue, false);
  hc::Time::setTimeScale(1);
}

void UIManager::LevelFail() {
  if (Constants::m_ChapterSelected == 0) {
    // The index counts from 0 and the event from 1: index 0 is logged as level 1, which is also
    // the fallback without a GameManager.
    const int level = GameManager::instance ? GameManager::instance->startingLevel_Index + 1 : 1;
    CustomAnalytics::logDesignEvent("OpenWorld_LvL_" + std::to_string(level) + "_Fail");
    SetObjectActive(levelFailDialogue, true);
  } else if (Constants::m_ChapterSelected == 1) {
    CustomAnalytics::logDesignEvent("Mission_Mode_LvL_" + std::to_string(Constants::m_CurrentLevel + 1) + "_Fail");
    SetObjectActive(levelFailDialogue_MissionMode, true);
  }
  disableTargetOverlayOfActivePlayer();
  if (AudioManager* audio = AudioManager::instance.get()) audio->Play_LevelComplete_Audio();
  // Gameplay stays frozen behind the dialog until OnRestart or OnHome sets the scale back to 1.
  hc::Time::setTimeScale(0);
  if (RemoteValues::IsSwitchOn("Fail")) SetObjectActive(m_FakeLoading_For_Ad, true);
}

void UIManager::LevelComplete_MissionMode() {
  // The level counts from 0, so level 4 is logged as "Mission_Mode_LvL_5_Won".
  CustomAnalytics::logDesignEvent("Mission_Mode_LvL_" + std::to_string(Constants::m_CurrentLevel + 1) + "_Won");
  SetObjectActive(levelCompleteDialogue, true);
  // Shown on top of the dialog already activated, and only while the remote switch is on; unlike
  // LevelFail, this method leaves the time scale alone.
  if (RemoteValues::IsSwitchOn("Success")) SetObjectActive(m_FakeLoading_For_Ad, true);
}
