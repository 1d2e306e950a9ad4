// Local mediation: videos "load" after a latency with a fill rate and "play" for a set length.
#include "platform/ads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "engine/core/data_file.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/math.h"
#include "packages/ads/ad_service_control.h"

namespace hc {
namespace {

// Sizes the handler table, which is indexed by the event's numeric value, so RewardedCompleted has
// to stay the last enumerator.
constexpr size_t kEventCount = size_t(AdEvent::RewardedCompleted) + 1;

// A load moves Empty to Loading, then to Loaded, or back to Empty when nothing filled; showing the
// video empties it again. Of the two countdowns, update() reads the one for the current mode.
struct Placement {
  enum class State { Empty, Loading, Loaded } state = State::Empty;
  float secondsLeft = 0;   // of a load in real time
  int framesLeft = 0;      // of a load in deterministic mode
  int loads = 0;
  int shows = 0;
};

// The one video on screen. Its settings are a copy taken at the start, so configuring the
// placement meanwhile does not change a running video.
struct Playing {
  bool on = false;
  int placement = -1;
  float elapsed = 0;
  bool completed = false;
  AdPlacementSettings settings;
};

// Everything the service knows, shared by AdService and AdServiceControl, which hold no data of
// their own here. Access goes through the mutex, which is not recursive: code holding it must not
// call a service method that locks it again.
struct State {
  mutable std::mutex mutex;
  bool present = true;
  bool initialised = false;
  bool consent = false;
  bool settingsRead = false;
  bool deterministic = false;
  int loadFrames = 1;
  AdPlacementSettings defaults;
  std::map<int, AdPlacementSettings> configured;
  std::map<int, Placement> placements;
  Playing playing;
  std::vector<AdEvent> queued;
  struct Subscription {
    AdService::SubscriptionId id = 0;
    // Tells a subscription whose owner has gone from one that never had an owner; both give a null
    // owner reference.
    bool owned = false;
    Ref<Component> owner;
    AdService::Handler handler;
    bool live() const { return !owned || owner.get() != nullptr; }
  };
  std::array<std::vector<Subscription>, kEventCount> handlers;
  AdService::SubscriptionId lastId = 0;
  // Called with the mutex held. An id that is no longer listed and one whose owner has gone both
  // count as unsubscribed.
  bool subscribed(AdService::SubscriptionId id) const {
    for (const auto& list : handlers)
      for (const Subscription& h : list)
        if (h.id == id) return h.live();
    return false;
  }

