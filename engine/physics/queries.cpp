// Scene queries (rays, sphere casts, overlaps) and the world-wide settings.
#include <algorithm>
#include <cmath>

#include "engine/physics/convert.h"
#include "engine/physics/world.h"

namespace hc {

using detail::Actor;
using detail::PhysicsWorld;
using detail::toBt;
using detail::toHc;

namespace {

// Long enough for any city; Bullet needs a finite end point.
constexpr float kFarthest = 1.0e5f;

// Filters in two stages. object() works on a whole Bullet object before the narrow test;
// collider() then checks the very collider that was hit.
struct Filter {
  LayerMask mask;
  QueryTriggers triggers;
  bool object(const btBroadphaseProxy* proxy) const {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const auto* a = static_cast<const Actor*>(o->getUserPointer());
    // layerBits is the union of the object's colliders. With children on layers 2 and 5 it is
    // 0x24, so a mask of 0x20 passes here and collider() later drops hits on the layer 2 child.
    if (!a || (a->layerBits & mask.value) == 0) return false;
    // Then collider by collider: a compound's children may be on other layers.
    return !(a->trigger && triggers == QueryTriggers::Ignore);
  }
  bool collider(const Collider* c) const { return c && mask.contains(c->gameObject().layer()); }
};

// For a compound Bullet hands over the child's index in m_triangleIndex. Without shape info the
// answer is -1, which colliderOf accepts for an object with a lone shape.
int childOf(const btCollisionWorld::LocalShapeInfo* info) { return info ? info->m_triangleIndex : -1; }

void fill(RaycastHit& hit, Collider* c, const btVector3& point, const btVector3& normal, float distance) {
  hit.point = toHc(point);
  // A zero normal is passed through, since normalizing it would divide by zero.
  hit.normal = toHc(normal.length2() > 0 ? normal.normalized() : normal);
  hit.distance = distance;
  hit.collider = c;
  PhysicsBody* body = c->attachedBody();
  hit.body = body;
  hit.transform = body ? &body->transform() : &c->transform();
}

btVector3 worldNormal(const btCollisionObject* o, const btVector3& n, bool inWorld) {
  return inWorld ? n : o->getWorldTransform().getBasis() * n;
}

struct ClosestRay final : btCollisionWorld::RayResultCallback {
  const PhysicsWorld& world;
  Filter filter;
  Collider* collider = nullptr;
  btVector3 normal;
  ClosestRay(const PhysicsWorld& w, Filter f) : world(w), filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.object(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    Collider* c = world.colliderOf(r.m_collisionObject, childOf(r.m_localShapeInfo));
    // A refused hit returns the fraction unchanged, so a collider on a masked layer does not
    // shorten the ray for those behind it.
    if (!filter.collider(c) || r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    collider = c;
    normal = worldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorld);
    return r.m_hitFraction;
  }
};

struct AllRay final : btCollisionWorld::RayResultCallback {
  struct Hit {
    Collider* collider;
    float fraction;
    btVector3 normal;
  };
  const PhysicsWorld& world;
  Filter filter;
  std::vector<Hit> hits;
  AllRay(const PhysicsWorld& w, Filter f) : world(w), filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.object(proxy); }
  // m_closestHitFraction is left alone in every branch, so Bullet goes on reporting hits along the
  // full ray.
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    Collider* c = world.colliderOf(r.m_collisionObject, childOf(r.m_localShapeInfo));
    if (!filter.collider(c)) return m_closestHitFraction;
    m_collisionObject = r.m_collisionObject;
    btVector3 n = worldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorld);
    // One hit per collider: its nearest.
    for (Hit& h : hits)
      if (h.collider == c) {
        // A mesh can be hit through several triangles; the nearer one replaces the stored hit.
        if (r.m_hitFraction < h.fraction) h = {c, r.m_hitFraction, n};
        return m_closestHitFraction;
      }
    hits.push_back({c, r.m_hitFraction, n});
    return m_closestHitFraction;
  }
};

// Every collider a shape at a place touches.
struct Touching final : btCollisionWorld::ContactResultCallback {
  const PhysicsWorld& world;
  Filter filter;
  const btCollisionObject* probe;
  std::vector<Collider*> found;
  Touching(const PhysicsWorld& w, Filter f, const btCollisionObject* p) : world(w), filter(f), probe(p) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.object(proxy); }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    if (cp.getDistance() > 0) return 0;   // near, not touching
    // Compared by address to tell the probe from the object it touches, as either may come first.
    bool probeFirst = w0->getCollisionObject() == probe;
    const btCollisionObject* other = probeFirst ? w1->getCollisionObject() : w0->getCollisionObject();
    Collider* c = world.colliderOf(other, probeFirst ? index1 : index0);
    if (filter.collider(c) && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
    return 0;
  }
};

