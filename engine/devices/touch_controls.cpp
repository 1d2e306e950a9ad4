/*
 * Turns pointer events on scene controls into axis and button values for Input. Each component
 * writes to its own TouchFeed, which joins InputSystem on activation and leaves it on
 * deactivation. Handlers change the feed at once and the next poll copies it out; stick axes and
 * held buttons stay until changed, while presses and drag motion are dropped after one read.
 * Pointer positions are in pixels, and canvasScale relates them to canvas units.
 */
#include "engine/devices/touch_controls.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "engine/input/input_system.h"

namespace hc {

HC_REGISTER_COMPONENT(TouchJoystick);
HC_REGISTER_COMPONENT(TouchDragArea);
HC_REGISTER_COMPONENT(TouchButton);

namespace {

void setAxis(TouchFeed& feed, const std::string& name, float v) {
  int i = axisIndex(name);
  if (i >= 0) feed.axes[size_t(i)] = v;
}

float canvasScale(const Component& c) {
  for (const Transform* t = &c.transform(); t; t = t->parent())
    if (const Canvas* canvas = t->gameObject().getComponent<Canvas>()) return canvas->pixelsPerUnit();
  return 1;
}

// Warns about unknown axis names at activation, since later writes to them are skipped silently.
void start(TouchFeed& feed, const Component& c, std::initializer_list<const std::string*> axes) {
  for (const std::string* a : axes)
    if (axisIndex(*a) < 0) logWarning(c.gameObject().path(), ": unknown virtual axis \"", *a, "\"");
  if (!feed.registered) {
    InputSystem::addSource(&feed);
    feed.registered = true;
  }
}

// The feed is a member of its component, so InputSystem has to drop its address here. Cleared
// values let the next activation start from rest.
void stop(TouchFeed& feed) {
  feed.axes = {};
  feed.held.reset();
  if (feed.registered) {
    InputSystem::removeSource(&feed);
    feed.registered = false;
  }
}

}  // namespace

void TouchFeed::poll(InputFrame& frame) {
  frame.axes = axes;
  frame.axesRaw = axes;
  frame.buttonsHeld = held;
  frame.buttonsPressed = pressed;
  pressed.reset();
  if (axesLastOneFrame) axes = {};
}

// ---------------------------------------------------------------- joystick

void TouchJoystick::onActivated() { start(feed_, *this, {&horizontalAxis, &verticalAxis}); }
void TouchJoystick::onDeactivated() {
  // Frees the stick; otherwise a finger whose release never came would keep new ones out after
  // reactivation.
  pointer_ = -1;
  setValue({});
  stop(feed_);
}

void TouchJoystick::onPointerDown(int pointer, Vector2 p) {
  if (pointer_ >= 0) return;   // one finger steers
  pointer_ = pointer;
  follow(p);
}
void TouchJoystick::onPointerMove(int pointer, Vector2 p) {
  if (pointer == pointer_) follow(p);
}
void TouchJoystick::onPointerUp(int pointer, Vector2) {
  if (pointer != pointer_) return;
  pointer_ = -1;
  setValue({});
}

// With radius 50 and a scale of 2, r is 100 pixels; a pointer 150 pixels to the right gives 1.5,
// cut to length 1 with its direction kept. Without a rectangle or a usable radius the last value
// stands.
void TouchJoystick::follow(Vector2 p) {
  std::optional<ScreenRect> rect = Ui::rectOf(gameObject());
  if (!rect) return;
  const float scale = canvasScale(*this);
  float r = radius > 0 ? radius * scale : std::min(rect->width, rect->height) * 0.5f;
  if (r <= 0) return;
  Vector2 v = (p - rect->center()) * (1 / r);
  float len = v.length();
  if (len > 1) v = v * (1 / len);
  setValue(v);
}

void TouchJoystick::setValue(Vector2 v) {
  value_ = v;
  setAxis(feed_, horizontalAxis, v.x);
  setAxis(feed_, verticalAxis, v.y);
  if (GameObject* k = knob.get())
    if (RectTransform* rt = k->getComponent<RectTransform>()) {
      std::optional<ScreenRect> rect = Ui::rectOf(gameObject());
      float scale = canvasScale(*this);
      // The knob's position is in canvas units, so a radius taken from the rectangle's pixels is
      // divided by the scale.
      float r = radius > 0 ? radius : (rect ? std::min(rect->width, rect->height) * 0.5f / scale : 0);
      rt->setAnchoredPosition(v * r);
    }
}

// ---------------------------------------------------------------- drag area

void TouchDragArea::onActivated() {
  feed_.axesLastOneFrame = true;
  start(feed_, *this, {&xAxis, &yAxis});
}
void TouchDragArea::onDeactivated() {
  pointer_ = -1;
  stop(feed_);
}

void TouchDragArea::onPointerDown(int pointer, Vector2 p) {
  if (pointer_ >= 0) return;
  pointer_ = pointer;
  last_ = p;
}

void TouchDragArea::onPointerMove(int pointer, Vector2 p) {
  if (pointer != pointer_) return;
  // Motion adds up until Input reads it; each frame starts again from zero.
  const Vector2 d = (p - last_) * (sensitivity / canvasScale(*this));
  // Each event adds just its own part: 20 pixels at scale 2 and sensitivity 0.1 add 1 to the axis.
  last_ = p;
  if (int i = axisIndex(xAxis); i >= 0) feed_.axes[size_t(i)] += d.x;
  if (int i = axisIndex(yAxis); i >= 0) feed_.axes[size_t(i)] += d.y;
}

void TouchDragArea::onPointerUp(int pointer, Vector2 p) {
  if (pointer != pointer_) return;
  // Has to run before pointer_ is cleared, or the last stretch of motion would be ignored.
  onPointerMove(pointer, p);
  pointer_ = -1;
}

// ---------------------------------------------------------------- button

void TouchButton::onActivated() {
  for (const std::string* name : {&button, &secondButton})
    if (!name->empty() && buttonIndex(*name) < 0) logWarning(gameObject().path(), ": unknown virtual button \"", *name, "\"");
  start(feed_, *this, axis.empty() ? std::initializer_list<const std::string*>{} : std::initializer_list<const std::string*>{&axis});
}
void TouchButton::onDeactivated() {
  pointers_ = 0;
  on_ = false;
  stop(feed_);
}

// Turning off clears the held bits but not the stored press, so a tap shorter than a frame still
// reaches poll.
void TouchButton::apply() {
  for (const std::string* name : {&button, &secondButton}) {
    const int i = name->empty() ? -1 : buttonIndex(*name);
    if (i < 0) continue;
    feed_.held.set(size_t(i), on_);
    if (on_) feed_.pressed.set(size_t(i));
  }
  if (!axis.empty()) setAxis(feed_, axis, on_ ? 1.0f : 0.0f);
}

void TouchButton::onPointerDown(int, Vector2) {
  // Fingers are counted so that a second one neither flips a toggle nor loses the hold when the
  // first lifts.
  if (++pointers_ != 1) return;
  on_ = toggle ? !on_ : true;
  apply();
}

void TouchButton::onPointerUp(int, Vector2) {
  // A release may follow a deactivation that reset the count; ignoring it keeps the count from
  // going below zero.
  if (pointers_ == 0) return;
  if (--pointers_ == 0 && !toggle) {
    on_ = false;
    apply();
  }
}

}  // namespace hc
