// How the bot moves and fights with the form in control, through the virtual axes and buttons
// only (the same ones the touch controls and the keyboard feed). One driver per form, chosen
// by the form's object name; forms that steer alike share a driver.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input_system.h"
#include "platform/engine.h"

namespace hc::bot {

class FormDriver {
public:
  virtual ~FormDriver() = default;
  // Called once per frame while the controls are shown. Returns true once the form stands
  // within `reach` metres (across the ground) of the goal.
  virtual bool moveTo(GameObject& form, const Vector3& goal, float reach, double dt, TestInputSource& input) = 0;
  // Turns the view towards the target and fires once it is on it; false when this form
  // cannot shoot.
  virtual bool shootAt(GameObject& form, const GameObject& target, double dt, TestInputSource& input) = 0;
  // Everything let go (a panel opened, the form changed).
  virtual void release(TestInputSource& input) = 0;
  // How it is moving now, for the bot's trace ("path", "climbing over"...); "" when idle.
  virtual std::string_view state() const { return ""; }
};

// The driver for a form by its object name ("Shooter Hero", "Motorbike Hero", "Fly Player",
// "Tornado Player"); nullptr when none is known.
std::unique_ptr<FormDriver> driverFor(std::string_view formName);

}  // namespace hc::bot
