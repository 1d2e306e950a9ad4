/*
 * Ends a bullet through either of two detectors: a ray along the coming physics step, and the
 * engine's collision callback. Both lead to strike, which sets done_ so that the other cannot
 * strike again before the object is removed. The late frame stretches the tracer between the
 * bullet and the start position kept at the first frame.
 */
#include "heroes/BikeBullet.h"

#include "platform/render.h"

HC_REGISTER_COMPONENT(BikeBullet);

using hc::Vector3;

namespace {
bool isBike(const hc::Transform* t) {
  for (; t; t = t->parent())
    if (t->gameObject().compareTag("PlayerBike")) return true;
  return false;
}
}  // namespace

void BikeBullet::onFirstFrame() {
  start_ = transform().position();
  hc::destroy(&gameObject(), lifetime);
}

void BikeBullet::onPhysicsStep() {
  if (done_) return;
  auto* body = getComponent<hc::PhysicsBody>();
  if (!body) return;
  const Vector3 step = body->velocity() * hc::Time::fixedDeltaTime();
  // Bullets fly on the "Ignore Raycast" layer, so the nearest hit is never another bullet.
  hc::RaycastHit hit;
  // The ray covers exactly one step: at 100 m/s and a step of 0.02 s it looks 2 m ahead.
  if (!hc::Physics::raycast(body->position(), step, hit, step.length(), hc::Physics::defaultRaycastLayers(),
                            hc::QueryTriggers::Ignore))
    return;
  const hc::Transform* t = hit.transform.get();
  if (!t || t == &transform() || isBike(t)) return;
  strike(hit.point, hit.normal, hit.body.get());
}

void BikeBullet::onCollisionEnter(const hc::Collision& collision) {
  if (done_ || (collision.gameObject && isBike(&collision.gameObject->transform()))) return;
  // Without contact points, the bullet's own position and its reversed flight direction take their
  // place.
  const Vector3 at = collision.contacts.empty() ? transform().position() : collision.contacts.front().point;
  const Vector3 normal = collision.contacts.empty() ? -transform().forward() : -collision.contacts.front().normal;
  strike(at, normal, collision.body.get());
}

void BikeBullet::strike(Vector3 point, Vector3 normal, hc::PhysicsBody* struck) {
  done_ = true;
  if (impact) hc::spawn(impact, point, hc::Quaternion::fromToRotation(Vector3::up(), normal));
  if (struck && !struck->isKinematic()) struck->addForceAtPosition(transform().forward() * impactForce, point, hc::ForceMode::Impulse);
  hc::destroy(&gameObject());
}

void BikeBullet::onLateFrame() {
  hc::Transform* t = tracer.get();
  if (!t) return;
  auto* line = t->getComponent<hc::LineRenderer>();
  if (!line) return;
  const Vector3 head = transform().position();
  // With a length of 6 and only 2 m flown, this tail lies 4 m behind start_; the dot product below
  // is then 4, and the tail is pulled up to start_.
  Vector3 tail = head - transform().forward() * tracerLength;
  // The line starts at the muzzle and grows to its length.
  if (Vector3::dot(start_ - tail, transform().forward()) > 0) tail = start_;
  if (line->positionCount() != 2) line->setPositionCount(2);
  line->setPosition(0, tail);
  line->setPosition(1, head);
}
