// The scene's front to the ad mediation service, and the rewarded-video request that every
// reward control runs.
#pragma once

#include <functional>

#include "platform/engine.h"

// The rewarded-video placement of the ad mediation service; the game uses no other.
constexpr int kRewardedVideoPlacement = 11;

// The rewarded-video request: when the service has a video ready it is shown and `grant` runs
// at once, in this call, without waiting for any event; otherwise a video is requested and
// nothing is granted. Without a service nothing happens. Returns whether `grant` ran (a null
// grant still counts as granted when the video was shown).
bool RequestRewardedVideo(const std::function<void()>& grant);

class AdsManager : public hc::Script {
  HC_COMPONENT(AdsManager, hc::Script)
public:
  static hc::Ref<AdsManager> Instance;   // the one created last; never cleared

  void onCreated() override;

  void SetupEvents();
  void ShowRewarded();

  // The service's events; each only writes a debug line. Subscribed for as long as this
  // manager lives.
  static void onInitializationSucceeded();
  static void onRewardedVideoAdShown();
  static void onRewardedVideoAdFailToShow();
  static void onRewardedVideoAdLoaded();
  static void onRewardedVideoAdFailToLoad();
  static void onRewardedVideoAdClosed();
  static void onRewardedVideoCompleted();

  static void reflect(hc::Reflector<AdsManager>& r) { r.HC_OP(SetupEvents).HC_OP(ShowRewarded); }
};