  // The reference points into the shared state, so use or copy it while the mutex is held.
  const AdPlacementSettings& settingsOf(int placement) const {
    auto it = configured.find(placement);
    return it == configured.end() ? defaults : it->second;
  }
  void clearShow() { playing = Playing{}; }
};

State& state() {
  static State s;
  return s;
}

// Reads one placement's settings over `out`; a value of the wrong kind or out of range refuses
// the whole entry so a typo never half-applies.
// One placement in the settings file. A field left out is NaN here (a file cannot hold NaN) and
// takes the value of "default", which takes the built-in one.
constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();
struct PlacementFile {
  using Self = PlacementFile;
  float loadSeconds = kUnset, fillRate = kUnset, videoSeconds = kUnset, closableAfterSeconds = kUnset;
  static void reflect(RecordReflector<PlacementFile>& r) {
    r.HC_FIELD(loadSeconds).HC_FIELD(fillRate).HC_FIELD(videoSeconds).HC_FIELD(closableAfterSeconds);
  }
};
struct AdsFile {
  using Self = AdsFile;
  PlacementFile default_;
  std::map<std::string, PlacementFile> placements;   // by placement index
  static void reflect(RecordReflector<AdsFile>& r) {
    r.field<&AdsFile::default_>("default").HC_FIELD(placements);
  }
};

// Fills a copy and assigns it to `out` only after every check has passed, so a refused entry
// leaves `out` as it was. With a fillRate of 0.8 in `out` and a file entry giving only
// videoSeconds 20, the result has 20 seconds and still 0.8.
Status applyPlacement(const PlacementFile& f, const std::string& path, const std::string& place,
                      AdPlacementSettings& out) {
  AdPlacementSettings s = out;
  struct Field {
    const char* name;
    float value;
    float* target;
  };
  for (Field x : {Field{"loadSeconds", f.loadSeconds, &s.loadSeconds}, Field{"fillRate", f.fillRate, &s.fillRate},
                  Field{"videoSeconds", f.videoSeconds, &s.videoSeconds},
                  Field{"closableAfterSeconds", f.closableAfterSeconds, &s.closableAfterSeconds}}) {
    // NaN marks a field the file left out; skipping it keeps the inherited value. It has to come
    // before the range check, because NaN < 0 is false and NaN would be stored.
    if (std::isnan(x.value)) continue;
    if (x.value < 0) return fileProblem(path, place + "." + x.name, "must be a number of at least 0");
    *x.target = x.value;
  }
  if (s.fillRate > 1) return fileProblem(path, place + ".fillRate", "must be at most 1");
  out = s;
  return {};
}

}  // namespace

const char* adEventName(AdEvent event) {
  switch (event) {
    case AdEvent::InitSucceeded: return "InitSucceeded";
    case AdEvent::RewardedShown: return "RewardedShown";
    case AdEvent::RewardedFailedToShow: return "RewardedFailedToShow";
    case AdEvent::RewardedLoaded: return "RewardedLoaded";
    case AdEvent::RewardedFailedToLoad: return "RewardedFailedToLoad";
    case AdEvent::RewardedClosed: return "RewardedClosed";
    case AdEvent::RewardedClicked: return "RewardedClicked";
    case AdEvent::RewardedCompleted: return "RewardedCompleted";
  }
  return "?";
}

AdService* AdService::instance() { return AdServiceControl::instance(); }

// The object itself lives for the whole run; being absent only hides it behind nullptr.
// Placements, queue and subscriptions are kept and are there again once it is present.
AdServiceControl* AdServiceControl::instance() {
  static AdServiceControl service;
  std::lock_guard lock(state().mutex);
  return state().present ? &service : nullptr;
}

void AdServiceControl::setPresent(bool present) {
  std::lock_guard lock(state().mutex);
  state().present = present;
}

// Reads the settings file unless settings were read or configured before, then marks the service
// initialised and starts the first loads. InitSucceeded is only queued here; handlers hear of it
// from update().
void AdService::init(bool userConsent) {
  bool readSettings = false;
  {
    std::lock_guard lock(state().mutex);
    readSettings = !state().settingsRead;
  }
  // Runs between the two locked sections because loadSettings() takes the same mutex.
  if (readSettings) static_cast<AdServiceControl*>(this)->loadSettings(Assets::root());   // the only kind made
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.initialised) {
    logInfo("Ads: already initialised; the second call is ignored");
    return;
  }
  s.initialised = true;
  s.consent = userConsent;
  logInfo("Ads: local mediation initialised (consent ", userConsent ? "given" : "not given", ")");
  s.queued.push_back(AdEvent::InitSucceeded);
  // As mediation services do, every configured placement starts loading a video at once, so
  // that the first press of a reward control finds one whenever the fill allows. These loads
  // are the service's own and are not counted as the game's load calls.
  for (auto& [index, settings] : s.configured) {
    Placement& p = s.placements[index];
    // A placement that is already loading or loaded keeps its state and countdown.
    if (p.state != Placement::State::Empty) continue;
    p.state = Placement::State::Loading;
    p.secondsLeft = settings.loadSeconds;
    p.framesLeft = s.loadFrames;
  }
}

// Looks the placement up without creating it, so asking about an unknown one returns false and
// leaves no entry behind.
bool AdService::isRewardedVideoAvailable(int placement) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.placements.find(placement);
  return it != s.placements.end() && it->second.state == Placement::State::Loaded;
}

bool AdService::isRewardedVideoLoading(int placement) const {
  const State& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.placements.find(placement);
  return it != s.placements.end() && it->second.state == Placement::State::Loading;
}

