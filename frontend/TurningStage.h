// Turns a selection stage (and the model standing on it) about the vertical axis.
#pragma once

#include "platform/engine.h"

class TurningStage : public hc::Script {
  HC_COMPONENT(TurningStage, hc::Script)
public:
  float degreesPerSecond = 30;   // positive turns the forward from +Z towards +X

  void onFrame() override;

  static void reflect(hc::Reflector<TurningStage>& r) { r.HC_FIELD(degreesPerSecond); }
};
