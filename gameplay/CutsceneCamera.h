// A cutscene's camera move: from the first to the last of its points over `duration` seconds
// of game time, eased in and out, always looking at `lookAt`. It starts over each time its
// object is shown; the object's Camera (with a depth above the play cameras) draws meanwhile.
#pragma once

#include <vector>

#include "platform/engine.h"

class CutsceneCamera : public hc::Script {
  HC_COMPONENT(CutsceneCamera, hc::Script)
public:
  std::vector<hc::Vector3> points;   // world positions along the move, at least one
  hc::ObjectRef lookAt;              // what the camera keeps in view; empty: along the move
  hc::Vector3 lookOffset{0, 1.2f, 0};
  float duration = 3;                // seconds; the level's cutscene length

  void onActivated() override;
  void onLateFrame() override;

  // Where the move is at `t` (0..1 of the way, before easing): along the polyline by length.
  hc::Vector3 positionAt(float t) const;

  static void reflect(hc::Reflector<CutsceneCamera>& r) {
    r.HC_FIELD(points).HC_FIELD(lookAt).HC_FIELD(lookOffset).HC_FIELD(duration);
  }

private:
  void place();
  float elapsed_ = 0;
};

// Smooth start and stop: 0 at 0, 1 at 1, flat at both ends.
float EaseInOut(float t);