// Starts the placement's video if one is loaded and no other is playing; otherwise queues
// RewardedFailedToShow. The call is counted either way, and the outcome reaches the game as an
// event, not as a return value.
void AdService::showRewardedVideo(int placement) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  Placement& p = s.placements[placement];
  ++p.shows;
  if (p.state != Placement::State::Loaded || s.playing.on) {
    logInfo("Ads: placement ", placement, s.playing.on ? ": a video is already playing" : ": no video loaded");
    s.queued.push_back(AdEvent::RewardedFailedToShow);
    return;
  }
  // Nothing reloads the placement by itself; the next show needs another loadRewardedVideo()
  // first.
  p.state = Placement::State::Empty;   // a video is watched once
  s.playing = Playing{true, placement, 0, false, s.settingsOf(placement)};
  s.queued.push_back(AdEvent::RewardedShown);
}

void AdService::loadRewardedVideo(int placement) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  Placement& p = s.placements[placement];
  // Counted before any check, so refused and redundant calls show up in loadCalls() too.
  ++p.loads;
  if (!s.initialised) {
    logWarning("Ads: load for placement ", placement, " before initialise");
    s.queued.push_back(AdEvent::RewardedFailedToLoad);
    return;
  }
  // A redundant call queues no event of its own; the caller hears only the result of the load
  // under way, if there is one.
  if (p.state != Placement::State::Empty) return;   // already loaded or on its way
  p.state = Placement::State::Loading;
  p.secondsLeft = s.settingsOf(placement).loadSeconds;
  p.framesLeft = s.loadFrames;
}

namespace {
// Both subscribe() overloads end here. An empty handler is refused with 0, which is never a real
// id because numbering starts at 1.
AdService::SubscriptionId addSubscription(AdEvent event, const Component* owner, AdService::Handler handler) {
  if (!handler) return 0;
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Handlers whose owner went are dropped on the main thread, at delivery: the handle table
  // may only be read there.
  s.handlers[size_t(event)].push_back({++s.lastId, owner != nullptr, Ref<Component>(owner), std::move(handler)});
  return s.lastId;
}
}  // namespace

AdService::SubscriptionId AdService::subscribe(AdEvent event, const Component& owner, Handler handler) {
  return addSubscription(event, &owner, std::move(handler));
}

AdService::SubscriptionId AdService::subscribe(AdEvent event, Handler handler) {
  return addSubscription(event, nullptr, std::move(handler));
}

// Also works from inside a handler: update() looks each subscription up again just before calling
// it. An unknown id removes nothing.
void AdService::unsubscribe(SubscriptionId id) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  for (auto& list : s.handlers) std::erase_if(list, [id](const State::Subscription& h) { return h.id == id; });
}

// A snapshot for drawing. With videoSeconds 15, closableAfterSeconds 5 and 4.5 seconds elapsed, it
// reports 10.5 seconds left and not closable.
AdOverlay AdService::overlay() const {
  const State& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.playing.on) return {};
  const Playing& p = s.playing;
  // completeShow() sets the flag without moving the clock, so a completed video has to report 0
  // whatever has elapsed.
  const float left = p.completed ? 0.0f : std::max(0.0f, p.settings.videoSeconds - p.elapsed);
  const bool closable = p.completed || p.elapsed >= p.settings.closableAfterSeconds;
  return {true, p.placement, left, p.settings.videoSeconds, closable};
}

// The player's close button. It applies the same closable rule as overlay() and returns false,
// changing nothing, when no video is on or it is too early.
bool AdService::closeOverlay() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  const Playing& p = s.playing;
  if (!p.on || !(p.completed || p.elapsed >= p.settings.closableAfterSeconds)) return false;
  s.clearShow();
  s.queued.push_back(AdEvent::RewardedClosed);
  return true;
}

// A click is only reported; the video plays on.
void AdService::clickOverlay() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.playing.on) s.queued.push_back(AdEvent::RewardedClicked);
}

bool AdServiceControl::initialised() const {
  std::lock_guard lock(state().mutex);
  return state().initialised;
}

bool AdServiceControl::consent() const {
  std::lock_guard lock(state().mutex);
  return state().consent;
}

