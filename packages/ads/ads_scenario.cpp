// Scenario commands that drive the local mediation deterministically:
//   ads available / ads unavailable   every placement has (not) a video ready
//   ads absent                   the service is gone
//   ads complete / ads close     the playing video ends / the player closes it
//   expect ad-calls load|show PLACEMENT N
#include <charconv>
#include <optional>

#include "engine/scenario/scenario_runner.h"
#include "platform/ads.h"
#include "packages/ads/ad_service_control.h"

namespace hc {
namespace {

std::optional<int> wholeNumber(const std::string& text) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

const bool registered = [] {
  using Args = std::vector<std::string>;
  auto availability = [](bool available) {
    return [available](ScenarioRunner&, const Args& a) -> std::string {
      if (!a.empty()) return available ? "usage: ads available" : "usage: ads unavailable";
      if (AdServiceControl* ads = AdServiceControl::instance()) ads->setAvailable(available);
      return "";
    };
  };
  ScenarioRunner::addCommand("ads available", availability(true));
  ScenarioRunner::addCommand("ads unavailable", availability(false));
  // The service object is gone (a build without ads): reward controls must do nothing.
  ScenarioRunner::addCommand("ads absent", [](ScenarioRunner&, const Args& a) -> std::string {
    if (!a.empty()) return "usage: ads absent";
    AdServiceControl::setPresent(false);
    return "";
  });
  ScenarioRunner::addCommand("ads complete", [](ScenarioRunner&, const Args& a) -> std::string {
    if (!a.empty()) return "usage: ads complete";
    if (AdServiceControl* ads = AdServiceControl::instance()) ads->completeShow();
    return "";
  });
  ScenarioRunner::addCommand("ads close", [](ScenarioRunner&, const Args& a) -> std::string {
    if (!a.empty()) return "usage: ads close";
    if (AdServiceControl* ads = AdServiceControl::instance()) ads->closeShow();
    return "";
  });
  ScenarioRunner::addCommand("expect ad-calls", [](ScenarioRunner&, const Args& a) -> std::string {
    const std::optional<int> placement = a.size() == 3 ? wholeNumber(a[1]) : std::nullopt;
    const std::optional<int> want = a.size() == 3 ? wholeNumber(a[2]) : std::nullopt;
    if (!placement || !want || (a[0] != "load" && a[0] != "show")) return "usage: expect ad-calls load|show PLACEMENT N";
    AdServiceControl* ads = AdServiceControl::instance();
    const int found = !ads ? 0 : a[0] == "load" ? ads->loadCalls(*placement) : ads->showCalls(*placement);
    return found == *want ? "" : std::to_string(found) + " " + a[0] + " calls";
  });
  return true;
}();

}  // namespace
}  // namespace hc
