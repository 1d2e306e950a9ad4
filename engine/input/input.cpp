#include "platform/input.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/log.h"
#include "engine/input/input_system.h"
#include "platform/engine.h"

namespace hc {
namespace {

struct InputState {
  std::vector<InputSource*> sources;
  InputFrame scratch;   // reused for every poll, so a frame allocates nothing

  std::bitset<kKeyCount> keys, keysDown, keysUp;
  std::array<float, kAxisCount> axes{}, axesRaw{};
  std::bitset<kButtonCount> buttons, buttonsDown, buttonsUp;

  InputTap* tap = nullptr;
  InputFrame tapped;   // the merged frame handed to the tap, reused

  bool cursorLocked = false;
  bool cursorVisible = true;

  // Names already reported as unknown; searched by string_view, grown only on a new name.
  std::vector<std::string> reportedAxes, reportedButtons;
};

// Never destroyed: sources with static storage may unregister during exit.
InputState& state() {
  static InputState* s = new InputState;
  return *s;
}

void reportUnknown(std::vector<std::string>& reported, const char* kind, std::string_view name) {
  if (std::find(reported.begin(), reported.end(), name) != reported.end()) return;
  reported.emplace_back(name);
  logWarning("input: unknown virtual ", kind, " \"", name, "\"");
}

int axisOrReport(std::string_view name) {
  const int i = axisIndex(name);
  if (i < 0) reportUnknown(state().reportedAxes, "axis", name);
  return i;
}

int buttonOrReport(std::string_view name) {
  const int i = buttonIndex(name);
  if (i < 0) reportUnknown(state().reportedButtons, "button", name);
  return i;
}

bool keyIndex(Key key, std::size_t& i) {
  i = static_cast<std::size_t>(key);
  return key != Key::None && i < kKeyCount;
}

// A press seen since the last frame counts as held for this frame even if already released,
// so a tap shorter than a frame still reads as down here and up in the next frame.
template <std::size_t N>
void fold(std::bitset<N>& current, std::bitset<N>& down, std::bitset<N>& up,
          const std::bitset<N>& held, const std::bitset<N>& pressed) {
  const std::bitset<N> previous = current;
  // A press since the last poll counts for this frame even if it was let go already; when the
  // key was down last frame too it was let go and pressed again in between (two quick taps),
  // and that second press is a new down, not lost.
  current = held | pressed;
  down = pressed | (held & ~previous);
  up = previous & ~current;
}

void takeLarger(float& into, float value) {
  if (std::isfinite(value) && std::fabs(value) > std::fabs(into)) into = value;
}

}  // namespace

InputSource::~InputSource() { InputSystem::removeSource(this); }

// ---- TestInputSource --------------------------------------------------------

void TestInputSource::holdKey(Key key) {
  std::size_t i;
  if (!keyIndex(key, i) || state_.keysHeld.test(i)) return;
  state_.keysHeld.set(i);
  state_.keysPressed.set(i);
}

void TestInputSource::releaseKey(Key key) {
  std::size_t i;
  if (keyIndex(key, i)) state_.keysHeld.reset(i);
}

void TestInputSource::tapKey(Key key) {
  holdKey(key);
  releaseKey(key);
}

void TestInputSource::setAxis(std::string_view name, float value) {
  const int i = axisOrReport(name);
  if (i < 0) return;
  state_.axes[i] = value;
  state_.axesRaw[i] = value;
}

void TestInputSource::setButton(std::string_view name, bool held) {
  const int i = buttonOrReport(name);
  if (i < 0) return;
  if (held && !state_.buttonsHeld.test(i)) state_.buttonsPressed.set(i);
  state_.buttonsHeld.set(i, held);
}

void TestInputSource::releaseAll() { state_.clear(); }

void TestInputSource::poll(InputFrame& frame) {
  frame = state_;
  state_.keysPressed.reset();
  state_.buttonsPressed.reset();
}

// ---- Input ------------------------------------------------------------------

bool Input::getKey(Key key) {
  std::size_t i;
  return keyIndex(key, i) && state().keys.test(i);
}
bool Input::getKeyDown(Key key) {
  std::size_t i;
  return keyIndex(key, i) && state().keysDown.test(i);
}
bool Input::getKeyUp(Key key) {
  std::size_t i;
  return keyIndex(key, i) && state().keysUp.test(i);
}

float Input::getAxis(std::string_view name) {
  const int i = axisOrReport(name);
  return i < 0 ? 0.0f : state().axes[i];
}
float Input::getAxisRaw(std::string_view name) {
  const int i = axisOrReport(name);
  return i < 0 ? 0.0f : state().axesRaw[i];
}

bool Input::getButton(std::string_view name) {
  const int i = buttonOrReport(name);
  return i >= 0 && state().buttons.test(i);
}
bool Input::getButtonDown(std::string_view name) {
  const int i = buttonOrReport(name);
  return i >= 0 && state().buttonsDown.test(i);
}
bool Input::getButtonUp(std::string_view name) {
  const int i = buttonOrReport(name);
  return i >= 0 && state().buttonsUp.test(i);
}

void Input::setCursorLocked(bool locked) { state().cursorLocked = locked; }
bool Input::cursorLocked() { return state().cursorLocked; }
void Input::setCursorVisible(bool visible) { state().cursorVisible = visible; }
bool Input::cursorVisible() { return state().cursorVisible; }

void InputSystem::setTap(InputTap* tap) { state().tap = tap; }
InputTap* InputSystem::tap() { return state().tap; }

void InputSystem::beginFrame(double realDeltaSeconds) {
  InputState& s = state();
  std::bitset<kKeyCount> keysHeld, keysPressed;
  std::bitset<kButtonCount> buttonsHeld, buttonsPressed;
  std::array<float, kAxisCount> axes{}, axesRaw{};

  // Sources must not add or remove sources from inside poll.
  for (InputSource* source : s.sources) {
    s.scratch.clear();
    source->poll(s.scratch);
    keysHeld |= s.scratch.keysHeld;
    keysPressed |= s.scratch.keysPressed;
    buttonsHeld |= s.scratch.buttonsHeld;
    buttonsPressed |= s.scratch.buttonsPressed;
    for (std::size_t i = 0; i < kAxisCount; ++i) {
      takeLarger(axes[i], s.scratch.axes[i]);
      takeLarger(axesRaw[i], s.scratch.axesRaw[i]);
    }
  }
  keysHeld.reset(static_cast<std::size_t>(Key::None));
  keysPressed.reset(static_cast<std::size_t>(Key::None));
  if (s.tap) {
    InputFrame& t = s.tapped;
    t.keysHeld = keysHeld;
    t.keysPressed = keysPressed;
    t.buttonsHeld = buttonsHeld;
    t.buttonsPressed = buttonsPressed;
    t.axes = axes;
    t.axesRaw = axesRaw;
    s.tap->onFrame(realDeltaSeconds, t);
    keysHeld = t.keysHeld;
    keysPressed = t.keysPressed;
    buttonsHeld = t.buttonsHeld;
    buttonsPressed = t.buttonsPressed;
    axes = t.axes;
    axesRaw = t.axesRaw;
  }

  fold(s.keys, s.keysDown, s.keysUp, keysHeld, keysPressed);
  fold(s.buttons, s.buttonsDown, s.buttonsUp, buttonsHeld, buttonsPressed);
  s.axes = axes;
  s.axesRaw = axesRaw;
}

void InputSystem::addSource(InputSource* source) {
  auto& sources = state().sources;
  if (source && std::find(sources.begin(), sources.end(), source) == sources.end())
    sources.push_back(source);
}

void InputSystem::removeSource(InputSource* source) {
  auto& sources = state().sources;
  sources.erase(std::remove(sources.begin(), sources.end(), source), sources.end());
}

void InputSystem::reset() {
  InputState& s = state();
  s.keys.reset(); s.keysDown.reset(); s.keysUp.reset();
  s.buttons.reset(); s.buttonsDown.reset(); s.buttonsUp.reset();
  s.axes.fill(0.0f);
  s.axesRaw.fill(0.0f);
}

std::size_t InputSystem::sourceCount() { return state().sources.size(); }

HC_REGISTER_STATIC_RESET(Input, [] { InputSystem::reset(); });

}  // namespace hc
