// A mission agent's talking gesture: the figure sways and nods while it stands waiting for the
// hero, so that it reads as someone speaking from across the street.
#pragma once

#include "platform/engine.h"

class TalkingGesture : public hc::Script {
  HC_COMPONENT(TalkingGesture, hc::Script)
public:
  hc::ObjectRef body;        // the figure that moves; empty: this object
  float swayDegrees = 9;     // turn to either side
  float nodMetres = 0.025f;  // up and down
  float tempo = 1.6f;        // gestures per second

  void onFirstFrame() override;
  void onFrame() override;

  static void reflect(hc::Reflector<TalkingGesture>& r) {
    r.HC_FIELD(body).HC_FIELD(swayDegrees).HC_FIELD(nodMetres).HC_FIELD(tempo);
  }

private:
  hc::Transform& moved() const;
  hc::Quaternion restRotation_;
  hc::Vector3 restPosition_;
  float time_ = 0;
};
