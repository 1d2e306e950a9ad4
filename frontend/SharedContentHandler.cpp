/*
 * Gives the menu scripts one place, `instance`, through which they reach the shared panels, texts
 * and links. onCreated publishes the instance and fills in the links; onFirstFrame then resets the
 * time scale, seeds the first Mission unlock and shows the coins. The button handlers toggle
 * dialogs or open addresses, while StartGamePlayScene is a sequence that the mode and mission
 * panels run on themselves.
 */
#include "frontend/SharedContentHandler.h"

#include "frontend/LinkSettings.h"
#include "gameplay/Constants.h"
#include "platform/app.h"
#include "platform/prefs.h"
#include "services/AdsManager.h"
#include "services/CustomAnalytics.h"
#include "ui/AudioManager.h"

HC_REGISTER_COMPONENT(SharedContentHandler);

hc::Ref<SharedContentHandler> SharedContentHandler::instance;

void SetActive(const hc::ObjectRef& object, bool active) {
  if (hc::GameObject* o = object.get()) o->setActive(active);
}

// Does nothing when no menu handler or coin text exists, so callers need no check.
void ShowCoins(int coins) {
  if (SharedContentHandler* shared = SharedContentHandler::instance.get())
    if (hc::Text* text = shared->m_Player_Coins.get()) text->text = std::to_string(coins);
}

void SharedContentHandler::onCreated() {
  instance = this;
  // A link set in the scene wins; the settings are asked only for an empty one.
  if (m_MoreGamesLink.empty()) m_MoreGamesLink = LinkSettings::address("moreGames");
  if (m_PrivacyPolicyLink.empty()) m_PrivacyPolicyLink = LinkSettings::address("privacyPolicy");
}

void SharedContentHandler::onFirstFrame() {
  hc::Time::setTimeScale(1);
  // Once per installation the first Mission level becomes playable; a count already set stays.
  const std::string missionKey = Constants::m_LastLevelUnlocked + "1";
  if (hc::Prefs::getInt("LevelOnce") == 0) {
    // The key ends in "1" for chapter 1, and the value is a count of open levels: 1 opens index 0
    // alone.
    if (hc::Prefs::getInt(missionKey) == 0) hc::Prefs::setInt(missionKey, 1);
    hc::Prefs::setInt("LevelOnce", 1);
  }
  CustomAnalytics::logDesignEvent("HomePage");
  ShowCoins(Constants::TotalCoins());
}

void SharedContentHandler::Open_Setting_Dialogue() {
  PlayClick();
  SetActive(m_Setting_Dialogue, true);
}

void SharedContentHandler::Disbale_Setting_Dialogue() {
  PlayClick();
  SetActive(m_Setting_Dialogue, false);
}

void SharedContentHandler::Open_Exit_Dialogue() {
  PlayClick();
  SetActive(m_ExitDialogue, true);
}

void SharedContentHandler::Exit_Yes() {
  PlayClick();
  hc::App::quit();
}

void SharedContentHandler::Exit_No() {
  PlayClick();
  SetActive(m_ExitDialogue, false);
}

void SharedContentHandler::Open_More_Games() {
  PlayClick();
  hc::App::openAddress(m_MoreGamesLink);
}

void SharedContentHandler::Open_Privacy_Policy() {
  PlayClick();
  hc::App::openAddress(m_PrivacyPolicyLink);
}

void SharedContentHandler::Open_Rate_Us() {
  PlayClick();
  hc::App::openAddress(LinkSettings::storeDetailsPage());
}

void SharedContentHandler::RewardedVideo_Coins() {
  RequestRewardedVideo([this] { Give_Rewarded_Coins(); });
}

void SharedContentHandler::Give_Rewarded_Coins() {
  // ChangeCoins stores the balance and returns it, so the text shows what was saved, even when the
  // sum was held at the int32 limit.
  const int32_t coins = Constants::ChangeCoins(500);
  if (hc::Text* text = m_Player_Coins.get()) text->text = std::to_string(coins);
  SetActive(m_Rewarded_Popup, true);
}

hc::Sequence SharedContentHandler::StartGamePlayScene() {
  SetActive(m_Loading, true);
  const std::shared_ptr<hc::SceneLoad> load = hc::SceneManager::loadSceneAsync("GamePlay");
  // Each pass copies the load's progress to the bar and yields until the next frame, so the menu
  // keeps running meanwhile.
  while (!load->isDone()) {
    if (hc::Image* bar = m_Loading_Fill_Bar_Image.get()) bar->setFillAmount(load->progress());
    co_await hc::NextFrame();
  }
}
