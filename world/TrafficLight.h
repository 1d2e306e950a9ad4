// A traffic light at a junction. Every light of the city runs on one clock of scaled game
// time, so the lights of a junction agree, and cars read the same clock through signalFor().
#pragma once

#include "platform/engine.h"

class TrafficLight : public hc::Script {
  HC_COMPONENT(TrafficLight, hc::Script)
public:
  enum class Signal { Green, Amber, Red };

  int axis = 0;               // the traffic it shows to: 0 moving along X, 1 along Z
  hc::ObjectRef redLamp;      // lamps whose renderers are shown while lit
  hc::ObjectRef amberLamp;
  hc::ObjectRef greenLamp;

  // One cycle of 24 s: X has green 10 s and amber 2 s while Z has red, then the other way round.
  static Signal signalFor(int axis, double time);
  static constexpr double kCycle = 24;

  void onFirstFrame() override;
  void onFrame() override;

  static void reflect(hc::Reflector<TrafficLight>& r) {
    r.HC_FIELD(axis).HC_FIELD(redLamp).HC_FIELD(amberLamp).HC_FIELD(greenLamp);
  }

private:
  void show(Signal s);
  int shown_ = -1;
};
