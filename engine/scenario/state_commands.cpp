// Scenario commands that set up or check state around the scene: preference entries, objects'
// activation, the time scale, static fields, opened addresses, the quit request, the audio
// mixer, and dragging sliders. Listed in docs/scenarios.md.
#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/scenario/scenario_runner.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/statics.h"
#include "platform/ui.h"

namespace hc {
namespace {

using Args = std::vector<std::string>;

// The whole word has to parse: "1.5" gives 1.5, while "1.5x" and an empty word give nothing. The
// spellings "inf" and "nan" do parse, so isfinite turns them away; a NaN would slip through range
// checks such as *f < 0 || *f > 1, since both comparisons are false.
std::optional<double> number(const std::string& s) {
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// "12" passes; "12.0" fails because parsing stops at the point, and a value too large for an int
// fails through ec instead of wrapping.
std::optional<int> wholeNumber(const std::string& s) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Default stream formatting keeps six significant digits, so a float 0.1 widened to double reads
// as 0.1 in the failure message.
std::string shown(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Builds both commands from one body. The flag is captured by value because the returned function
// outlives this call. No frame runs here.
ScenarioRunner::Command activation(bool active) {
  return [active](ScenarioRunner& r, const Args& a) -> std::string {
    if (a.size() != 1) return active ? "usage: activate PATH" : "usage: deactivate PATH";
    std::string problem;
    GameObject* o = r.findObject(a[0], problem);
    if (!o) return problem;
    o->setActive(active);
    return "";
  };
}

// A finger that goes down on the slider at FRACTION of its width and lets go there, through
// hit testing, so a covered or hidden slider fails the line; one frame follows.
std::string drag(ScenarioRunner& r, const Args& a) {
  // The word count is tested first, so a[1] is read only when it exists. The ends 0 and 1 are
  // allowed.
  const std::optional<double> f = a.size() == 2 ? number(a[1]) : std::nullopt;
  if (!f || *f < 0 || *f > 1) return "usage: drag PATH FRACTION (0 to 1)";
  std::string problem;
  GameObject* o = r.findObject(a[0], problem);
  if (!o) return problem;
  Slider* slider = o->getComponent<Slider>();
  if (!slider) return a[0] + " has no Slider";
  if (!o->activeInHierarchy()) return a[0] + " is inactive";
  // rectOf brings the layout up to date first, so the point below matches what the hit test will
  // see.
  const std::optional<ScreenRect> rect = Ui::rectOf(*o);
  if (!rect || rect->width <= 0) return a[0] + " is not on an active canvas";
  // With x 100, width 200 and fraction 0.25 the finger lands at 150, which UiPointers::dragTo
  // turns back into 0.25.
  const Vector2 at{rect->x + rect->width * float(*f), rect->center().y};
  GameObject* hit = Ui::hitTest(at);
  bool reaches = false;
  // The hit may be a child of the slider, such as a graphic inside it, so any object whose parent
  // chain leads to the slider counts.
  for (Transform* t = hit ? &hit->transform() : nullptr; t && !reaches; t = t->parent()) reaches = &t->gameObject() == o;
  if (!reaches) return hit ? a[0] + " is covered by " + hit->path() : a[0] + " takes no pointer input there";
  // A press on a slider that is not interactable is silently ignored, so without this check the
  // line would hold with nothing moved.
  if (!slider->interactable) return a[0] + " is not interactable";
  // The press already sets the value. Lifting before the frame means the game's next frame sees
  // the final value with no finger held.
  Ui::pointerDown(at);
  Ui::pointerMove(at);
  Ui::pointerUp(at);
  r.frames(1);
  return "";
}

std::string expectMixer(ScenarioRunner&, const Args& a) {
  // expect mixer PARAMETER VALUE reads the game's mixer; expect mixer MIXER PARAMETER VALUE another.
  if (a.size() != 2 && a.size() != 3) return "usage: expect mixer [MIXER] PARAMETER VALUE";
  const std::string mixerName = a.size() == 3 ? a[0] : "GameAudioMixer";
  // Counting from the end suits both forms: the parameter is a[0] of two words and a[1] of three.
  const std::string& parameter = a[a.size() - 2];
  const std::optional<double> want = number(a.back());
  if (!want) return "expected a number, found " + a.back();
  std::shared_ptr<AudioMixer> mixer = AudioMixer::load(mixerName);
  if (!mixer) return "no audio mixer " + mixerName;
  float value = 0;
  if (!mixer->getFloat(parameter, value)) return mixerName + " has no parameter " + parameter;
  // The mixer gives a float and the script a double, so a value like -6.2 is not bit-equal in
  // both; the tolerance absorbs that.
  return std::fabs(value - *want) <= 1e-3 ? "" : shown(value);
}

// The constant exists so that its initialiser runs and registers the commands during static
// initialisation.
const bool registered = [] {
  ScenarioRunner::addCommand("set pref", [](ScenarioRunner&, const Args& a) -> std::string {
    const std::optional<int> v = a.size() == 2 ? wholeNumber(a[1]) : std::nullopt;
    if (!v) return "usage: set pref KEY VALUE (a whole number)";
    Prefs::setInt(a[0], *v);
    return "";
  });
  ScenarioRunner::addCommand("delete pref", [](ScenarioRunner&, const Args& a) -> std::string {
    if (a.size() != 1) return "usage: delete pref KEY";
    Prefs::remove(a[0]);
    return "";
  });
  ScenarioRunner::addCommand("expect absent", [](ScenarioRunner&, const Args& a) -> std::string {
    if (a.size() != 1) return "usage: expect absent PATH";
    // Looks the path up directly, because finding nothing is the success here. An object that is
    // found but inactive still fails the line.
    GameObject* o = SceneManager::findPath(a[0]);
    return o ? "present (" + std::string(o->activeInHierarchy() ? "active" : "inactive") + ")" : "";
  });
  ScenarioRunner::addCommand("activate", activation(true));
  ScenarioRunner::addCommand("deactivate", activation(false));
  ScenarioRunner::addCommand("set time-scale", [](ScenarioRunner&, const Args& a) -> std::string {
    const std::optional<double> v = a.size() == 1 ? number(a[0]) : std::nullopt;
    // Zero is allowed; negative values are refused before the time scale is touched.
    if (!v || *v < 0) return "usage: set time-scale VALUE (0 or more)";
    Time::setTimeScale(float(*v));
    return "";
  });
  ScenarioRunner::addCommand("expect static", [](ScenarioRunner&, const Args& a) -> std::string {
    if (a.size() != 2) return "usage: expect static Class.field VALUE";
    const std::optional<std::string> text = StaticFields::read(a[0]);
    if (!text) return "no static field " + a[0];
    // The last argument turns exceptions off: text that is not JSON yields a discarded value
    // instead of a throw.
    const nlohmann::json found = nlohmann::json::parse(*text, nullptr, false);
    nlohmann::json want = nlohmann::json::parse(a[1], nullptr, false);
    // So 3 and true are taken as a number and a boolean, and abc as a string. To expect the string
    // 3, its JSON quotes must be part of the word.
    if (want.is_discarded()) want = a[1];   // a bare word is a string
    // Numbers match within a tolerance, so 0.1 holds for a field stored as a float. Everything
    // else needs exact JSON equality: the string "1" does not match the number 1.
    if (found.is_number() && want.is_number())
      return std::fabs(found.get<double>() - want.get<double>()) <= 1e-4 ? "" : *text;
    return found == want ? "" : *text;
  });
  ScenarioRunner::addCommand("expect opened", [](ScenarioRunner&, const Args& a) -> std::string {
    if (a.size() != 1) return "usage: expect opened ADDRESS";
    const std::vector<std::string> opened = App::recordedAddresses();
    std::string list;
    // One exact match anywhere in the record is enough, whatever else was opened. The list is
    // gathered only for the failure message.
    for (const std::string& o : opened) {
      if (o == a[0]) return "";
      list += (list.empty() ? "" : ", ") + o;
    }
    return opened.empty() ? "nothing was opened" : "opened only " + list;
  });
  // Holds when the game asked to quit, and lets the scenario go on past the request.
  ScenarioRunner::addCommand("expect quit", [](ScenarioRunner&, const Args& a) -> std::string {
    if (!a.empty()) return "usage: expect quit";
    if (!App::quitRequested()) return "the game did not ask to quit";
    // Once cleared, a second expect quit needs a new request from the game.
    App::clearQuitRequest();
    return "";
  });
  ScenarioRunner::addCommand("expect mixer", expectMixer);
  ScenarioRunner::addCommand("drag", drag);
  return true;
}();

}  // namespace
}  // namespace hc
