// A path marker; its parent's children, in child order, form a path.
#pragma once

#include "platform/engine.h"

class Waypoint : public hc::Script {
  HC_COMPONENT(Waypoint, hc::Script)
public:
  void onFirstFrame() override;   // hides its own renderer, if it has one

  static void reflect(hc::Reflector<Waypoint>&) {}
};
