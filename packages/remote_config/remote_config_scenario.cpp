// Scenario commands on the remote values:
//   expect remote KEY VALUE        the value in effect now (fetched and activated, else default)
//   wait-until remote-fetched [TIMEOUT]   frames until a fetch succeeded and its values are active
#include <charconv>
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
      if (ec != std::errc() || end != a[0].data() + a[0].size() || !std::isfinite(timeout) || timeout < 0)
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
      if (i < limit) r.frames(1);
    }
    return "no fetch finished after " + (a.empty() ? std::string("10") : a[0]) + " s";
  });
  return true;
}();

}  // namespace
}  // namespace hc
