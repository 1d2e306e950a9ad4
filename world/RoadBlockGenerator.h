// A barricade of nine modules that scene events break, repair or randomise.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "world/RoadBlockPart.h"

class RoadBlockGenerator : public hc::Script {
  HC_COMPONENT(RoadBlockGenerator, hc::Script)
public:
  static constexpr int _partsCount = 9;
  std::vector<RoadBlockPart> _blockParts = std::vector<RoadBlockPart>(_partsCount);
  bool _showDebugInspector = false;   // design-time display only

  void Repair();
  void Fracture();
  void RandomModules();
  bool RandomBool(float truePercentage) const;
  void SetStayByPart(bool stay, RoadBLockPartsNames part);

  static void reflect(hc::Reflector<RoadBlockGenerator>& r) {
    r.HC_FIELD(_blockParts).HC_FIELD(_showDebugInspector).HC_OP(Repair).HC_OP(Fracture).HC_OP(RandomModules);
  }
};
