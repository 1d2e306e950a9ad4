// Removes its object a number of seconds (scaled game time) after it first runs: for shots and
// effects that would otherwise fly or linger for ever.
#pragma once

#include "platform/engine.h"

class Lifetime : public hc::Script {
  HC_COMPONENT(Lifetime, hc::Script)
public:
  float seconds = 5;

  void onFirstFrame() override { hc::destroy(&gameObject(), seconds); }

  static void reflect(hc::Reflector<Lifetime>& r) { r.HC_FIELD(seconds); }
};