// Replaces the placement's whole entry. A load or video already running keeps the durations it
// started with.
void AdServiceControl::configure(int placement, const AdPlacementSettings& settings) {
  std::lock_guard lock(state().mutex);
  state().configured[placement] = settings;
  state().settingsRead = true;   // what a test set is not overwritten by the file at init
}

bool AdServiceControl::loadSettings(const std::string& assetsDir) {
  const std::string path = assetsDir + "/config/ads.json";
  {
    // Set before the file is read, so init() does not try again after a failed read.
    std::lock_guard lock(state().mutex);
    state().settingsRead = true;
  }
  AdsFile file;
  Status st = readRecordFile(path, fileLimit::kSettings, file);
  if (!st) {
    logError("Ads: ", st.error, "; placements use the built-in settings");
    return false;
  }
  // The file is gathered in local values and reaches the shared state only once all of it is
  // valid. The defaults start from the built-in ones, not from those in force.
  AdPlacementSettings defaults;
  std::map<int, AdPlacementSettings> placements;
  st = applyPlacement(file.default_, path, "default", defaults);
  for (auto it = file.placements.begin(); st && it != file.placements.end(); ++it) {
    const std::string place = "placements." + it->first;
    int index = 0;
    auto [end, error] = std::from_chars(it->first.data(), it->first.data() + it->first.size(), index);
    // The number must use up the whole name: "11" gives placement 11, while "11a" stops at the
    // letter and is refused.
    if (it->first.empty() || error != std::errc() || end != it->first.data() + it->first.size()) {
      st = fileProblem(path, place, "a placement is named by its whole number");
      break;
    }
    // Each entry starts from the file's own default, which is why that one is applied before the
    // loop.
    AdPlacementSettings p = defaults;
    st = applyPlacement(it->second, path, place, p);
    placements[index] = p;
  }
  if (!st) {
    logError("Ads: ", st.error, "; the settings are not changed");
    return false;
  }
  std::lock_guard lock(state().mutex);
  state().defaults = defaults;
  // Merges by index: a placement configured earlier that the file does not name keeps its
  // settings.
  for (auto& [index, p] : placements) state().configured[index] = p;
  return true;
}

// One step per frame: advance loads, advance the video, take the queued events, then call their
// handlers. This is where handlers run, so service calls never call back into the game directly.
void AdServiceControl::update(float realSeconds) {
  State& s = state();
  std::vector<AdEvent> due;
  {
    std::lock_guard lock(s.mutex);
    for (auto& [index, p] : s.placements) {
      if (p.state != Placement::State::Loading) continue;
      bool done = false;
      bool filled = true;
      if (s.deterministic) {
        // With loadFrames 2 the first update leaves 1 and the second reaches 0, which completes
        // the load. Such a load always fills.
        done = --p.framesLeft <= 0;
      } else {
        p.secondsLeft -= realSeconds;
        done = p.secondsLeft <= 0;
        if (done) {
          const float fill = s.settingsOf(index).fillRate;
          // A rate of 1 or 0 is settled without drawing a random number. A rate of 0.3 fills when
          // the draw is below 0.3.
          filled = fill >= 1 || (fill > 0 && Random::value() < fill);
        }
      }
      if (!done) continue;
      p.state = filled ? Placement::State::Loaded : Placement::State::Empty;
      s.queued.push_back(filled ? AdEvent::RewardedLoaded : AdEvent::RewardedFailedToLoad);
    }
    // In deterministic mode the video's clock stands still and only completeShow() ends it. The
    // completed flag keeps RewardedCompleted from being queued twice.
    if (s.playing.on && !s.deterministic && !s.playing.completed) {
      s.playing.elapsed += realSeconds;
      if (s.playing.elapsed >= s.playing.settings.videoSeconds) {
        s.playing.completed = true;
        s.queued.push_back(AdEvent::RewardedCompleted);
      }
    }
    // Takes the whole queue, so events that handlers cause below wait for the next update instead
    // of extending this loop.
    due.swap(s.queued);
  }
  if (!due.empty()) {   // forget handlers whose owner has gone, of every event
    std::lock_guard lock(s.mutex);
    for (auto& list : s.handlers) std::erase_if(list, [](const State::Subscription& h) { return !h.live(); });
  }
  // Handlers run unlocked: they may call the service (a load after a close, say).
  for (AdEvent e : due) {
    std::vector<State::Subscription> handlers;
    {
      std::lock_guard lock(s.mutex);
      // Iterates over a copy, because a handler may subscribe or unsubscribe and so change the
      // list while it is being walked. A handler added during this event first hears a later one.
      handlers = s.handlers[size_t(e)];
    }
    for (const State::Subscription& h : handlers) {
      bool still;   // an earlier handler may have unsubscribed it or destroyed its owner
      {
        std::lock_guard lock(s.mutex);
        still = s.subscribed(h.id);
      }
      // The mutex must be free here, or a handler calling the service would lock it twice.
      if (still) h.handler();
    }
  }
}

