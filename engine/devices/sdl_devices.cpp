/*
 * Collects device input between frames and merges it into one InputFrame. handle stores what
 * arrives as events: held keys, presses since the last poll, and summed mouse and wheel motion.
 * poll maps the keys through the bindings, eases their axes over time, reads the gamepad's sticks,
 * triggers and buttons directly, and empties the per-frame stores so that nothing counts twice.
 * One gamepad is open at a time, and pad_ is null when there is none.
 */
#include "engine/devices/sdl_devices.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "engine/input/input_system.h"

namespace hc {

// Scancodes name key positions, not printed letters, so W/A/S/D keep their place on other layouts.
// The range lines need Key to list A to Z, Alpha1 to Alpha9 and F1 to F12 in order without gaps:
// SDL_SCANCODE_C is two past A and gives Key::A + 2. SDL places 0 after 9, hence its own case.
std::optional<Key> keyFromScancode(SDL_Scancode c) {
  if (c >= SDL_SCANCODE_A && c <= SDL_SCANCODE_Z) return Key(int(Key::A) + (c - SDL_SCANCODE_A));
  if (c >= SDL_SCANCODE_1 && c <= SDL_SCANCODE_9) return Key(int(Key::Alpha1) + (c - SDL_SCANCODE_1));
  if (c >= SDL_SCANCODE_F1 && c <= SDL_SCANCODE_F12) return Key(int(Key::F1) + (c - SDL_SCANCODE_F1));
  switch (c) {
    case SDL_SCANCODE_0: return Key::Alpha0;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_RETURN: return Key::Return;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_AC_BACK: return Key::Escape;   // a phone's back key: the same "go back" as Escape
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT: return Key::RightShift;
    case SDL_SCANCODE_LCTRL: return Key::LeftControl;
    case SDL_SCANCODE_RCTRL: return Key::RightControl;
    case SDL_SCANCODE_LALT: return Key::LeftAlt;
    case SDL_SCANCODE_RALT: return Key::RightAlt;
    case SDL_SCANCODE_UP: return Key::Up;
    case SDL_SCANCODE_DOWN: return Key::Down;
    case SDL_SCANCODE_LEFT: return Key::Left;
    case SDL_SCANCODE_RIGHT: return Key::Right;
    default: return std::nullopt;
  }
}

namespace {

constexpr float kMouseScale = 0.1f;   // axis units per pixel of mouse motion
constexpr float kDeadZone = 0.15f;
constexpr float kSmoothingPerSecond = 3;   // keys ease their axes in and out

std::optional<Key> mouseKey(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return Key::Mouse0;
    case SDL_BUTTON_RIGHT: return Key::Mouse1;
    case SDL_BUTTON_MIDDLE: return Key::Mouse2;
    default: return std::nullopt;
  }
}

// Removes the dead zone and stretches the rest, so the value grows from 0 at the zone's edge
// instead of jumping to 0.15: a reading of 0.575 gives (0.575 - 0.15) / 0.85 = 0.5. The clamp
// catches the raw minimum -32768, which divides to just below -1.
float stick(SDL_GameController* pad, SDL_GameControllerAxis axis) {
  float v = float(SDL_GameControllerGetAxis(pad, axis)) / 32767.0f;
  if (std::fabs(v) < kDeadZone) return 0;
  return std::clamp((v - std::copysign(kDeadZone, v)) / (1 - kDeadZone), -1.0f, 1.0f);
}

}  // namespace

SdlDevices::SdlDevices(Bindings bindings) : bindings_(std::move(bindings)) {
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_IsGameController(i)) {
      openGamepad(i);
      break;
    }
  InputSystem::addSource(this);
}

SdlDevices::~SdlDevices() {
  if (pad_) SDL_GameControllerClose(pad_);
}

// `index` is a device index, which is also what the added event carries. A pad already open is
// kept, so a second one plugged in is ignored.
void SdlDevices::openGamepad(int index) {
  if (pad_) return;
  pad_ = SDL_GameControllerOpen(index);
  if (pad_) logInfo("gamepad: ", SDL_GameControllerName(pad_));
}