struct ClosestSweep final : btCollisionWorld::ConvexResultCallback {
  const PhysicsWorld& world;
  Filter filter;
  // Held by reference: the caller's list must outlive the sweep.
  const std::vector<Collider*>& skip;
  Collider* collider = nullptr;
  btVector3 point, normal;
  ClosestSweep(const PhysicsWorld& w, Filter f, const std::vector<Collider*>& s) : world(w), filter(f), skip(s) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.object(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    Collider* c = world.colliderOf(r.m_hitCollisionObject, childOf(r.m_localShapeInfo));
    if (!filter.collider(c) || r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
    // Skipped colliders do not shorten the sweep, so what lies behind them can still be hit.
    if (std::find(skip.begin(), skip.end(), c) != skip.end()) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    collider = c;
    point = r.m_hitPointLocal;   // world space, despite the name
    normal = worldNormal(r.m_hitCollisionObject, r.m_hitNormalLocal, normalInWorld);
    return r.m_hitFraction;
  }
};

// Null when no physics system is running; callers then answer with no hit.
PhysicsWorld* ready() {
  PhysicsWorld* w = PhysicsWorld::current();
  if (w) w->prepare();   // scripts may have moved or added things since the last step
  return w;
}

bool validRay(const Vector3& direction, float& maxDistance, Vector3& unit) {
  unit = direction.normalized();
  // Written as a negated test so that NaN is refused along with zero and negative distances.
  // maxDistance is cut down in place because callers turn Bullet's fraction back into a distance
  // with it: an infinite ray becomes 100000 long, and a fraction of 0.0005 then means 50.
  if (unit == Vector3::zero() || !(maxDistance > 0)) return false;
  maxDistance = std::min(maxDistance, kFarthest);
  return true;
}

// The probe is a temporary object that is not added to the world; contactTest runs it against what
// is there. The radius is raised to at least 1e-4, so zero and negative radii still make a sphere.
std::vector<Collider*> touchingSphere(PhysicsWorld& w, const Vector3& center, float radius, Filter filter) {
  btSphereShape sphere(std::max(radius, 1e-4f));
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
  Touching cb(w, filter, &probe);
  w.bullet().contactTest(&probe, cb);
  return std::move(cb.found);
}

}  // namespace

Vector3 Physics::gravity() {
  PhysicsWorld* w = PhysicsWorld::current();
  return w ? w->gravity() : Vector3{0, -9.81f, 0};
}

void Physics::setGravity(const Vector3& g) {
  if (PhysicsWorld* w = PhysicsWorld::current()) w->setGravity(g);
}

bool Physics::raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      LayerMask mask, QueryTriggers triggers) {
  // Cleared first, so a miss leaves no data of an earlier cast behind.
  hit = RaycastHit{};
  Vector3 dir;
  PhysicsWorld* w = ready();
  if (!w || !validRay(direction, maxDistance, dir)) return false;
  btVector3 from = toBt(origin), to = toBt(origin + dir * maxDistance);
  ClosestRay cb(*w, {mask, triggers});
  w->bullet().rayTest(from, to, cb);
  if (!cb.collider) return false;
  // With maxDistance 50 and a closest fraction of 0.2, the point lies a fifth of the way along and
  // the distance is 10.
  fill(hit, cb.collider, from.lerp(to, cb.m_closestHitFraction), cb.normal, cb.m_closestHitFraction * maxDistance);
  return true;
}

bool Physics::raycast(const Vector3& origin, const Vector3& direction, float maxDistance, LayerMask mask,
                      QueryTriggers triggers) {
  RaycastHit hit;
  return raycast(origin, direction, hit, maxDistance, mask, triggers);
}

std::vector<RaycastHit> Physics::raycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            LayerMask mask, QueryTriggers triggers) {
  std::vector<RaycastHit> out;
  Vector3 dir;
  PhysicsWorld* w = ready();
  if (!w || !validRay(direction, maxDistance, dir)) return out;
  btVector3 from = toBt(origin), to = toBt(origin + dir * maxDistance);
  AllRay cb(*w, {mask, triggers});
  w->bullet().rayTest(from, to, cb);
  // Bullet does not report hits in order of distance, so they are sorted nearest first before out
  // is filled.
  std::sort(cb.hits.begin(), cb.hits.end(), [](const AllRay::Hit& a, const AllRay::Hit& b) { return a.fraction < b.fraction; });
  out.resize(cb.hits.size());
  for (size_t i = 0; i < cb.hits.size(); ++i)
    fill(out[i], cb.hits[i].collider, from.lerp(to, cb.hits[i].fraction), cb.hits[i].normal, cb.hits[i].fraction * maxDistance);
  return out;
}

