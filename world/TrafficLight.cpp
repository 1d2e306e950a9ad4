/*
 * Works out the signal from the time alone, so lights need no messages between them; each one
 * touches its lamps only when its signal changes.
 */
#include "world/TrafficLight.h"

#include <cmath>

#include "platform/render.h"

HC_REGISTER_COMPONENT(TrafficLight);

TrafficLight::Signal TrafficLight::signalFor(int axis, double time) {
  double t = std::fmod(time, kCycle);
  // fmod keeps the sign of the time, so a negative result is moved up into the cycle.
  if (t < 0) t += kCycle;
  // At 13 s, axis 0 is red, while axis 1 reads (13 + 12) mod 24 = 1 and is green.
  if (axis != 0) t = std::fmod(t + kCycle / 2, kCycle);   // the crossing street runs half a cycle later
  if (t < 10) return Signal::Green;
  if (t < 12) return Signal::Amber;
  return Signal::Red;
}

void TrafficLight::onFirstFrame() { show(signalFor(axis, hc::Time::time())); }

void TrafficLight::onFrame() {
  const Signal s = signalFor(axis, hc::Time::time());
  if (int(s) != shown_) show(s);
}

void TrafficLight::show(Signal s) {
  shown_ = int(s);
  auto lamp = [](const hc::ObjectRef& o, bool lit) {
    if (hc::GameObject* g = o.get())
      if (auto* r = g->getComponent<hc::Renderer>()) r->setEnabled(lit);
  };
  lamp(redLamp, s == Signal::Red);
  lamp(amberLamp, s == Signal::Amber);
  lamp(greenLamp, s == Signal::Green);
}
