// A sling: a body with a trigger volume and a two-point line. The first rope target (a collider
// carrying Catchable) to enter is tied to the sling's body by a spring and the line is drawn
// between them; the release cuts the tie and takes the sling away. It holds one thing at a time.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"

class SlingLogic : public hc::Script {
  HC_COMPONENT(SlingLogic, hc::Script)
public:
  hc::Ref<hc::PhysicsBody> m_Rigidbody;       // the sling's own, found at start
  hc::Ref<hc::LineRenderer> m_LineRenderer;   // the sling's own, found at start
  bool m_Has_GB_In_SpringJoint = false;       // something is held
  hc::Ref<hc::SpringJoint> m_SpringJoint;     // on the held object
  hc::Ref<hc::Transform> m_JointChild;        // not used
  std::vector<hc::Vector3> vector3;           // line ends: 0 the sling, 1 the held object

  void onFirstFrame() override;
  void onTriggerEnter(hc::Collider& other) override;
  void onFrame() override;

  // Cuts the tie and hides the sling; does nothing while nothing is held.
  void Release();

  static void reflect(hc::Reflector<SlingLogic>& r) {
    r.HC_FIELD(m_Rigidbody).HC_FIELD(m_LineRenderer).HC_FIELD(m_Has_GB_In_SpringJoint).HC_FIELD(m_SpringJoint)
        .HC_FIELD(m_JointChild).HC_FIELD(vector3)
        .HC_OP(Release);
  }
};
