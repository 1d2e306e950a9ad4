// The engine's side of input: the sources that feed it (devices, touch controls, scripted input
// for tests and the scenario runner) and the once-a-frame fold into what Input reports. Game
// code reads platform/input.h only.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <string_view>

#include "platform/input.h"
#include "platform/math.h"

namespace hc {

// ---- Sources ----------------------------------------------------------------

// What one source reports for the time since its last poll. The engine clears it before
// each poll. `*Pressed` marks a press that happened since the last poll even if the key or
// button is no longer held, so a press and release between two frames is not lost.
struct InputFrame {
  std::bitset<kKeyCount> keysHeld, keysPressed;
  std::array<float, kAxisCount> axes{};      // smoothed value
  std::array<float, kAxisCount> axesRaw{};   // unsmoothed value
  std::bitset<kButtonCount> buttonsHeld, buttonsPressed;

  void clear() { *this = InputFrame{}; }
};

// A device or a script that feeds input. Registered with InputSystem::addSource; the source
// stays owned by its creator and unregisters itself when destroyed.
class InputSource {
public:
  InputSource() = default;
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;
  virtual ~InputSource();
  virtual void poll(InputFrame& frame) = 0;   // called from InputSystem::beginFrame, once per frame
};

// Scripted input for tests and the headless scenario runner. State set here is seen at the
// next InputSystem::beginFrame.
class TestInputSource : public InputSource {
public:
  void holdKey(Key key);
  void releaseKey(Key key);
  void tapKey(Key key);                               // held for exactly the next frame, then up
  void setAxis(std::string_view name, float value);   // value and raw alike; unknown names are logged
  void setButton(std::string_view name, bool held);   // unknown names are logged
  void releaseAll();                                  // keys, buttons and axes back to rest

  void poll(InputFrame& frame) override;

private:
  InputFrame state_;
};

// ---- Taps (recording and replaying a run) --------------------------------------

enum class PointerAction { Down, Up, Move };

// Sees every frame's input after the sources are merged, and may replace it (a replay feeds
// the recorded frame, so live sources cannot change a replayed run); also sees every pointer
// event the widgets get. One tap at a time; it stays owned by its creator.
class InputTap {
public:
  virtual ~InputTap() = default;
  // realDeltaSeconds: what the frame was stepped with (before the engine's cap and time scale).
  virtual void onFrame(double realDeltaSeconds, InputFrame& merged) = 0;
  virtual void onPointer(PointerAction action, int pointer, Vector2 screenPoint) = 0;
};

// ---- The fold ----------------------------------------------------------------

class InputSystem {
public:
  InputSystem() = delete;
  // Once per frame, after time and before scripts: polls the sources, then the tap.
  static void beginFrame(double realDeltaSeconds = 0);
  static void setTap(InputTap* tap);   // nullptr removes it
  static InputTap* tap();
  static void addSource(InputSource* source);      // ignored when null or already added
  static void removeSource(InputSource* source);   // ignored when not added
  // Everything released (no down / up reported for it); sources stay registered, so what they
  // still hold reads as newly down at the next beginFrame. Cursor requests are kept.
  static void reset();
  static std::size_t sourceCount();
};

}  // namespace hc
