// Scenario commands on the analytics events logged this run: expect event NAME,
// expect event-count NAME N, expect no-event NAME.
#include <charconv>

#include "engine/scenario/scenario_runner.h"
#include "platform/analytics.h"
#include "packages/analytics/analytics_service.h"

namespace hc {
namespace {

// Evaluating this initialiser is what registers the three commands; the value itself carries no
// information. Each handler returns an empty string when the expectation holds and a message when
// it does not.
const bool registered = [] {
  ScenarioRunner::addCommand("expect event", [](ScenarioRunner&, const std::vector<std::string>& a) -> std::string {
    if (a.size() != 1) return "usage: expect event NAME";
    if (AnalyticsService::logged(a[0])) return "";
    // The events come oldest first, so back() is the latest one, and it may only be read once the
    // list is known not to be empty.
    const auto events = AnalyticsService::events();
    return events.empty() ? "no event was logged" : "not logged; the last event was " + events.back().name;
  });
  ScenarioRunner::addCommand("expect event-count", [](ScenarioRunner&, const std::vector<std::string>& a) -> std::string {
    // -1 stands for a bad count. "3x" parses as 3 but stops at the x, so it is reset to -1 and
    // gets the usage text, as does a negative number.
    int want = -1;
    if (a.size() == 2) {
      auto [end, ec] = std::from_chars(a[1].data(), a[1].data() + a[1].size(), want);
      if (ec != std::errc() || end != a[1].data() + a[1].size()) want = -1;
    }
    if (want < 0) return "usage: expect event-count NAME N";
    int found = 0;
    for (const AnalyticsEvent& e : AnalyticsService::events()) found += e.name == a[0];
    return found == want ? "" : "logged " + std::to_string(found) + " times";
  });
  ScenarioRunner::addCommand("expect no-event", [](ScenarioRunner&, const std::vector<std::string>& a) -> std::string {
    if (a.size() != 1) return "usage: expect no-event NAME";
    return AnalyticsService::logged(a[0]) ? "logged" : "";
  });
  return true;
}();

}  // namespace
}  // namespace hc
