// A loop of waypoints round a block's sidewalk (its children, in order), and the loops across
// the streets round it, to which walkers may cross at the corners.
#pragma once

#include <vector>

#include "platform/engine.h"

class SidewalkLoop : public hc::Script {
  HC_COMPONENT(SidewalkLoop, hc::Script)
public:
  std::vector<hc::ObjectRef> across;   // the neighbouring blocks' loops
  int cornerEvery = 4;                  // waypoints per side: index 0, 4, 8, ... are the corners

  static void reflect(hc::Reflector<SidewalkLoop>& r) { r.HC_FIELD(across).HC_FIELD(cornerEvery); }
};
