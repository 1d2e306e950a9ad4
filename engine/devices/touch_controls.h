// On-screen controls for touch screens, placed under a Canvas by scene data. They follow
// hc::Ui pointer events (so they work headless through Ui::pointerDown / Move / Up) and feed
// hc::Input like any device:
//   TouchJoystick   a stick: the pointer's offset from the centre, over the radius, on two axes
//   TouchDragArea   a surface: pointer motion on two axes ("Mouse X" / "Mouse Y") for one frame
//   TouchButton     holds a virtual button (and an axis) down while a pointer presses it, or
//                   from one press to the next
#pragma once

#include <string>

#include "platform/input.h"
#include "platform/ui.h"
#include "engine/input/input_system.h"

namespace hc {

// Reports one control's values to Input while the control is active.
class TouchFeed final : public InputSource {
public:
  std::array<float, kAxisCount> axes{};
  std::bitset<kButtonCount> held, pressed;
  bool registered = false;
  bool axesLastOneFrame = false;   // motion deltas: zero again once read
  void poll(InputFrame& frame) override;
};

class TouchJoystick final : public PointerHandler {
  HC_COMPONENT(TouchJoystick, PointerHandler)
public:
  std::string horizontalAxis = "Horizontal";
  std::string verticalAxis = "Vertical";
  float radius = 0;            // canvas units; 0: half the rectangle's smaller side
  ObjectRef knob;              // moved (its anchored position) with the pointer, when set

  Vector2 value() const { return value_; }
  void onPointerDown(int pointer, Vector2 p) override;
  void onPointerMove(int pointer, Vector2 p) override;
  void onPointerUp(int pointer, Vector2 p) override;
  void onActivated() override;
  void onDeactivated() override;
  static void reflect(Reflector<TouchJoystick>& r) {
    r.HC_FIELD(horizontalAxis).HC_FIELD(verticalAxis).HC_FIELD(radius).HC_FIELD(knob);
  }

private:
  void follow(Vector2 p);
  void setValue(Vector2 v);
  TouchFeed feed_;
  int pointer_ = -1;
  Vector2 value_;
};

class TouchDragArea final : public PointerHandler {
  HC_COMPONENT(TouchDragArea, PointerHandler)
public:
  std::string xAxis = "Mouse X";
  std::string yAxis = "Mouse Y";
  float sensitivity = 0.1f;    // axis units per canvas unit of motion

  void onPointerDown(int pointer, Vector2 p) override;
  void onPointerMove(int pointer, Vector2 p) override;
  void onPointerUp(int pointer, Vector2 p) override;
  void onActivated() override;
  void onDeactivated() override;
  static void reflect(Reflector<TouchDragArea>& r) { r.HC_FIELD(xAxis).HC_FIELD(yAxis).HC_FIELD(sensitivity); }

private:
  TouchFeed feed_;
  int pointer_ = -1;
  Vector2 last_;
};

class TouchButton final : public PointerHandler {
  HC_COMPONENT(TouchButton, PointerHandler)
public:
  std::string button = "Jump";   // a virtual button name; empty: none
  std::string secondButton;      // held along with it (a run button holds "Run" and "Sprint")
  std::string axis;              // held at 1 along with it ("Aim" is an axis)
  bool toggle = false;           // a press turns it on, the next one off (aim on a phone)

  bool isHeld() const { return on_; }
  void onPointerDown(int pointer, Vector2 p) override;
  void onPointerUp(int pointer, Vector2 p) override;
  void onActivated() override;
  void onDeactivated() override;
  static void reflect(Reflector<TouchButton>& r) {
    r.HC_FIELD(button).HC_FIELD(secondButton).HC_FIELD(axis).HC_FIELD(toggle);
  }

private:
  void apply();
  TouchFeed feed_;
  int pointers_ = 0;
  bool on_ = false;
};

}  // namespace hc
