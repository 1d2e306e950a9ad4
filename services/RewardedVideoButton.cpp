/*
 * Polls the ad service each frame and, when the placement's loading state changes, switches label,
 * ring and icon together through show, which also records the new state; the ring is animated only
 * while loading.
 */
#include "services/RewardedVideoButton.h"

#include <cmath>

#include "platform/ads.h"
#include "services/AdsManager.h"

HC_REGISTER_COMPONENT(RewardedVideoButton);

void RewardedVideoButton::onFirstFrame() {
  // Has to precede show, which overwrites the label with readyText.
  if (readyText.empty())
    if (hc::Text* t = label.get()) readyText = t->text;
  show(false);
}

void RewardedVideoButton::onFrame() {
  hc::AdService* ads = hc::AdService::instance();
  const bool now = ads && ads->isRewardedVideoLoading(kRewardedVideoPlacement);
  if (now != loading_) show(now);
  if (!loading_) return;
  if (hc::Image* ring = spinner.get()) {
    turn_ = std::fmod(turn_ + hc::Time::unscaledDeltaTime() * 1.2f, 1.0f);
    // The fill swings between 0.15 and 0.85: turn_ 0.25 gives sine 1, hence 0.85.
    ring->setFillAmount(0.15f + 0.7f * (0.5f + 0.5f * std::sin(turn_ * 6.2831853f)));
  }
}

void RewardedVideoButton::show(bool nowLoading) {
  loading_ = nowLoading;
  if (hc::Text* t = label.get()) t->text = nowLoading ? loadingText : readyText;
  if (hc::Image* ring = spinner.get()) ring->gameObject().setActive(nowLoading);
  if (hc::GameObject* icon = readyIcon.get()) icon->setActive(!nowLoading);
}
