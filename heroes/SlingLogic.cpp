/*
 * Holds one object by a spring joint that is added to that object and connected to the sling's
 * body, and redraws the line between the two each frame while it holds. The flag records that
 * something was caught, and the joint handle shows whether the tie still exists; both must agree
 * before a line is drawn or a release takes place.
 */
#include "heroes/SlingLogic.h"

#include "heroes/Catchable.h"

HC_REGISTER_COMPONENT(SlingLogic);

void SlingLogic::onFirstFrame() {
  m_Rigidbody = getComponent<hc::PhysicsBody>();
  m_LineRenderer = getComponent<hc::LineRenderer>();
  vector3.assign(2, hc::Vector3{});
}

void SlingLogic::onTriggerEnter(hc::Collider& other) {
  // A held thing destroyed elsewhere takes its joint with it: the sling is free again.
  if (m_Has_GB_In_SpringJoint && !m_SpringJoint) m_Has_GB_In_SpringJoint = false;
  if (m_Has_GB_In_SpringJoint || !other.gameObject().getComponent<Catchable>()) return;
  auto* joint = other.gameObject().addComponent<hc::SpringJoint>();
  if (!joint) return;
  joint->connectedBody = m_Rigidbody;
  m_SpringJoint = joint;
  m_Has_GB_In_SpringJoint = true;
}

void SlingLogic::onFrame() {
  if (!m_Has_GB_In_SpringJoint) return;
  const hc::SpringJoint* joint = m_SpringJoint.get();
  if (!joint) return;
  // The list is a public, reflected field, so its size is restored before the two ends are
  // written.
  if (vector3.size() < 2) vector3.resize(2);
  vector3[0] = transform().position();
  vector3[1] = joint->transform().position();
  if (hc::LineRenderer* line = m_LineRenderer.get()) {
    if (line->positionCount() < 2) line->setPositionCount(2);
    line->setPosition(0, vector3[0]);
    line->setPosition(1, vector3[1]);
  }
}

void SlingLogic::Release() {
  hc::SpringJoint* joint = m_SpringJoint.get();
  if (!m_Has_GB_In_SpringJoint || !joint) return;
  // Only the joint goes; the caught object stays in the world.
  hc::destroy(joint);
  m_Has_GB_In_SpringJoint = false;
  gameObject().setActive(false);
}
