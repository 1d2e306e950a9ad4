#include "world/RotateOffset.h"

HC_REGISTER_COMPONENT(RotateOffset);

void RotateOffset::onFirstFrame() { rend = getComponent<hc::Renderer>(); }

void RotateOffset::onFrame() {
  offset = float(hc::Time::time()) * scrollSpeed;
  hc::Renderer* r = rend.get();
  if (!r || materialIndexToRotate < 0 || materialIndexToRotate >= r->materialCount()) return;
  // The renderer's own copy, so other objects sharing the material stand still.
  if (hc::Material* m = r->material(materialIndexToRotate))
    m->setTextureOffset("_MainTex", xAxis ? hc::Vector2{offset, 0} : hc::Vector2{0, offset});
}
