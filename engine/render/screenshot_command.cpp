// Scenario command: screenshot FILE writes the next frame to a PNG (only with a window).
#include "engine/render/render_system.h"
#include "engine/scenario/scenario_runner.h"

namespace hc {
namespace {

const bool registered = [] {
  ScenarioRunner::addCommand("screenshot", [](ScenarioRunner& runner, const std::vector<std::string>& a) {
    if (a.size() != 1) return std::string("usage: screenshot FILE");
    RenderSystem* s = RenderSystem::current();
    if (!s || !s->backend()) return std::string("no window");
    s->requestScreenshot(a[0]);
    runner.frames(1);
    if (s->screenshotPending()) runner.frames(1);   // that frame switched scenes and was not shown
    return s->screenshotResult() ? std::string() : s->screenshotResult().error;
  });
  return true;
}();

}  // namespace
}  // namespace hc
