// Scenario command: expect event NAME — an analytics event of that name was logged this run.
#include "engine/scenario/scenario_runner.h"
#include "platform/analytics.h"
#include "packages/analytics/analytics_service.h"

namespace hc {
namespace {

const bool registered = [] {
  ScenarioRunner::addCommand("expect event", [](ScenarioRunner&, const std::vector<std::string>& a) -> std::string {
    if (a.size() != 1) return "usage: expect event NAME";
    if (AnalyticsService::logged(a[0])) return "";
    const auto events = AnalyticsService::events();
    return events.empty() ? "no event was logged" : "not logged; the last event was " + events.back().name;
  });
  return true;
}();

}  // namespace
}  // namespace hc
