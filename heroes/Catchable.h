// Marks a rope target: the shooter hero's rope slides it towards a collider carrying one.
#pragma once

#include "platform/engine.h"

class Catchable : public hc::Script {
  HC_COMPONENT(Catchable, hc::Script)
public:
  enum class Target { Building = 0, Vehicle = 1, People = 2 };

  Target target = Target::Building;   // what the target is; only its presence is tested

  static void reflect(hc::Reflector<Catchable>& r) { r.HC_FIELD(target); }
};

HC_ENUM_NAMES(Catchable::Target, Building, Vehicle, People)
