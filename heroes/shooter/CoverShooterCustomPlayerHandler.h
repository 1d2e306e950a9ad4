// The shooter hero's own abilities on top of the character framework: rope, wall climbing,
// webs, the fast run and the child pickups. Only the form switch's entry point is here yet.
#pragma once

#include "platform/engine.h"

class CoverShooterCustomPlayerHandler : public hc::Script {
  HC_COMPONENT(CoverShooterCustomPlayerHandler, hc::Script)
public:
  // Takes the hero off a wall and back to its normal state on foot; every form change runs it.
  void EnableCoverShooterPlayer();

  static void reflect(hc::Reflector<CoverShooterCustomPlayerHandler>& r) { r.HC_OP(EnableCoverShooterPlayer); }
};
