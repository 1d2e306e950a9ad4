// A developer aid: logs its collider's bounds once.
#pragma once

#include "platform/engine.h"
#include "platform/physics.h"

class ColliderBounds : public hc::Script {
  HC_COMPONENT(ColliderBounds, hc::Script)
public:
  hc::Ref<hc::Collider> m_Collider;
  // These four come from a single bounds reading on the first frame, so they agree with each
  // other; without a collider onFirstFrame leaves them untouched.
  hc::Vector3 m_Center;
  hc::Vector3 m_Size;
  hc::Vector3 m_Min;
  hc::Vector3 m_Max;

  void onFirstFrame() override;

  static void reflect(hc::Reflector<ColliderBounds>& r) {
    r.HC_FIELD(m_Collider).HC_FIELD(m_Center).HC_FIELD(m_Size).HC_FIELD(m_Min).HC_FIELD(m_Max);
  }
};
