/*
 * Each activation hides the button before starting the wait that brings it back, and deactivation
 * resets the game's speed before running the closing callbacks.
 */
#include "services/FakeLoadingAdHandler.h"

HC_REGISTER_COMPONENT(FakeLoadingAdHandler);

void FakeLoadingAdHandler::onActivated() {
  if (hc::GameObject* button = tapToContinue_BTN.get()) button->setActive(false);
  if (!onEnable.empty()) onEnable.invoke();
  // Real time: the overlay also opens over dialogs that pause the game.
  startSequence(Show_Continue_Button());
}

void FakeLoadingAdHandler::onDeactivated() {
  // Sets 1 outright, whatever the speed was before opening.
  hc::Time::setTimeScale(1);
  if (!onDisable.empty()) onDisable.invoke();
  if (previousAds_Function) previousAds_Function();
}

hc::Sequence FakeLoadingAdHandler::Show_Continue_Button() {
  co_await hc::WaitRealtime(timeToEnable_Cross_BTN);
  if (hc::GameObject* button = tapToContinue_BTN.get()) button->setActive(true);
}