void AdServiceControl::setDeterministic(bool on, int loadFrames) {
  std::lock_guard lock(state().mutex);
  state().deterministic = on;
  // At least one update passes before a load completes. The new count applies to loads started
  // from now on.
  state().loadFrames = std::max(1, loadFrames);
}

bool AdServiceControl::deterministic() const {
  std::lock_guard lock(state().mutex);
  return state().deterministic;
}

// Also switches to deterministic mode. States are set directly, so no loaded or failed event is
// queued, even for a load that was under way.
void AdServiceControl::setAvailable(bool available) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.deterministic = true;
  // Every placement the game may ask for: those seen so far and the configured ones.
  for (auto& [index, settings] : s.configured) s.placements[index];
  s.placements[11];   // the game's rewarded placement, even before it was ever asked for
  for (auto& [index, p] : s.placements)
    p.state = available ? Placement::State::Loaded : Placement::State::Empty;
}

// The video stays on screen after this, now closable, until closeOverlay() or closeShow() removes
// it.
void AdServiceControl::completeShow() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.playing.on || s.playing.completed) return;
  s.playing.completed = true;
  s.queued.push_back(AdEvent::RewardedCompleted);
}

// Unlike closeOverlay() this ignores the closable rule. Closing before the end queues
// RewardedClosed without a RewardedCompleted.
void AdServiceControl::closeShow() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.playing.on) return;
  s.clearShow();
  s.queued.push_back(AdEvent::RewardedClosed);
}

// Zero for a placement never seen; the lookup does not create it.
int AdServiceControl::loadCalls(int placement) const {
  std::lock_guard lock(state().mutex);
  auto it = state().placements.find(placement);
  return it == state().placements.end() ? 0 : it->second.loads;
}

int AdServiceControl::showCalls(int placement) const {
  std::lock_guard lock(state().mutex);
  auto it = state().placements.find(placement);
  return it == state().placements.end() ? 0 : it->second.shows;
}

// The last subscription id is not rewound, so an id kept from before the reset cannot match a
// newer subscription.
void AdServiceControl::reset() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.present = true;
  s.initialised = s.consent = s.settingsRead = s.deterministic = false;
  s.loadFrames = 1;
  s.defaults = {};
  s.configured.clear();
  s.placements.clear();
  s.clearShow();
  s.queued.clear();
  for (auto& h : s.handlers) h.clear();
}

// Moves the service's clocks and delivers its events on the main thread, last in every frame.
class AdFrameHook final : public EngineSystem {
public:
  // Uses unscaled time, so loads and videos go on while the game's time scale is zero. While the
  // service is absent its clocks stop and queued events wait.
  void frameEnd() override {
    if (AdServiceControl* ads = AdServiceControl::instance()) ads->update(Time::unscaledDeltaTime());
  }
};
HC_REGISTER_SYSTEM(AdFrameHook);

// Presence has to be restored first: instance() returns nullptr while the service is absent, and
// the next call goes through that pointer.
HC_REGISTER_STATIC_RESET(AdService, [] {   // present again, with nothing configured or subscribed
  AdServiceControl::setPresent(true);
  AdServiceControl::instance()->reset();
});

}  // namespace hc
