// Scrolls a texture of its renderer (water, conveyor belts, signs) with the game's clock.
#pragma once

#include "platform/engine.h"
#include "platform/render.h"

class RotateOffset : public hc::Script {
  HC_COMPONENT(RotateOffset, hc::Script)
public:
  float scrollSpeed = 0.5f;          // texture lengths per second
  hc::Ref<hc::Renderer> rend;
  bool xAxis = false;                // along the texture's x, else its y
  int materialIndexToRotate = 0;
  float offset = 0;

  void onFirstFrame() override;
  void onFrame() override;

  static void reflect(hc::Reflector<RotateOffset>& r) {
    r.HC_FIELD(scrollSpeed).HC_FIELD(rend).HC_FIELD(xAxis).HC_FIELD(materialIndexToRotate).HC_FIELD(offset);
  }
};
