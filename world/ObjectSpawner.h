// A marker placed in the scenes; it has no behaviour of its own.
#pragma once

#include "platform/engine.h"

class ObjectSpawner : public hc::Script {
  HC_COMPONENT(ObjectSpawner, hc::Script)
public:
  static void reflect(hc::Reflector<ObjectSpawner>&) {}
};