bool SdlDevices::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (e.key.repeat) return true;
      if (auto k = keyFromScancode(e.key.keysym.scancode)) {
        held_.set(size_t(*k), e.type == SDL_KEYDOWN);
        // Kept until poll, so a key that goes down and up between two polls is still seen.
        if (e.type == SDL_KEYDOWN) pressed_.set(size_t(*k));
      }
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID) return false;   // fingers are pointers of their own
      if (auto k = mouseKey(e.button.button)) {
        held_.set(size_t(*k), e.type == SDL_MOUSEBUTTONDOWN);
        if (e.type == SDL_MOUSEBUTTONDOWN) pressed_.set(size_t(*k));
      }
      return false;   // the window also sends it to the interface
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
      mouseDx_ += float(e.motion.xrel);
      mouseDy_ -= float(e.motion.yrel);   // up is positive
      return false;
    case SDL_MOUSEWHEEL: wheel_ += e.wheel.preciseY; return true;
    case SDL_CONTROLLERDEVICEADDED: openGamepad(e.cdevice.which); return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      // The removed event carries an instance id, unlike the added one. It must match the open
      // pad, or unplugging another would close this one.
      if (pad_ && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)) == e.cdevice.which) {
        SDL_GameControllerClose(pad_);
        pad_ = nullptr;
      }
      return true;
    case SDL_CONTROLLERBUTTONDOWN: {
      // The press alone is stored here; poll asks the pad itself what is held.
      auto set = [&](std::string_view name) { padPressed_.set(size_t(buttonIndex(name))); };
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: set("Jump"); break;
        case SDL_CONTROLLER_BUTTON_Y: set("Fly"); break;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: set("Aim Shoulder"); break;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: set("Sprint"); break;
        case SDL_CONTROLLER_BUTTON_X: set("Reload"); break;
        case SDL_CONTROLLER_BUTTON_B: set("Cover"); break;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: set("Crouch"); break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: set("Next Weapon"); break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: set("Rope"); break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: set("Web"); break;
        default: break;
      }
      return true;
    }
    default: return false;
  }
}

void SdlDevices::poll(InputFrame& frame) {
  const uint64_t now = SDL_GetTicks64();
  // The first poll has no earlier time and gets 0. After a stall the time is capped at 0.25 s, so
  // a key axis moves by at most 0.75.
  const float dt = lastPoll_ ? std::min(0.25f, float(now - lastPoll_) / 1000.0f) : 0.0f;
  lastPoll_ = now;
  frame.keysHeld = held_;
  frame.keysPressed = pressed_;
  pressed_.reset();
  std::array<float, kAxisCount> raw{};
  // Keys pressed since the last poll count as held even if already released, so a short tap still
  // drives its axis or button for one frame.
  bindings_.apply(held_ | frame.keysPressed, raw, frame.buttonsHeld);
  for (size_t i = 0; i < kAxisCount; ++i) {
    float step = kSmoothingPerSecond * dt;
    float& s = smoothed_[i];
    // Moves toward the target without overshooting: at 0.02 s the step is 0.06, and a full press
    // takes a third of a second. Reversing from 0.8 toward -1 first yields 0.74, whose sign
    // disagrees with the target, so it becomes 0 and builds up from there.
    s = raw[i] > s ? std::min(raw[i], s + step) : std::max(raw[i], s - step);
    if (raw[i] != 0 && s * raw[i] < 0) s = 0;   // reversing snaps through zero
    frame.axes[i] = s;
    frame.axesRaw[i] = raw[i];
  }
  auto setAxis = [&](std::string_view name, float v) {
    size_t i = size_t(axisIndex(name));
    // The larger magnitude wins, so a resting stick cannot cancel a held key, while a stick at 0.6
    // beats a key eased to 0.3. smoothed_ is left alone, so the key's easing carries on
    // undisturbed.
    if (std::fabs(v) > std::fabs(frame.axes[i])) frame.axes[i] = frame.axesRaw[i] = v;
  };
  setAxis("Mouse X", mouseDx_ * kMouseScale);
  setAxis("Mouse Y", mouseDy_ * kMouseScale);
  setAxis("Mouse ScrollWheel", wheel_ * 0.1f);
  mouseDx_ = mouseDy_ = wheel_ = 0;
  if (pad_) {
    setAxis("Horizontal", stick(pad_, SDL_CONTROLLER_AXIS_LEFTX));
    // SDL's stick Y grows downwards, so it is negated to make up positive.
    setAxis("Vertical", -stick(pad_, SDL_CONTROLLER_AXIS_LEFTY));
    setAxis("Analog X", stick(pad_, SDL_CONTROLLER_AXIS_RIGHTX));
    setAxis("Analog Y", -stick(pad_, SDL_CONTROLLER_AXIS_RIGHTY));
    setAxis("Aim", float(SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_TRIGGERLEFT)) / 32767.0f);
    auto hold = [&](std::string_view name, bool on) {
      if (on) frame.buttonsHeld.set(size_t(buttonIndex(name)));
    };
    hold("Jump", SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_A));
    hold("Fly", SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_Y));
    hold("Aim Shoulder", SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER));
    // Left stick click runs; the right trigger fires, as in every third-person shooter.
    const bool run = SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_LEFTSTICK);
    hold("Run", run);
    hold("Sprint", run);
    // SDL reports a trigger as an axis from 0 to 32767, so it fires from just under half way.
    hold("Fire", SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16000);
    hold("Reload", SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_X));
    hold("Cover", SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_B));
    hold("Crouch", SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_RIGHTSTICK));
    hold("Next Weapon", SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    hold("Ascend", SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_A));
    hold("Descend", SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_B));
    hold("Rope", SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_LEFTSHOULDER));
    hold("Web", SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_UP));
  }
  frame.buttonsPressed |= padPressed_;
  padPressed_.reset();
}

}  // namespace hc
