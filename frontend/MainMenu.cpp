/*
 * Answers the main menu's buttons by switching the panels that SharedContentHandler holds, or by
 * quitting.
 */
#include "frontend/MainMenu.h"

#include "frontend/SharedContentHandler.h"
#include "platform/app.h"
#include "services/RemoteValues.h"
#include "ui/AudioManager.h"

HC_REGISTER_COMPONENT(MainMenu);

void MainMenu::Play() {
  PlayClick();
  SharedContentHandler* shared = SharedContentHandler::instance.get();
  if (!shared) return;
  SetActive(shared->m_MainMenu, false);
  SetActive(shared->m_PlayerSelection, true);
  // Opened on top of the panel switch, and only while the remote switch is on.
  if (RemoteValues::IsSwitchOn("MainMenu")) SetActive(shared->m_FakeLoading_For_Ad, true);
}

void MainMenu::Exit() { hc::App::quit(); }
