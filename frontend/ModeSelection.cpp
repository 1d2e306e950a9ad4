/*
 * Records the chosen mode in Constants::m_ChapterSelected, which GameManager reads when gameplay
 * starts, and then either starts the scene load or moves to the mission panel.
 */
#include "frontend/ModeSelection.h"

#include "frontend/SharedContentHandler.h"
#include "gameplay/Constants.h"
#include "services/CustomAnalytics.h"
#include "ui/AudioManager.h"

HC_REGISTER_COMPONENT(ModeSelection);

void ModeSelection::onFirstFrame() { CustomAnalytics::logDesignEvent("Mode_Selection"); }

void ModeSelection::Play_Open_World_Mode() {
  Constants::m_ChapterSelected = 0;
  // The load runs on this panel, which therefore stays active until "GamePlay" replaces the menu.
  if (SharedContentHandler* shared = SharedContentHandler::instance.get()) startSequence(shared->StartGamePlayScene());
  PlayClick();
}

// No load starts here: MissionSelection::Play_Level does that once a level is picked.
void ModeSelection::Open_Mission_Mode() {
  Constants::m_ChapterSelected = 1;
  if (SharedContentHandler* shared = SharedContentHandler::instance.get()) {
    SetActive(shared->m_ModeSelection, false);
    SetActive(shared->m_MissionSelection, true);
  }
  PlayClick();
}

// Returns to the bike panel; a chapter recorded earlier is left as it is.
void ModeSelection::Back() {
  PlayClick();
  if (SharedContentHandler* shared = SharedContentHandler::instance.get()) {
    SetActive(shared->m_BikeSelection, true);
    SetActive(shared->m_ModeSelection, false);
  }
}