bool Physics::sphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, LayerMask mask, QueryTriggers triggers) {
  hit = RaycastHit{};
  Vector3 dir;
  PhysicsWorld* w = ready();
  if (!w || !validRay(direction, maxDistance, dir)) return false;
  Filter filter{mask, triggers};
  // What the sphere overlaps at its start is found first and skipped in the sweep, which would
  // otherwise stop there at once. The same mask and trigger rule serve both.
  std::vector<Collider*> already = touchingSphere(*w, origin, radius, filter);
  btSphereShape sphere(std::max(radius, 1e-4f));
  btTransform from(btQuaternion::getIdentity(), toBt(origin));
  btTransform to(btQuaternion::getIdentity(), toBt(origin + dir * maxDistance));
  ClosestSweep cb(*w, filter, already);
  w->bullet().convexSweepTest(&sphere, from, to, cb, 0);
  if (!cb.collider) return false;
  // The distance is how far the sphere's centre travels, not the distance from origin to the
  // touched point.
  fill(hit, cb.collider, cb.point, cb.normal, cb.m_closestHitFraction * maxDistance);
  return true;
}

namespace {

// Shared by capsuleCast and boxCast. Unlike sphereCast it skips nothing, so colliders overlapped
// at the start are not filtered out. Both end poses share one rotation: the shape slides without
// turning.
bool sweepShape(const btConvexShape& shape, const Vector3& centre, const Quaternion& rotation, const Vector3& direction,
                RaycastHit& hit, float maxDistance, LayerMask mask, QueryTriggers triggers) {
  hit = RaycastHit{};
  Vector3 dir;
  PhysicsWorld* w = ready();
  if (!w || !validRay(direction, maxDistance, dir)) return false;
  static const std::vector<Collider*> kNone;
  btTransform from(toBt(rotation), toBt(centre));
  btTransform to(toBt(rotation), toBt(centre + dir * maxDistance));
  ClosestSweep cb(*w, {mask, triggers}, kNone);
  w->bullet().convexSweepTest(&shape, from, to, cb, 0);
  if (!cb.collider) return false;
  fill(hit, cb.collider, cb.point, cb.normal, cb.m_closestHitFraction * maxDistance);
  return true;
}

}  // namespace

bool Physics::capsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                          RaycastHit& hit, float maxDistance, LayerMask mask, QueryTriggers triggers) {
  const Vector3 axis = point2 - point1;
  const float line = axis.length();
  // Bullet's capsule stands along Y.
  const Quaternion rot = line > 1e-6f ? Quaternion::fromToRotation(Vector3::up(), axis) : Quaternion::identity();
  // Bullet's height is the length between the cap centres, the same as line. Points (0,0,0) and
  // (0,2,0) with radius 0.5 give height 2 centred on (0,1,0), 3 tall in all. Equal points give
  // height 0, in effect a sphere, and no rotation.
  btCapsuleShape capsule(std::max(radius, 1e-4f), line);
  return sweepShape(capsule, (point1 + point2) * 0.5f, rot, direction, hit, maxDistance, mask, triggers);
}

bool Physics::boxCast(const Vector3& center, const Vector3& halfExtents, const Quaternion& orientation,
                      const Vector3& direction, RaycastHit& hit, float maxDistance, LayerMask mask,
                      QueryTriggers triggers) {
  // Half extents below 1e-4, zero and negative ones included, are raised to it.
  btBoxShape box(toBt(Vector3::max(halfExtents, Vector3{1e-4f, 1e-4f, 1e-4f})));
  return sweepShape(box, center, orientation, direction, hit, maxDistance, mask, triggers);
}

std::vector<Ref<Collider>> Physics::overlapSphere(const Vector3& center, float radius, LayerMask mask,
                                                  QueryTriggers triggers) {
  PhysicsWorld* w = ready();
  if (!w) return {};
  std::vector<Collider*> found = touchingSphere(*w, center, radius, {mask, triggers});
  return {found.begin(), found.end()};
}

void Physics::ignoreLayerCollision(int layerA, int layerB, bool ignore) {
  // The world notes a change and filters existing pairs again at its next prepare. Without a world
  // the call is lost.
  if (PhysicsWorld* w = PhysicsWorld::current()) w->setLayersCollide(layerA, layerB, !ignore);
}

bool Physics::getIgnoreLayerCollision(int layerA, int layerB) {
  PhysicsWorld* w = PhysicsWorld::current();
  // The range test comes before the lookup; a layer outside 0..31, or no world, reads as not
  // ignored.
  return w && layerA >= 0 && layerA < 32 && layerB >= 0 && layerB < 32 && !w->layersCollide(layerA, layerB);
}

}  // namespace hc
