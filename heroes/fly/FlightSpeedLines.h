// Wind in fast flight: thin streaks of air rush past the hero along its flight, growing longer and
// brighter with speed, with the sound of the wind swelling alongside. Below `minSpeed` nothing shows.
#pragma once

#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"

class FlightSpeedLines : public hc::Script {
  HC_COMPONENT(FlightSpeedLines, hc::Script)
public:
  hc::Ref<hc::PhysicsBody> body;       // the flying hero's body
  hc::Ref<hc::AudioSource> windSound;  // a looping wind clip; may be empty
  float minSpeed = 12;                 // m/s where the streaks begin
  float fullSpeed = 40;                // m/s where they are at their brightest
  int streaks = 16;
  float radius = 3.5f;                 // metres around the line of flight
  float streakSeconds = 0.05f;         // a streak is as long as this much of the flight
  float windVolume = 0.7f;
  hc::Color color{0.92f, 0.96f, 1, 0.55f};

  float intensity() const { return intensity_; }   // 0..1, this frame

  void onCreated() override;
  void onLateFrame() override;
  void onDeactivated() override;

  static void reflect(hc::Reflector<FlightSpeedLines>& r) {
    r.HC_FIELD(body).HC_FIELD(windSound).HC_FIELD(minSpeed).HC_FIELD(fullSpeed).HC_FIELD(streaks).HC_FIELD(radius)
        .HC_FIELD(streakSeconds).HC_FIELD(windVolume).HC_FIELD(color);
  }

private:
  void place(size_t i, hc::Vector3 from, hc::Vector3 dir, bool ahead);
  void show(bool on);
  std::vector<hc::Ref<hc::LineRenderer>> lines_;   // made once, when created
  std::vector<hc::Vector3> points_;
  bool shown_ = true;
  float intensity_ = 0;
};
