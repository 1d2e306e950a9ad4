/*
 * On its first activation, gives the movable bodies in reach one outward, lifted impulse that
 * weakens with distance, leaving out the hero and the bike. A body found through several colliders
 * is pushed once.
 */
#include "heroes/ExplosionBlast.h"

#include <algorithm>
#include <vector>

#include "platform/physics.h"

HC_REGISTER_COMPONENT(ExplosionBlast);

using hc::Vector3;

void ExplosionBlast::onActivated() {
  if (gone_) return;
  gone_ = true;
  const Vector3 centre = transform().position();
  std::vector<hc::PhysicsBody*> pushed;
  for (const hc::Ref<hc::Collider>& ref : hc::Physics::overlapSphere(centre, radius, hc::LayerMask::everything(), hc::QueryTriggers::Ignore)) {
    const hc::Collider* c = ref.get();
    hc::PhysicsBody* body = c ? c->attachedBody() : nullptr;
    if (!body || body->isKinematic() || std::find(pushed.begin(), pushed.end(), body) != pushed.end()) continue;
    if (body->gameObject().compareTag("PlayerBike") || body->gameObject().compareTag("Player")) continue;
    pushed.push_back(body);
    Vector3 away = body->position() - centre;
    // At radius 6, a body 3 m away gets half of `force`. The clamp gives 0 to a body whose
    // position lies outside the radius although its collider reaches in.
    const float share = 1 - std::min(away.length() / radius, 1.0f);
    away = (away.normalized() + Vector3::up() * upwards).normalized();
    body->addForce(away * force * share, hc::ForceMode::Impulse);
  }
  hc::destroy(&gameObject(), lifetime);
}
