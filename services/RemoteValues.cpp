/*
 * Registers default values with the remote config service, starts a fetch and activates what it
 * brought. Control runs from iniliaze through FetchDataAsync to FetchComplete, which the fetch
 * task calls back. Lookups ask the service each time and keep nothing here. They do not trigger
 * iniliaze, so it has to run first for the defaults to be in place.
 */
#include "services/RemoteValues.h"

#include <chrono>
#include <map>

#include "platform/log.h"
#include "platform/engine.h"

namespace {
constexpr std::chrono::hours kCacheExpiry{5};
}

RemoteValues& RemoteValues::Instance() {
  static RemoteValues instance;   // lives for the process, like the values it holds
  return instance;
}

void RemoteValues::iniliaze() {
  if (is_initialized) return;
  defaults = {{"AdDelay", 60}, {"Loading1", 1}, {"MainMenu", 1}, {"Selection", 1},
              {"Mid1", 1},     {"Success", 1},  {"Fail", 1},     {"Pause", 1}};
  // The bound is inclusive: LvlFlag0 to LvlFlag20 are 21 keys, which with the 8 above makes 29.
  for (int i = 0; i <= 20; ++i) defaults.emplace_back("LvlFlag" + std::to_string(i), 0);
  std::map<std::string, std::string> values;
  for (const auto& [key, value] : defaults) values[key] = std::to_string(value);
  hc::RemoteConfig::setDefaults(values);
  FetchDataAsync();
  // Means the defaults are registered and the fetch was started, not that it has succeeded.
  is_initialized = true;
}

hc::FetchTask RemoteValues::FetchDataAsync() {
  log("Fetching data...");
  return hc::RemoteConfig::fetch(kCacheExpiry).then([this](const hc::FetchTask& task) { FetchComplete(task); });
}

void RemoteValues::FetchComplete(const hc::FetchTask& fetchTask) {
  if (fetchTask.isCancelled()) log("Fetch canceled.");
  else if (fetchTask.isFaulted()) log("Fetch encountered an error.");
  else if (fetchTask.isCompleted()) log("Fetch completed successfully!");

  const hc::ConfigInfo info = hc::RemoteConfig::info();
  // The service's own status decides whether values are activated; the task's flags above only
  // choose a log line.
  switch (info.lastFetchStatus) {
    case hc::LastFetchStatus::Success:
      hc::RemoteConfig::activateFetched();
      log("Remote data loaded and ready (last fetch time " + hc::formatTime(info.fetchTime) + ").");
      break;
    case hc::LastFetchStatus::Failure:
      if (info.lastFailureReason == hc::FetchFailureReason::Throttled)
        log("Fetch throttled until " + hc::formatTime(info.throttledEndTime));
      else
        log("Fetch failed for unknown reason");
      break;
    case hc::LastFetchStatus::Pending: log("Latest Fetch call still pending."); break;
    case hc::LastFetchStatus::NoFetchYet: break;
  }
}

hc::RemoteValue RemoteValues::getRemoteValue(const std::string& key) {
  log("Getting Remote Value for Key: " + key + " Value:" + hc::RemoteConfig::getValue(key).asString());
  return hc::RemoteConfig::getValue(key);
}

void RemoteValues::log(const std::string& msg) { hc::logDebug("RemoteConfig::", msg); }

bool RemoteValues::IsSwitchOn(const std::string& key) { return Instance().getRemoteValue(key).asLong() == 1; }

// Assigns into the existing object, so its address stays valid while is_initialized and defaults
// start afresh.
HC_REGISTER_STATIC_RESET(RemoteValues, [] { RemoteValues::Instance() = RemoteValues(); });
