/*
 * Hands each request on to the modules in _blockParts, which swap their own objects and ignore a
 * state they already have.
 */
#include "world/RoadBlockGenerator.h"

HC_REGISTER_COMPONENT(RoadBlockGenerator);

void RoadBlockGenerator::Repair() {
  for (RoadBlockPart& part : _blockParts) part.SetBrokenStay(false);
}

void RoadBlockGenerator::Fracture() {
  for (RoadBlockPart& part : _blockParts) part.SetBrokenStay(true);
}

void RoadBlockGenerator::RandomModules() {
  for (RoadBlockPart& part : _blockParts) part.SetBrokenStay(RandomBool(50));
}

// A draw from 0 to 100, both included: RandomBool(100) is false only for a draw of exactly 100.
bool RoadBlockGenerator::RandomBool(float truePercentage) const { return hc::Random::range(0.0f, 100.0f) < truePercentage; }

// Changes only the first module with this name. Parts default to LeftUp, so each needs its own
// name to be reached.
void RoadBlockGenerator::SetStayByPart(bool stay, RoadBLockPartsNames part) {
  for (RoadBlockPart& p : _blockParts)
    if (p._partName == part) {
      p.SetBrokenStay(stay);
      return;
    }
  hc::logWarning("RoadBlockGenerator on ", gameObject().path(), ": no module named ", int(part));
}
