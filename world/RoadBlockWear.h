// Wears a road block down one module at a time: every shot, web or bike that hits its box breaks
// the next intact module, the tornado smashes all of them at once, and once nothing has hit it
// for a while the modules are put back one by one, in the reverse order.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "world/RoadBlockGenerator.h"

class RoadBlockWear : public hc::Script {
  HC_COMPONENT(RoadBlockWear, hc::Script)
public:
  hc::Ref<RoadBlockGenerator> generator;
  // The order in which modules give way; the default takes the top row first.
  std::vector<RoadBLockPartsNames> breakOrder{
      RoadBLockPartsNames::MiddleUp,        RoadBLockPartsNames::LeftUp,         RoadBLockPartsNames::RightUp,
      RoadBLockPartsNames::MiddleDownFront, RoadBLockPartsNames::LeftDownFront,  RoadBLockPartsNames::RightDownFront,
      RoadBLockPartsNames::MiddleDownBack,  RoadBLockPartsNames::LeftDownBack,   RoadBLockPartsNames::RightDownBack};
  float repairDelay = 12;      // seconds without a hit before the repair starts
  float repairInterval = 0.8f; // seconds between two modules put back
  int brokenModules = 0;       // modules shown broken, as of its last break or repair (read-only)

  void onActivated() override;
  void onDeactivated() override;
  void onTriggerEnter(hc::Collider& other) override;
  void onCollisionEnter(const hc::Collision& hit) override;

  void Break_Next_Module();   // nothing once every module is broken
  void Break_All_Modules();
  int brokenCount() const;

  static void reflect(hc::Reflector<RoadBlockWear>& r) {
    r.HC_FIELD(generator).HC_FIELD(breakOrder).HC_FIELD(repairDelay).HC_FIELD(repairInterval).HC_FIELD(brokenModules)
        .HC_OP(Break_Next_Module).HC_OP(Break_All_Modules);
  }

private:
  void hitBy(const hc::GameObject& other);
  RoadBlockPart* module(RoadBLockPartsNames name) const;
  RoadBlockPart* nextToRepair() const;
  void hit();
  hc::Sequence repairWhenQuiet();
  double lastHit_ = 0;
  bool repairing_ = false;
};
