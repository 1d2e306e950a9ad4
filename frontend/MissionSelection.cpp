#include "frontend/MissionSelection.h"

#include "frontend/SharedContentHandler.h"
#include "gameplay/Constants.h"
#include "platform/prefs.h"
#include "services/AdsManager.h"
#include "services/CustomAnalytics.h"
#include "ui/AudioManager.h"

HC_REGISTER_COMPONENT(MissionSelection);

hc::Ref<MissionSelection> MissionSelection::instance;

namespace {

// The video-unlock grid is made n by n by the first panel of a run; a mode or level outside it
// (another panel with more buttons, a mode index past n) reads as not unlocked.
bool unlockedByVideo(int mode, int level) {
  const auto& grid = Constants::m_Unlock_LevelSelection_For_One_Session;
  if (!grid || mode < 0 || level < 0 || size_t(mode) >= grid->size()) return false;
  const std::vector<bool>& row = (*grid)[size_t(mode)];
  return size_t(level) < row.size() && row[size_t(level)];
}

// ...and a write outside it grows the grid rather than writing past its end.
void markUnlockedByVideo(int mode, int level) {
  auto& grid = Constants::m_Unlock_LevelSelection_For_One_Session;
  if (mode < 0 || level < 0) return;
  if (!grid) grid.emplace();
  if (size_t(mode) >= grid->size()) grid->resize(size_t(mode) + 1);
  std::vector<bool>& row = (*grid)[size_t(mode)];
  if (size_t(level) >= row.size()) row.resize(size_t(level) + 1, false);
  row[size_t(level)] = true;
}

}  // namespace

void MissionSelection::onCreated() { instance = this; }

void MissionSelection::onFirstFrame() {
  CustomAnalytics::logDesignEvent("Level_Selection");
  Initialization();
}

void MissionSelection::setLevelOpen(int index, bool open) {
  if (index < 0) return;
  if (size_t(index) < m_LevelsButton.size())
    if (hc::Button* button = m_LevelsButton[size_t(index)].get()) button->interactable = open;
  if (size_t(index) < m_LevelsLocks.size()) SetActive(m_LevelsLocks[size_t(index)], !open);
}

void MissionSelection::Initialization() {
  const int n = int(m_LevelsButton.size());
  // Created once per run; video unlocks of earlier visits stay.
  if (!Constants::m_Unlock_LevelSelection_For_One_Session)
    Constants::m_Unlock_LevelSelection_For_One_Session.emplace(size_t(n), std::vector<bool>(size_t(n), false));
  for (int i = 0; i < n; ++i) setLevelOpen(i, false);
  for (int i = 0; i < n; ++i)
    if (unlockedByVideo(m_ChapterIndex, i)) setLevelOpen(i, true);
  const int unlocked = hc::Prefs::getInt(Constants::m_LastLevelUnlocked + std::to_string(m_ChapterIndex));
  for (int i = 0; i < unlocked && i < n; ++i) setLevelOpen(i, true);
}

void MissionSelection::Unlock_For_One_Session(int index) {
  PlayClick();
  RequestRewardedVideo([this, index] { Unlock_With_Watch_Video(index); });
}

void MissionSelection::Unlock_With_Watch_Video(int index) {
  markUnlockedByVideo(m_ChapterIndex, index);
  setLevelOpen(index, true);
}

void MissionSelection::Play_Level(int index) {
  SharedContentHandler* shared = SharedContentHandler::instance.get();
  if (shared) SetActive(shared->m_Loading, true);
  if (shared && (m_ChapterIndex == 0 || m_ChapterIndex == 1)) startSequence(shared->StartGamePlayScene());
  PlayClick();
  CustomAnalytics::logDesignEvent("Level_" + std::to_string(index + 1) + "_Selected");
  CustomAnalytics::logDesignEvent("Loading_HomePage");
  // The load completes in a later frame, so the gameplay scene sees this.
  Constants::m_CurrentLevel = index;
}

void MissionSelection::Back() {
  PlayClick();
  gameObject().setActive(false);
  if (SharedContentHandler* shared = SharedContentHandler::instance.get()) {
    SetActive(shared->m_MissionSelection, false);
    SetActive(shared->m_ModeSelection, true);
  }
}
