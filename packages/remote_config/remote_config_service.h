// The engine's side of remote configuration: settings, the address, the cache folder, the
// per-frame delivery of continuations and the reset between tests. Game code uses
// platform/remote_config.h only.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/remote_config.h"
#include "platform/status.h"

namespace hc {

struct RemoteConfigSettings {
  std::string address;                               // "": the shipped file under the assets
  std::chrono::milliseconds timeout{10000};
  std::chrono::seconds minimumFetchInterval{60};     // closer network fetches are throttled
  std::size_t maxBytes = 64 * 1024;
};

class RemoteConfigService {
public:
  RemoteConfigService() = delete;
  // <assetsDir>/config/remote_config.json, then HEROCITY_REMOTE_CONFIG from the environment.
  static RemoteConfigSettings loadSettings(const std::string& assetsDir);
  static void configure(const RemoteConfigSettings& settings);
  static Status setAddress(const std::string& address);   // refused: a bad address (logged)
  static std::string address();                           // in use now
  // Where the cache lives (the player's data directory); "" keeps it in memory only.
  static void setDirectory(const std::string& directory);
  static void cancel();            // a fetch in flight finishes as cancelled
  // At exit, on the main thread: cancels a fetch in flight and joins its worker, waiting at
  // most `limit`. False when the worker did not stop in time; it is then left running and
  // the process must end without running static destructors (std::_Exit).
  static bool stop(std::chrono::milliseconds limit);
  // Waits (real time, at most `limit`) for a fetch in flight to end, so that its completion
  // is delivered in the next frame whatever the network's speed: recorded and replayed runs
  // must see it in the same frame. False when it is still running.
  static bool waitForFetch(std::chrono::milliseconds limit);
  // Runs continuations of finished tasks; the engine's frame hook calls this.
  static void deliverCompletions();
  // Forgets values, defaults, cache, settings, throttling and continuations not yet run;
  // cancels a fetch in flight and waits for it.
  static void reset();
};

}  // namespace hc
