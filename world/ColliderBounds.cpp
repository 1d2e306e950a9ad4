/*
 * Copies the collider's bounds into fields on the first frame and logs them; later movement does
 * not refresh them.
 */
#include "world/ColliderBounds.h"

HC_REGISTER_COMPONENT(ColliderBounds);

void ColliderBounds::onFirstFrame() {
  hc::Collider* c = getComponent<hc::Collider>();
  // Stored before the null test, so a missing collider leaves this reference null.
  m_Collider = c;
  if (!c) {
    hc::logWarning("ColliderBounds on ", gameObject().path(), ": no collider");
    return;
  }
  const hc::Bounds b = c->bounds();
  m_Center = b.center;
  m_Size = b.size();
  m_Min = b.min();
  m_Max = b.max();
  hc::logInfo("Collider Center : ", m_Center);
  hc::logInfo("Collider Size : ", m_Size);
  hc::logInfo("Collider bound Minimum : ", m_Min);
  hc::logInfo("Collider bound Maximum : ", m_Max);
}
