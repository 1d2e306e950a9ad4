// Scenario commands on the remote values:
//   expect remote KEY VALUE        the value in effect now (fetched and activated, else default)
//   wait-until remote-fetched [TIMEOUT]   frames until a fetch succeeded and its values are active
//                                  (TIMEOUT in seconds of frames; the fetch's own thread is given
//                                  real time while it is under way)
#include <charconv>
#include <chrono>
#include <thread>
#include <cmath>
#include <optional>

#include "engine/scenario/scenario_runner.h"
#include "platform/remote_config.h"

namespace hc {
namespace {

using Args = std::vector<std::string>;

const bool registered = [] {
  ScenarioRunner::addCommand("expect remote", [](ScenarioRunner&, const Args& a) -> std::string {
    if (a.size() != 2) return "usage: expect remote KEY VALUE";
    const RemoteValue v = RemoteConfig::getValue(a[0]);
    if (v.source() == ValueSource::Static) return "no value under " + a[0];
    return v.asString() == a[1] ? "" : "\"" + v.asString() + "\"";
  });
  ScenarioRunner::addCommand("wait-until remote-fetched", [](ScenarioRunner& r, const Args& a) -> std::string {
    double timeout = 10;
    if (a.size() > 1) return "usage: wait-until remote-fetched [TIMEOUT]";
    if (a.size() == 1) {
      auto [end, ec] = std::from_chars(a[0].data(), a[0].data() + a[0].size(), timeout);
      // Beyond a million frames (hours of game time) is a typing error, and would not fit an int.
      if (ec != std::errc() || end != a[0].data() + a[0].size() || !(timeout >= 0) ||
          !(timeout / r.frameSeconds() <= 1'000'000))
        return "bad timeout " + a[0];
    }
    const int limit = int(std::lround(timeout / r.frameSeconds()));
    for (int i = 0; i <= limit; ++i) {
      const LastFetchStatus status = RemoteConfig::info().lastFetchStatus;
      if (status == LastFetchStatus::Success) {
        r.frames(1);   // the fetch's continuation (activation) runs at the end of a frame
        return "";
      }
      if (status == LastFetchStatus::Failure) return "the fetch failed";
      // Frames cost no time here, but the fetch runs on its own thread in real time: give it
      // a moment before each frame while it is under way.
      if (status == LastFetchStatus::Pending) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (i < limit) r.frames(1);
    }
    return "no fetch finished after " + (a.empty() ? std::string("10") : a[0]) + " s";
  });
  return true;
}();

}  // namespace
}  // namespace hc
