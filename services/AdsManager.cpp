/*
 * Shows a rewarded video on request and, separately, logs what the ad service reports. The request
 * looks the service up, checks the placement, then either shows a video and pays the caller or
 * asks for a load. The component subscribes its handlers when it is created. The two halves share
 * no state, so no handler can grant or withdraw a reward.
 */
#include "services/AdsManager.h"

#include "platform/ads.h"
#include "platform/log.h"

HC_REGISTER_COMPONENT(AdsManager);

hc::Ref<AdsManager> AdsManager::Instance;

bool RequestRewardedVideo(const std::function<void()>& grant) {
  hc::AdService* ads = hc::AdService::instance();
  if (!ads) return false;
  if (ads->isRewardedVideoAvailable(kRewardedVideoPlacement)) {
    ads->showRewardedVideo(kRewardedVideoPlacement);
    if (grant) grant();
    return true;
  }
  // The load serves a later request: this call still returns false, and the caller has to ask
  // again once a video is available.
  ads->loadRewardedVideo(kRewardedVideoPlacement);
  return false;
}

void AdsManager::onCreated() {
  Instance = this;
  SetupEvents();
}

void AdsManager::SetupEvents() {
  hc::AdService* ads = hc::AdService::instance();
  // With no service at creation nothing is subscribed, and only another SetupEvents call would
  // change that.
  if (!ads) return;
  using hc::AdEvent;
  // Tied to this manager: they end with it (with its scene), so scene after scene does not
  // pile up handlers.
  ads->subscribe(AdEvent::InitSucceeded, *this, &AdsManager::onInitializationSucceeded);
  ads->subscribe(AdEvent::RewardedShown, *this, &AdsManager::onRewardedVideoAdShown);
  ads->subscribe(AdEvent::RewardedFailedToShow, *this, &AdsManager::onRewardedVideoAdFailToShow);
  ads->subscribe(AdEvent::RewardedLoaded, *this, &AdsManager::onRewardedVideoAdLoaded);
  ads->subscribe(AdEvent::RewardedFailedToLoad, *this, &AdsManager::onRewardedVideoAdFailToLoad);
  ads->subscribe(AdEvent::RewardedClosed, *this, &AdsManager::onRewardedVideoAdClosed);
  ads->subscribe(AdEvent::RewardedClicked, *this, &AdsManager::onRewardedVideoAdClosed);   // as the design has it
  ads->subscribe(AdEvent::RewardedCompleted, *this, &AdsManager::onRewardedVideoCompleted);
}

// The result is dropped, so the caller cannot tell a shown video from a load request.
void AdsManager::ShowRewarded() { RequestRewardedVideo(nullptr); }

void AdsManager::onInitializationSucceeded() { hc::logDebug("AdsManager: initialisation succeeded"); }
void AdsManager::onRewardedVideoAdShown() { hc::logDebug("AdsManager: rewarded video shown"); }
void AdsManager::onRewardedVideoAdFailToShow() { hc::logDebug("AdsManager: rewarded video failed to show"); }
void AdsManager::onRewardedVideoAdLoaded() { hc::logDebug("AdsManager: rewarded video loaded"); }
void AdsManager::onRewardedVideoAdFailToLoad() { hc::logDebug("AdsManager: rewarded video failed to load"); }
void AdsManager::onRewardedVideoAdClosed() { hc::logDebug("AdsManager: rewarded video closed"); }
void AdsManager::onRewardedVideoCompleted() { hc::logDebug("AdsManager: rewarded video completed"); }
