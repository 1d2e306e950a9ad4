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
  // The first open panel in the list owns the key: a loading screen without its continue
  // button yet takes the press and does nothing, rather than letting it through to the panel
  // under it.
  for (const Step& step : steps) {
    hc::GameObject* when = step.when.get();
    if (!when || !when->activeInHierarchy()) continue;
    hc::Button* button = step.press.get();
    if (button && button->gameObject().activeInHierarchy() && button->enabled() && button->interactable)
      button->onClick.invoke();
    return true;
  }
  return false;
}
