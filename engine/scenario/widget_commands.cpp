// Scenario commands that act on widgets and check what was heard.
#include "engine/scenario/scenario_runner.h"
#include "platform/audio.h"
#include "platform/ui.h"

namespace hc {
namespace {

using Args = std::vector<std::string>;

// Click, press and release go through hit testing, so a covered, inactive or switched-off
// control fails the line the way it would fail a finger.
// `click` then runs one frame, as a finger's tap is followed by the game's next frame: the panel
// it opened gets its start-up before the next line, and two clicks in a row are two taps in
// two frames. press, release and the check act between frames.
ScenarioRunner::Command pointerCommand(const char* usage, Status (*act)(std::string_view), bool thenFrame = false) {
  return [usage, act, thenFrame](ScenarioRunner& r, const Args& a) {
    if (a.size() != 1) return std::string("usage: ") + usage;
    Status st = act(a[0]);
    if (st && thenFrame) r.frames(1);
    return st ? std::string() : st.error;
  };
}

const bool registered = [] {
  ScenarioRunner::addCommand("click", pointerCommand("click PATH", &Ui::click, true));
  ScenarioRunner::addCommand("press", pointerCommand("press PATH", &Ui::press));
  ScenarioRunner::addCommand("release", pointerCommand("release PATH", &Ui::release));
  ScenarioRunner::addCommand("expect interactable", pointerCommand("expect interactable PATH", &Ui::checkInteractable));
  ScenarioRunner::addCommand("expect played", [](ScenarioRunner&, const Args& a) {
    if (a.size() != 1) return std::string("usage: expect played CLIP");
    if (AudioLog::played(a[0])) return std::string();
    std::string heard;
    for (const AudioEvent& e : AudioLog::events())
      if (e.kind == "play" || e.kind == "oneShot") heard += (heard.empty() ? "" : ", ") + e.clip;
    return heard.empty() ? std::string("nothing played") : "played only " + heard;
  });
  ScenarioRunner::addCommand("expect not-played", [](ScenarioRunner&, const Args& a) {
    if (a.size() != 1) return std::string("usage: expect not-played CLIP");
    return AudioLog::played(a[0]) ? a[0] + " was played" : std::string();
  });
  return true;
}();

}  // namespace
}  // namespace hc
