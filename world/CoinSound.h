// Plays the scene's coin sound when a scene event names it. A template cannot point at the
// scene's audio manager, so a thing's own event list calls this instead and it finds the manager.
#pragma once

#include "platform/engine.h"

class CoinSound : public hc::Script {
  HC_COMPONENT(CoinSound, hc::Script)
public:
  void Play_Coin_Audio();   // nothing when the scene has no audio manager

  static void reflect(hc::Reflector<CoinSound>& r) { r.HC_OP(Play_Coin_Audio); }
};
