#include "world/RoadBlockWear.h"

HC_REGISTER_COMPONENT(RoadBlockWear);

void RoadBlockWear::hitBy(const hc::GameObject& other) {
  if (other.compareTag("TornadoOuter") || other.compareTag("TornadoInner")) Break_All_Modules();
  else if (other.compareTag("Bullet") || other.compareTag("WebShoot") || other.compareTag("PlayerBike"))
    Break_Next_Module();
}

// The repair stops with the object; a block that comes back broken carries on repairing.
void RoadBlockWear::onActivated() {
  if (!repairing_ && brokenCount() > 0) repairing_ = startSequence(repairWhenQuiet());
}

void RoadBlockWear::onDeactivated() { repairing_ = false; }

void RoadBlockWear::onTriggerEnter(hc::Collider& other) {
  if (enabled()) hitBy(other.gameObject());
}

// Solid shots and the bike reach a trigger box as collisions; they count the same.
void RoadBlockWear::onCollisionEnter(const hc::Collision& hit) {
  if (enabled() && hit.gameObject) hitBy(*hit.gameObject);
}

RoadBlockPart* RoadBlockWear::module(RoadBLockPartsNames name) const {
  if (RoadBlockGenerator* g = generator.get())
    for (RoadBlockPart& part : g->_blockParts)
      if (part._partName == name) return &part;
  return nullptr;
}

// The last module to give way comes back first; one broken some other way (Fracture) after them.
RoadBlockPart* RoadBlockWear::nextToRepair() const {
  for (auto name = breakOrder.rbegin(); name != breakOrder.rend(); ++name)
    if (RoadBlockPart* part = module(*name); part && part->_broken) return part;
  if (RoadBlockGenerator* g = generator.get())
    for (RoadBlockPart& part : g->_blockParts)
      if (part._broken) return &part;
  return nullptr;
}

int RoadBlockWear::brokenCount() const {
  int n = 0;
  if (const RoadBlockGenerator* g = generator.get())
    for (const RoadBlockPart& part : g->_blockParts) n += part._broken ? 1 : 0;
  return n;
}

void RoadBlockWear::Break_Next_Module() {
  RoadBlockGenerator* g = generator.get();
  if (!g) return;
  for (RoadBLockPartsNames name : breakOrder)
    if (RoadBlockPart* part = module(name); part && !part->_broken) {
      g->SetStayByPart(true, name);
      break;
    }
  hit();
}

void RoadBlockWear::Break_All_Modules() {
  RoadBlockGenerator* g = generator.get();
  if (!g) return;
  g->Fracture();
  hit();
}

void RoadBlockWear::hit() {
  lastHit_ = hc::Time::time();
  brokenModules = brokenCount();
  if (!repairing_ && brokenCount() > 0) repairing_ = startSequence(repairWhenQuiet());
}

// One sequence at a time: every hit pushes the start of the repair back; a module broken during
// the repair waits for the next quiet spell like the rest.
hc::Sequence RoadBlockWear::repairWhenQuiet() {
  while (brokenCount() > 0) {
    const double quietFor = hc::Time::time() - lastHit_;
    if (quietFor < repairDelay) {
      co_await hc::Wait(float(repairDelay - quietFor));
      continue;
    }
    if (RoadBlockPart* part = nextToRepair()) part->SetBrokenStay(false);
    brokenModules = brokenCount();
    co_await hc::Wait(repairInterval);
  }
  repairing_ = false;
}
