#include "ui/BackKey.h"

#include "platform/ads.h"
#include "platform/input.h"

HC_REGISTER_COMPONENT(BackKey);

void BackKey::onFrame() {
  if (hc::Input::getKeyDown(hc::Key::Escape)) Go_Back();
}

bool BackKey::Go_Back() {
  // A playing video covers everything: back closes it once the close button is offered, and
  // until then it is swallowed, as the video's own back handling would.
  if (hc::AdService* ads = hc::AdService::instance(); ads && ads->overlay().showing) {
    ads->closeOverlay();
    return true;
  }
  for (const Step& step : steps) {
    hc::GameObject* when = step.when.get();
    hc::Button* button = step.press.get();
    if (!when || !when->activeInHierarchy() || !button) continue;
    if (!button->gameObject().activeInHierarchy() || !button->enabled() || !button->interactable) continue;
    button->onClick.invoke();
    return true;
  }
  return false;
}
