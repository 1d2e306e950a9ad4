// Ad mediation service: rewarded videos by placement index, with events for the game.
//
//   if (AdService* ads = AdService::instance()) {
//     if (ads->isRewardedVideoAvailable(11)) ads->showRewardedVideo(11); else ads->loadRewardedVideo(11);
//   }
//   ads->subscribe(AdEvent::RewardedCompleted, [] { ... });   // runs on the main thread
//
// Our local mediation fills a load after a configured latency with a configured fill rate and
// plays a "rewarded video" for a configured length, closable after a while (assets/config/ads.json,
// read at initialise). Initialise starts a load for every configured placement, as real
// mediation does. The service grants nothing: rewards are the caller's business.
//
// Events are queued wherever they happen and delivered on the main thread at the end of each
// engine frame, in the order they occurred. Clocks run on real (unscaled) time, so a video plays
// on while the game is paused.
//
// Sections: events / overlay state / placement settings / the service.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/handle.h"

namespace hc {

// ---------------------------------------------------------------- events

enum class AdEvent {
  InitSucceeded,
  RewardedShown,
  RewardedFailedToShow,
  RewardedLoaded,
  RewardedFailedToLoad,
  RewardedClosed,
  RewardedClicked,
  RewardedCompleted,
};
const char* adEventName(AdEvent event);   // "RewardedShown", ...

// ---------------------------------------------------------------- overlay state

// What the full-screen video overlay shows; read by whatever draws it.
struct AdOverlay {
  bool showing = false;
  int placement = -1;
  float secondsLeft = 0;     // of the video; 0 once it has played to the end
  float videoSeconds = 0;    // its whole length
  bool closable = false;     // the close button may be used
};

// ---------------------------------------------------------------- placement settings

struct AdPlacementSettings {
  float loadSeconds = 1.0f;            // latency of a load
  float fillRate = 1.0f;               // chance in [0, 1] that a load brings a video
  float videoSeconds = 15.0f;          // length of the video
  float closableAfterSeconds = 5.0f;   // the close button appears after this long
};

// ---------------------------------------------------------------- the service

class AdService {
public:
  using Handler = std::function<void()>;
  using SubscriptionId = uint32_t;   // 0 is never an id

  // The running service, or nullptr while the service is absent (setPresent(false)).
  static AdService* instance();

  // Game side ----------------------------------------------------------------
  void init(bool userConsent);                     // once per run; InitSucceeded follows
  bool isRewardedVideoAvailable(int placement);   // a loaded video can be shown now
  void showRewardedVideo(int placement);          // returns at once; the video plays over the game
  void loadRewardedVideo(int placement);          // starts a load unless one is loaded or loading
  bool isRewardedVideoLoading(int placement) const;   // a load is on its way (a button shows it)
  // Each handler runs on the main thread when its event is delivered. One with an owner runs
  // only while the owner lives and is dropped once it has gone (a handler capturing a
  // component's `this` cannot outlive it); one without stays until unsubscribe() or reset().
  SubscriptionId subscribe(AdEvent event, const Component& owner, Handler handler);
  SubscriptionId subscribe(AdEvent event, Handler handler);
  void unsubscribe(SubscriptionId id);   // an unknown id: nothing

  // Player side (the overlay's buttons) ---------------------------------------------
  AdOverlay overlay() const;
  bool closeOverlay();    // the close button: refused (false) until closable
  void clickOverlay();    // the player tapped the video

protected:
  AdService() = default;   // one service: AdServiceControl (packages/ads/ad_service_control.h)
};

}  // namespace hc
