// The physics world: keeping Bullet in step with the scene from change notices, and one fixed
// step per call. The contacts are in contacts.cpp.
#include "engine/physics/world.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <algorithm>
#include <cmath>

#include "engine/core/project_file.h"
#include "engine/core/watch.h"
#include "engine/physics/convert.h"

namespace hc {

namespace detail {

namespace {

// Bullet's contact callbacks are process-wide: set while any world lives (engines may nest).
int g_worlds = 0;

// Bullet puts bodies to sleep after two seconds below these speeds.
constexpr float kSleepLinear = 0.05f;   // m/s
constexpr float kSleepAngular = 0.05f;  // rad/s
// Below this tangential speed a contact holds with the static friction.
constexpr float kSlidingSpeed = 0.05f;
// Between two colliders with the default material Bullet's own rule (the product of both
// sides) gives the mean of ours, 0.6, without a callback per contact point.
const float kDefaultFrictionRoot = std::sqrt(0.6f);

// Changes whenever a transform on the chain from t up to (not including) stop changes or the
// chain itself changes.
uint64_t chainStamp(const Transform* t, const Transform* stop) {
  uint64_t h = 1469598103934665603ull;
  // Ends at the root when stop is null or not above t. The address is mixed in beside the change
  // count, so moving t under another parent with an equal count still alters the stamp.
  for (; t && t != stop; t = t->parent()) {
    h = (h ^ t->changeCount()) * 1099511628211ull;
    h = (h ^ uint64_t(reinterpret_cast<uintptr_t>(t))) * 1099511628211ull;
  }
  return h;
}

Vector3 absScale(const Transform& t) {
  Vector3 s = t.lossyScale();
  return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

Vector3 centerOf(const Collider& c) {
  switch (c.shape()) {
    case Collider::Shape::Box: return static_cast<const BoxCollider&>(c).center();
    case Collider::Shape::Sphere: return static_cast<const SphereCollider&>(c).center();
    case Collider::Shape::Capsule: return static_cast<const CapsuleCollider&>(c).center();
    case Collider::Shape::Mesh: return {};
  }
  return {};
}

// The collider's shape origin in the world: its object's pose moved by the scaled centre.
btTransform colliderWorld(const Collider& c) {
  const Transform& t = c.transform();
  Quaternion q = t.rotation();
  // Scale, then rotate, then move: centre (0,1,0) under scale (1,2,1) on an unrotated object at
  // (5,0,0) ends up at (5,2,0).
  Vector3 p = t.position() + q * Vector3::scale(centerOf(c), t.lossyScale());
  return btTransform(toBt(q), toBt(p));
}

btTransform poseOf(const Transform& t) { return btTransform(toBt(t.rotation()), toBt(t.position())); }

bool nearIdentity(const btTransform& t) {
  // q and -q are the same rotation, so w near -1 counts as identity as well as w near 1.
  return t.getOrigin().length2() < 1e-12f && std::fabs(std::fabs(t.getRotation().w()) - 1.0f) < 1e-6f;
}

// Decides which Bullet objects may touch: never a body with itself, never two static things,
// solids only when one side is dynamic, and the layer matrix.
struct PairFilter final : btOverlapFilterCallback {
  // Asked when two broadphase boxes start to overlap, and the answer stands while the pair lasts.
  // A rule that changes later therefore needs the actor removed and added again.
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const Actor* a = actorOf(static_cast<btCollisionObject*>(p0->m_clientObject));
    const Actor* b = actorOf(static_cast<btCollisionObject*>(p1->m_clientObject));
    if (!a || !b) return false;
    // A trigger riding a body has its own Bullet object but shares the body pointer.
    if (a->body && a->body == b->body) return false;
    if (!a->body && !b->body) return false;
    if (!a->trigger && !b->trigger) {
      bool aDynamic = a->body && !a->body->kinematic;
      bool bDynamic = b->body && !b->body->kinematic;
      if (!aDynamic && !bDynamic) return false;
    }
    // One direction is enough because setLayersCollide keeps the matrix symmetric. Both sides are
    // unions over an actor's colliders; childShapesCollide settles compounds child by child.
    return (a->collideMask & b->layerBits) != 0;
  }
};

Collider* colliderOfShape(const btCollisionObjectWrapper* w) {
  // buildShape stores the collider on the shape, which finds the child in a compound. A mesh
  // contact may present a bare triangle with no pointer; the actor's lone collider answers for it.
  if (auto* c = static_cast<Collider*>(w->getCollisionShape()->getUserPointer())) return c;
  const Actor* a = actorOf(w->getCollisionObject());
  return a ? a->single : nullptr;
}

// Children of compounds obey the layer matrix one by one.
bool childShapesCollide(const btCollisionShape* s0, const btCollisionShape* s1) {
  auto* c0 = static_cast<Collider*>(s0->getUserPointer());
  auto* c1 = static_cast<Collider*>(s1->getUserPointer());
  PhysicsWorld* world = PhysicsWorld::current();
  if (!c0 || !c1 || !world) return true;
  return world->layersCollide(c0->gameObject().layer(), c1->gameObject().layer());
}

// The scene's change notices, to the world of the running engine.
void noticeMoved(Transform& t) {
  if (PhysicsWorld* w = PhysicsWorld::current()) w->transformMoved(t);
}
void noticeLayer(GameObject& o) {
  if (PhysicsWorld* w = PhysicsWorld::current()) w->layerChanged(o);
}
const bool g_watching = (setSceneWatcher({&noticeMoved, &noticeLayer}), true);

}  // namespace

btVector3 velocityAt(const btCollisionObject* o, const btVector3& p) {
  const btRigidBody* rb = btRigidBody::upcast(o);
  // Bullet wants the offset from the centre of mass. Plain collision objects, which are the static
  // colliders and triggers here, are no rigid bodies and count as standing still.
  return rb ? rb->getVelocityInLocalPoint(p - rb->getCenterOfMassPosition()) : btVector3(0, 0, 0);
}

// Whether any collider of the object has a material of its own (then every contact point of
// the object goes through MaterialMixer).
bool PhysicsWorld::usesMaterials(const Actor& a) {
  if (a.single && a.single->node_ && a.single->node_->hasMaterial) return true;
  for (const Collider* c : a.children)
    if (c && c->node_ && c->node_->hasMaterial) return true;
  return false;
}

// Combines both surfaces' materials at every contact point Bullet refreshes, so material
// changes apply from the next step.
struct MaterialMixer {
  static const PhysicsMaterial* of(const Collider* c) { return c ? c->inUse_.get() : nullptr; }
  static bool onContact(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                        const btCollisionObjectWrapper* w1, int, int) {
    static const PhysicsMaterial kDefault;
    const PhysicsMaterial* m0 = of(colliderOfShape(w0));
    const PhysicsMaterial* m1 = of(colliderOfShape(w1));
    if (!m0) m0 = &kDefault;
    if (!m1) m1 = &kDefault;
    btVector3 rel = velocityAt(w0->getCollisionObject(), cp.getPositionWorldOnA()) -
                    velocityAt(w1->getCollisionObject(), cp.getPositionWorldOnB());
    const btVector3& n = cp.m_normalWorldOnB;
    btVector3 tangential = rel - n * rel.dot(n);
    bool sliding = tangential.length2() > kSlidingSpeed * kSlidingSpeed;
    // The plain mean of both sides: dynamic frictions 0.4 and 0.8 give 0.6.
    cp.m_combinedFriction = sliding ? 0.5f * (m0->dynamicFriction + m1->dynamicFriction)
                                    : 0.5f * (m0->staticFriction + m1->staticFriction);
    cp.m_combinedRestitution = 0.5f * (m0->bounciness + m1->bounciness);
    return true;
  }
};

// ---------------------------------------------------------------- the world

PhysicsWorld::PhysicsWorld() {
  (void)g_watching;
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  // The world keeps raw pointers to the other four, so they have to outlive it; the destructor
  // resets world_ while they still exist.
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
  world_->setGravity(toBt(gravity_));
  // Static and sleeping things keep their boxes; we refresh the ones we move ourselves.
  world_->setForceUpdateAllAabbs(false);
  filter_ = std::make_unique<PairFilter>();
  world_->getPairCache()->setOverlapFilterCallback(filter_.get());
  gContactAddedCallback = &MaterialMixer::onContact;
  gCompoundChildShapePairCallback = &childShapesCollide;
  gCompoundCompoundChildShapePairCallback = &childShapesCollide;
  // Everything collides with everything until the project file switches pairs off.
  for (uint32_t& row : collide_) row = 0xffffffffu;
  loadLayerMatrix();
  ++g_worlds;
}

PhysicsWorld::~PhysicsWorld() {
  // Components normally leave before the world goes; let any left behind forget it.
  for (JointNode* j : joints_) {
    // A null node_ marks a component as outside the world; without this it would keep a pointer to
    // a deleted node.
    j->self->node_ = nullptr;
    delete j;
  }
  for (ColliderNode* c : colliders_) {
    if (c->actor && c->actor->inWorld) removeActor(*c->actor);
    TransformWatch::watch(*c->transform, -1);
    c->self->node_ = nullptr;
  }
  for (BodyNode* b : bodies_) {
    if (b->actor.inWorld) removeActor(b->actor);
    TransformWatch::watch(*b->transform, -1);
    b->self->node_ = nullptr;
  }
  // Freed after both loops: compounds and rigid bodies point at shapes the collider nodes own, so
  // no actor may be in the world by now.
  for (ColliderNode* c : colliders_) delete c;
  for (BodyNode* b : bodies_) delete b;
  world_.reset();
  if (--g_worlds == 0) {
    gContactAddedCallback = nullptr;
    gCompoundChildShapePairCallback = nullptr;
    gCompoundCompoundChildShapePairCallback = nullptr;
  }
}

// The world of the engine in use: an inner engine's world while it runs, the outer one after.
PhysicsWorld* PhysicsWorld::current() {
  PhysicsSystem* s = Engine::system<PhysicsSystem>();
  return s ? &s->world() : nullptr;
}

void PhysicsWorld::loadLayerMatrix() {
  ProjectFile project;
  if (!readProjectFile(Assets::root(), project)) return;   // the core reports bad files
  const std::string path = Assets::root() + "/project.json";
  // Layer names beyond the first 32 are not looked at, and an empty name matches none, so unnamed
  // slots cannot be picked.
  auto layerOf = [&](const std::string& name) -> int {
    for (size_t i = 0; i < project.layers.size() && i < 32; ++i)
      if (!name.empty() && project.layers[i] == name) return int(i);
    return -1;
  };
  for (size_t i = 0; i < project.layerCollisions.size(); ++i) {
    const std::vector<std::string>& p = project.layerCollisions[i];
    int a = p.size() == 2 ? layerOf(p[0]) : -1;
    int b = p.size() == 2 ? layerOf(p[1]) : -1;
    if (a < 0 || b < 0) {
      std::string pair;
      for (const std::string& n : p) pair += (pair.empty() ? "" : ", ") + ("\"" + n + "\"");
      logWarning(path, ": layerCollisions[", i, "]: not a pair of known layers: [", pair, "]");
      continue;
    }
    setLayersCollide(a, b, false);
  }
}

void PhysicsWorld::setLayersCollide(int a, int b, bool on) {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    logError("layer collision: layers are 0..31 (got ", a, ", ", b, ")");
    return;
  }
  // Both rows change together, so comparing one is enough. Layers 1 and 3 use bit 3 in row 1 and
  // bit 1 in row 3. An actual change makes the next prepare add the actors again, since Bullet
  // keeps the pairs it has already filtered.
  uint32_t before = collide_[a];
  if (on) {
    collide_[a] |= 1u << b;
    collide_[b] |= 1u << a;
  } else {
    collide_[a] &= ~(1u << b);
    collide_[b] &= ~(1u << a);
  }
  if (collide_[a] != before) readdAll_ = true;
}

void PhysicsWorld::setGravity(const Vector3& g) {
  gravity_ = g;
  world_->setGravity(toBt(g));
  // Bullet's own call reaches active bodies in the world; sleeping ones and those not yet added
  // get the value here. Dynamic bodies are woken, or they would hang where they sleep.
  for (BodyNode* b : bodies_) {
    applyGravity(*b);
    if (!b->kinematic) wake(*b);
  }
}

// ---------------------------------------------------------------- entering and leaving

void PhysicsWorld::queueCollider(ColliderNode& c) {
  // The flag doubles as membership of dirtyColliders_, so a collider is listed once however many
  // changes arrive before the next prepare.
  if (c.placementDirty) return;
  c.placementDirty = true;
  dirtyColliders_.push_back(&c);
}

void PhysicsWorld::queueBody(BodyNode& b) {
  // queued means listed; dirty means the shape must be rebuilt. A body can be queued for a move
  // alone.
  if (b.queued) return;
  b.queued = true;
  dirtyBodies_.push_back(&b);
}

void PhysicsWorld::addBody(PhysicsBody& b) {
  auto* n = new BodyNode;
  n->world = this;
  n->self = &b;
  n->index = bodies_.size();
  // Mass and inertia are placeholders that applyMass replaces. No motion state is given: writeBack
  // reads the pose straight from the rigid body.
  btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &emptyShape(), btVector3(1, 1, 1));
  n->rigid = std::make_unique<btRigidBody>(info);
  n->transform = &b.transform();
  n->rigid->setUserPointer(&n->actor);
  n->rigid->setWorldTransform(poseOf(b.transform()));
  // Bullet derives a kinematic body's velocity from the gap between the two transforms, so they
  // start equal.
  n->rigid->setInterpolationWorldTransform(n->rigid->getWorldTransform());
  n->rigid->setSleepingThresholds(kSleepLinear, kSleepAngular);
  n->rigid->setFriction(kDefaultFrictionRoot);
  n->stamp = chainStamp(n->transform, nullptr);
  n->scale = absScale(*n->transform);
  n->actor.object = n->rigid.get();
  n->actor.body = n;
  n->actor.isBody = true;
  b.node_ = n;
  bodies_.push_back(n);
  TransformWatch::watch(*n->transform, +1);
  applyKinematic(*n);
  applyDamping(*n);
  applyGravity(*n);
  applyFreeze(*n);
  queueBody(*n);   // its shape is built at the next prepare
  // The colliders below it may now ride on it.
  for (Collider* c : b.gameObject().getComponentsInChildren<Collider>(true))
    if (c->node_ && c->node_->world == this) queueCollider(*c->node_);
}

void PhysicsWorld::removeBody(PhysicsBody& b) {
  BodyNode* n = b.node_;
  if (!n) return;
  if (n->actor.inWorld) removeActor(n->actor);
  // Riders are released by hand: unplaceCollider would erase from carried while it is being
  // walked. Queued again, they find a body further up or become static at the next prepare.
  for (ColliderNode* c : n->carried) {
    if (c->actor) {
      if (c->actor->inWorld) removeActor(*c->actor);
      c->actor.reset();
    }
    c->owner = nullptr;
    c->ownerTransform = nullptr;
    queueCollider(*c);
  }
  if (n->queued) dirtyBodies_.erase(std::remove(dirtyBodies_.begin(), dirtyBodies_.end(), n), dirtyBodies_.end());
  TransformWatch::watch(*n->transform, -1);
  // Swapping with the last and popping keeps removal constant in time; the moved node's index must
  // follow. It also works when n is the last.
  bodies_[n->index] = bodies_.back();
  bodies_[n->index]->index = n->index;
  bodies_.pop_back();
  b.node_ = nullptr;
  delete n;
}

void PhysicsWorld::addCollider(Collider& c) {
  auto* n = new ColliderNode;
  n->world = this;
  n->self = &c;
  n->transform = &c.transform();
  n->index = colliders_.size();
  // queueCollider returns early for a marked node, so the flag has to be false before the call
  // below.
  n->placementDirty = false;
  c.node_ = n;
  colliders_.push_back(n);
  TransformWatch::watch(*n->transform, +1);
  c.resolveMaterial();
  n->hasMaterial = c.inUse_ != nullptr;
  queueCollider(*n);
}

void PhysicsWorld::removeCollider(Collider& c) {
  ColliderNode* n = c.node_;
  if (!n) return;
  unplaceCollider(*n);
  // A body's compound may still point at the shape until its rebuild, so the shape is parked;
  // prepare clears the graveyards after the rebuilds.
  if (n->shape) graveyard_.push_back(std::move(n->shape));
  if (n->mesh) meshGraveyard_.push_back(std::move(n->mesh));
  if (n->placementDirty)
    dirtyColliders_.erase(std::remove(dirtyColliders_.begin(), dirtyColliders_.end(), n), dirtyColliders_.end());
  TransformWatch::watch(*n->transform, -1);
  colliders_[n->index] = colliders_.back();
  colliders_[n->index]->index = n->index;
  colliders_.pop_back();
  c.node_ = nullptr;
  delete n;
  // Last, because it runs script callbacks: by now the collider is out of the lists and its null
  // node_ holds back further enters and stays.
  endContactsOf(c);
}

void PhysicsWorld::addJoint(SpringJoint& j) {
  auto* n = new JointNode;
  n->world = this;
  n->self = &j;
  n->index = joints_.size();
  j.node_ = n;
  joints_.push_back(n);
}

void PhysicsWorld::removeJoint(SpringJoint& j) {
  JointNode* n = j.node_;
  if (!n) return;
  joints_[n->index] = joints_.back();
  joints_[n->index]->index = n->index;
  joints_.pop_back();
  j.node_ = nullptr;
  delete n;
}

// ---------------------------------------------------------------- change notices

void PhysicsWorld::colliderChanged(ColliderNode& c, bool shape) {
  if (shape) c.shapeDirty = true;
  queueCollider(c);
}

void PhysicsWorld::materialChanged(ColliderNode& n) {
  bool has = n.self->inUse_ != nullptr;
  // Swapping one material for another needs no work, since MaterialMixer reads it at the contact.
  // What matters here is going from none to one or back.
  if (has == n.hasMaterial) return;
  n.hasMaterial = has;
  // A solid riding a body has no actor of its own; its contacts run on the body's object.
  Actor* a = n.actor ? n.actor.get() : n.owner ? &n.owner->actor : nullptr;
  if (a && a->object) {
    int flags = a->object->getCollisionFlags() & ~btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    a->object->setCollisionFlags(usesMaterials(*a) ? flags | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK : flags);
  }
}

void PhysicsWorld::transformMoved(Transform& t) {
  if (quiet_) return;
  Ref<Transform> r(&t);
  if (!moved_.empty() && moved_.back() == r) return;   // setPosition then setRotation
  moved_.push_back(r);
}

// node_->layer is the layer at the last placement, so a notice that ends on the same layer queues
// nothing.
void PhysicsWorld::layerChanged(GameObject& o) {
  for (Component* comp : o.components())
    if (auto* c = dynamic_cast<Collider*>(comp); c && c->node_ && c->node_->world == this && c->node_->layer != o.layer())
      queueCollider(*c->node_);
}

// ---------------------------------------------------------------- placement

btCollisionShape& PhysicsWorld::emptyShape() {
  static btEmptyShape empty;   // shared, never scaled
  return empty;
}

// The nearest body at or above the collider wins. Mesh colliders ride no body: they stay static
// objects of their own even below one.
BodyNode* PhysicsWorld::findOwner(const Collider& c) const {
  if (c.shape() == Collider::Shape::Mesh) return nullptr;
  for (const Transform* t = &c.transform(); t; t = t->parent())
    for (Component* comp : t->gameObject().components())
      if (auto* b = dynamic_cast<PhysicsBody*>(comp); b && b->node_ && b->node_->world == this) return b->node_;
  return nullptr;
}

// Leaves the node with its shape but in no actor and no body, ready for placeCollider to choose
// again. The former owner is queued for a rebuild without it.
void PhysicsWorld::unplaceCollider(ColliderNode& c) {
  if (c.actor) {
    if (c.actor->inWorld) removeActor(*c.actor);
    c.actor.reset();
  }
  if (BodyNode* o = c.owner) {
    o->carried.erase(std::remove(o->carried.begin(), o->carried.end(), &c), o->carried.end());
    // The compound keeps naming the shape until the body is rebuilt; nothing may map to it.
    for (Collider*& child : o->actor.children)
      if (child == c.self) child = nullptr;
    if (o->actor.single == c.self) o->actor.single = nullptr;
    o->dirty = true;
    queueBody(*o);
    c.owner = nullptr;
    c.ownerTransform = nullptr;
  }
}

void PhysicsWorld::buildShape(ColliderNode& n) {
  Collider& c = *n.self;
  Vector3 s = absScale(c.transform());
  if (n.shape) graveyard_.push_back(std::move(n.shape));
  if (n.mesh) meshGraveyard_.push_back(std::move(n.mesh));
  // Remembered so colliderMoved can tell a change of scale, which is baked into the shape, from a
  // plain move.
  n.scale = s;
  switch (c.shape()) {
    case Collider::Shape::Box: {
      auto& b = static_cast<BoxCollider&>(c);
      Vector3 half = Vector3::scale(b.size(), s) * 0.5f;
      // Flat boxes get 1e-4 on the thin side. A smallest half extent of 0.02 then takes a margin
      // of 0.01 instead of 0.04.
      half = {std::max(std::fabs(half.x), 1e-4f), std::max(std::fabs(half.y), 1e-4f), std::max(std::fabs(half.z), 1e-4f)};
      auto box = std::make_unique<btBoxShape>(toBt(half));
      // The margin lies inside the box; thin boxes need a thinner one.
      box->setMargin(std::min(0.04f, 0.5f * std::min({half.x, half.y, half.z})));
      n.shape = std::move(box);
      break;
    }
    case Collider::Shape::Sphere: {
      auto& sp = static_cast<SphereCollider&>(c);
      // A sphere cannot be stretched, so the largest scale counts: radius 0.5 under (1,3,2) gives
      // 1.5.
      float r = std::fabs(sp.radius()) * std::max({s.x, s.y, s.z});
      n.shape = std::make_unique<btSphereShape>(std::max(r, 1e-4f));
      break;
    }
    case Collider::Shape::Capsule: {
      auto& cap = static_cast<CapsuleCollider&>(c);
      int axis = cap.direction() >= 0 && cap.direction() <= 2 ? cap.direction() : 1;
      float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
      float r = std::max(std::fabs(cap.radius()) * across, 1e-4f);
      // height() counts the caps, Bullet's does not: height 2 with radius 0.5 leaves 1 between the
      // cap centres. A height below two radii leaves 0, in effect a sphere.
      float h = std::max(std::fabs(cap.height()) * s[axis] - 2 * r, 0.0f);
      if (axis == 0) n.shape = std::make_unique<btCapsuleShapeX>(r, h);
      else if (axis == 1) n.shape = std::make_unique<btCapsuleShape>(r, h);
      else n.shape = std::make_unique<btCapsuleShapeZ>(r, h);
      break;
    }
    case Collider::Shape::Mesh: {
      auto& m = static_cast<MeshCollider&>(c);
      std::vector<Vector3> verts;
      std::vector<int> idx;
      meshTriangles(m, verts, idx);
      Vector3 ls = c.transform().lossyScale();
      if (idx.size() >= 3) {
        n.mesh = std::make_unique<btTriangleMesh>(true, false);
        for (size_t i = 0; i + 2 < idx.size(); i += 3)
          n.mesh->addTriangle(toBt(Vector3::scale(verts[size_t(idx[i])], ls)), toBt(Vector3::scale(verts[size_t(idx[i + 1])], ls)),
                              toBt(Vector3::scale(verts[size_t(idx[i + 2])], ls)), true);
        // The shape reads the triangles from n.mesh without copying them, which is why both go to
        // the graveyards together.
        n.shape = std::make_unique<btBvhTriangleMeshShape>(n.mesh.get(), true, true);
      } else {
        n.shape = std::make_unique<btEmptyShape>();
      }
      break;
    }
  }
  n.shape->setUserPointer(&c);
  n.shapeDirty = false;
}

void PhysicsWorld::placeCollider(ColliderNode& n) {
  Collider& c = *n.self;
  // Also covers a collider that has changed bodies: the old one forgets it before the new one is
  // looked up.
  unplaceCollider(n);
  if (n.shapeDirty) buildShape(n);
  n.trigger = c.isTrigger();
  n.layer = c.gameObject().layer();
  n.placementDirty = false;
  BodyNode* owner = findOwner(c);
  if (owner) {
    n.owner = owner;
    n.ownerTransform = owner->transform;
    owner->carried.push_back(&n);
    owner->dirty = true;
    queueBody(*owner);
    // Measured up to the body, so the body's own movement leaves the stamp as it is.
    n.stamp = chainStamp(&c.transform(), &owner->self->transform());
    return;   // the body's rebuild places it
  }
  n.actor = std::make_unique<Actor>();
  Actor& a = *n.actor;
  a.object = new btCollisionObject();
  a.object->setCollisionShape(n.shape.get());
  a.object->setWorldTransform(colliderWorld(c));
  a.object->setUserPointer(&a);
  a.single = &c;
  a.trigger = n.trigger;
  refreshActorLayers(a);
  addActor(a, false);
  n.stamp = chainStamp(&c.transform(), nullptr);
}

void PhysicsWorld::rebuildBody(BodyNode& b) {
  // Shape, mass and layers change below, so the body is taken out first and pairs are formed anew
  // when it returns.
  if (b.actor.inWorld) removeActor(b.actor);
  Transform& t = b.self->transform();
  btTransform bodyWorld = poseOf(t);
  btTransform toLocal = bodyWorld.inverse();
  b.scale = absScale(t);
  std::vector<ColliderNode*> solids;
  for (ColliderNode* c : b.carried) {
    if (c->shapeDirty) buildShape(*c);
    c->local = toLocal * colliderWorld(*c->self);
    c->stamp = chainStamp(&c->self->transform(), &t);
    // Triggers stay out of the compound, because the no-response flag holds for a whole Bullet
    // object. Each gets an actor of its own that placeRiders moves along.
    if (!c->trigger) {
      solids.push_back(c);
      continue;
    }
    if (!c->actor) {
      c->actor = std::make_unique<Actor>();
      c->actor->object = new btCollisionObject();
      c->actor->object->setUserPointer(c->actor.get());
    } else if (c->actor->inWorld) {
      removeActor(*c->actor);
    }
    Actor& a = *c->actor;
    a.object->setCollisionShape(c->shape.get());
    a.object->setWorldTransform(b.rigid->getWorldTransform() * c->local);
    a.single = c->self;
    a.body = &b;
    a.trigger = true;
    refreshActorLayers(a);
    addActor(a, false);
  }
  // Still referenced by the rigid body until setCollisionShape below, so it is parked rather than
  // freed.
  if (b.compound) graveyard_.push_back(std::move(b.compound));
  b.actor.children.clear();
  b.actor.single = nullptr;
  b.actor.compound = false;
  if (solids.empty()) {
    b.rigid->setCollisionShape(&emptyShape());
  } else if (solids.size() == 1 && &solids[0]->self->transform() == &t && nearIdentity(solids[0]->local)) {
    // A lone collider on the body's own object with no offset needs no compound; otherwise the
    // compound's child transform carries the offset.
    b.rigid->setCollisionShape(solids[0]->shape.get());
    b.actor.single = solids[0]->self;
  } else {
    b.compound = std::make_unique<btCompoundShape>(solids.size() > 8, int(solids.size()));
    for (ColliderNode* c : solids) {
      b.compound->addChildShape(c->local, c->shape.get());
      // Pushed in step with addChildShape, so Bullet's child index is also the index colliderOf
      // uses.
      b.actor.children.push_back(c->self);
    }
    b.rigid->setCollisionShape(b.compound.get());
    b.actor.compound = true;
  }
  // After setCollisionShape, since the inertia is worked out from the current shape.
  applyMass(b);
  refreshActorLayers(b.actor);
  addActor(b.actor, true);
  b.dirty = false;
}

void PhysicsWorld::refreshActorLayers(Actor& a) {
  a.layerBits = 0;
  a.collideMask = 0;
  auto add = [&](const Collider* c) {
    if (!c) return;
    int l = c->gameObject().layer();
    // A compound on layers 0 and 3 gets bits 0x9 and may meet whatever either layer may meet.
    a.layerBits |= 1u << l;
    a.collideMask |= collide_[l];
  };
  add(a.single);
  for (const Collider* c : a.children) add(c);
}

void PhysicsWorld::addActor(Actor& a, bool isBody) {
  btCollisionObject& o = *a.object;
  o.setFriction(kDefaultFrictionRoot);
  int flags = o.getCollisionFlags();
  if (usesMaterials(a)) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  else flags &= ~btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (a.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  else flags &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
  if (!isBody) {
    flags &= ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    // Triggers riding a body move with it and stay awake; the rest is static.
    flags |= a.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  }
  o.setCollisionFlags(flags);
  if (isBody) {
    world_->addRigidBody(static_cast<btRigidBody*>(&o));
  } else {
    // A static object marked asleep reads as inactive, which collectContacts needs to recognise a
    // pair at rest.
    o.forceActivationState(a.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    world_->addCollisionObject(&o);
  }
  a.inWorld = true;
}

void PhysicsWorld::removeActor(Actor& a) {
  if (!a.inWorld) return;
  if (a.isBody) world_->removeRigidBody(static_cast<btRigidBody*>(a.object));
  else world_->removeCollisionObject(a.object);
  a.inWorld = false;
}

Actor::~Actor() {
  if (!isBody) delete object;   // bodies own their btRigidBody
}

// A changed layer matrix: every object is filtered again.
void PhysicsWorld::readdAll() {
  readdAll_ = false;
  for (ColliderNode* c : colliders_)
    if (c->actor && c->actor->inWorld) {
      removeActor(*c->actor);
      refreshActorLayers(*c->actor);
      addActor(*c->actor, false);
    }
  for (BodyNode* b : bodies_)
    if (b->actor.inWorld) {
      removeActor(b->actor);
      refreshActorLayers(b->actor);
      addActor(b->actor, true);
    }
}

// ---------------------------------------------------------------- body properties

void PhysicsWorld::applyMass(BodyNode& b) {
  // Bullet takes mass 0 as immovable, so a dynamic body gets at least 1e-4.
  float m = b.kinematic ? 0.0f : std::max(b.self->mass(), 1e-4f);
  btVector3 inertia(0, 0, 0);
  if (m > 0) b.rigid->getCollisionShape()->calculateLocalInertia(m, inertia);
  b.rigid->setMassProps(m, inertia);
  b.rigid->updateInertiaTensor();
}

void PhysicsWorld::applyDamping(BodyNode& b) {
  // Bullet scales velocity by (1 - d)^dt per step; we want 1 / (1 + drag * dt).
  auto convert = [&](float drag) {
    if (drag <= 0) return 0.0f;
    // Solving (1 - d)^dt = 1 / (1 + drag * dt) for d gives this. Drag 1 at dt 0.02 yields d of
    // about 0.63, and a step then keeps 1 / 1.02 of the speed. As dt is part of it, step applies
    // the damping again when dt changes.
    return clamp(1.0f - std::pow(1.0f + drag * dt_, -1.0f / dt_), 0.0f, 1.0f);
  };
  b.rigid->setDamping(convert(b.self->drag()), convert(b.self->angularDrag()));
}

void PhysicsWorld::applyGravity(BodyNode& b) {
  // The flag keeps Bullet from writing the world's gravity into the body when it is added or when
  // the world's value changes.
  int flags = b.rigid->getFlags();
  if (b.self->useGravity()) {
    b.rigid->setFlags(flags & ~BT_DISABLE_WORLD_GRAVITY);
    b.rigid->setGravity(toBt(gravity_));
  } else {
    b.rigid->setFlags(flags | BT_DISABLE_WORLD_GRAVITY);
    b.rigid->setGravity(btVector3(0, 0, 0));
  }
}

void PhysicsWorld::applyFreeze(BodyNode& b) {
  const PhysicsBody& s = *b.self;
  b.rigid->setAngularFactor(btVector3(s.freezeRotationX() ? 0 : 1, s.freezeRotationY() ? 0 : 1, s.freezeRotationZ() ? 0 : 1));
}

void PhysicsWorld::applyKinematic(BodyNode& b) {
  bool inWorld = b.actor.inWorld;
  // Bullet sorts bodies into static and moving ones as they are added, so the change is made
  // outside the world.
  if (inWorld) removeActor(b.actor);
  b.kinematic = b.self->isKinematic();
  int flags = b.rigid->getCollisionFlags();
  b.rigid->setCollisionFlags(b.kinematic ? flags | btCollisionObject::CF_KINEMATIC_OBJECT
                                         : flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
  b.rigid->setLinearVelocity(btVector3(0, 0, 0));
  b.rigid->setAngularVelocity(btVector3(0, 0, 0));
  b.rigid->setInterpolationWorldTransform(b.rigid->getWorldTransform());
  applyMass(b);
  if (b.kinematic) {
    b.rigid->forceActivationState(DISABLE_DEACTIVATION);
  } else {
    b.rigid->forceActivationState(ACTIVE_TAG);
    b.rigid->activate(true);
  }
  if (inWorld) addActor(b.actor, true);
  // Makes the next step write a dynamic body's pose at least once, even if the body falls asleep
  // in it.
  b.wasActive = true;
}

void PhysicsWorld::teleport(BodyNode& b, const btTransform& t) {
  b.rigid->setWorldTransform(t);
  // Both transforms are set, so the jump does not read as velocity.
  b.rigid->setInterpolationWorldTransform(t);
  if (b.actor.inWorld) world_->updateSingleAabb(b.rigid.get());
  if (!b.kinematic) b.rigid->activate(true);
  placeRiders(b);
}

void PhysicsWorld::placeRiders(BodyNode& b) {
  // Bullet does not know that triggers ride the body; they are moved here by hand, box included.
  for (ColliderNode* c : b.carried)
    if (c->actor && c->actor->inWorld) {
      c->actor->object->setWorldTransform(b.rigid->getWorldTransform() * c->local);
      world_->updateSingleAabb(c->actor->object);
    }
}

// ---------------------------------------------------------------- keeping in step

// A collider whose transform (or one above it) was reported moved.
void PhysicsWorld::colliderMoved(ColliderNode& n) {
  if (n.placementDirty) return;   // placed from scratch anyway
  Collider& c = *n.self;
  // The stamp of a rider covers the way up to its body: unchanged means the body moved as a whole,
  // and bodyMoved deals with that.
  if (n.owner) {
    // Moved within the body, or out of it; the body's own moves carry it.
    if (n.transform != n.ownerTransform && chainStamp(n.transform, n.ownerTransform) != n.stamp) queueCollider(n);
    return;
  }
  uint64_t s = chainStamp(n.transform, nullptr);
  // The same move can be reported several times, through the object and its parents; the stamp
  // lets the repeats fall out.
  if (s == n.stamp) return;
  n.stamp = s;
  if (findOwner(c)) {
    queueCollider(n);   // now below a body
  } else if (!(absScale(c.transform()) == n.scale)) {
    n.shapeDirty = true;
    queueCollider(n);
  } else if (n.actor) {
    n.actor->object->setWorldTransform(colliderWorld(c));
    world_->updateSingleAabb(n.actor->object);
  }
}

// A body whose transform (or one above it) was reported moved: a script placed it.
void PhysicsWorld::bodyMoved(BodyNode& b) {
  uint64_t stamp = chainStamp(b.transform, nullptr);
  // Also drops notices that follow writeBack, which stores the new stamp itself.
  if (stamp == b.stamp) return;
  b.stamp = stamp;
  if (!(absScale(*b.transform) == b.scale)) {
    // A collider's world scale includes the body's, so the carried shapes are out of date too.
    for (ColliderNode* c : b.carried) c->shapeDirty = true;
    b.dirty = true;
    queueBody(b);
  }
  teleport(b, poseOf(*b.transform));
}

// Visits what the physics follows on t and below it (TransformWatch counts say where).
void PhysicsWorld::visitMoved(Transform& t) {
  // Counts cover a transform and what is below it. With 3 here and 1 on each of two children, 1 is
  // its own; at 0 the components need no search.
  uint32_t own = TransformWatch::count(t);
  for (Transform* child : t.children()) own -= TransformWatch::count(*child);
  if (own > 0)
    for (Component* comp : t.gameObject().components()) {
      // Only what joined this world (another engine's objects are not ours to place).
      if (auto* b = dynamic_cast<PhysicsBody*>(comp); b && b->node_ && b->node_->world == this) bodyMoved(*b->node_);
      else if (auto* c = dynamic_cast<Collider*>(comp); c && c->node_ && c->node_->world == this) colliderMoved(*c->node_);
    }
  for (Transform* child : t.children())
    if (TransformWatch::count(*child) > 0) visitMoved(*child);
}

void PhysicsWorld::flushMoves() {
  // Bodies before colliders within one object would not matter: a collider's check reads the
  // transforms, not the body.
  movedScratch_.swap(moved_);
  // Walks the swapped-out list, so a notice raised meanwhile lands in moved_ for later. Destroyed
  // transforms come back null.
  for (const Ref<Transform>& r : movedScratch_)
    if (Transform* t = r.get()) visitMoved(*t);
  movedScratch_.clear();
}

// The order matters: moves queue colliders and bodies, placing colliders queues bodies, and
// rebuilt bodies drop their last pointers to retired shapes, which are then freed. Queries call
// this too, so changes show without waiting for a step.
void PhysicsWorld::prepare() {
  if (readdAll_) readdAll();
  if (!moved_.empty()) flushMoves();
  if (!dirtyColliders_.empty()) {
    // Placing may queue bodies, never colliders.
    dirtyScratch_.swap(dirtyColliders_);
    for (ColliderNode* n : dirtyScratch_)
      if (n->placementDirty) placeCollider(*n);
    dirtyScratch_.clear();
  }
  if (!dirtyBodies_.empty()) {
    dirtyBodyScratch_.swap(dirtyBodies_);
    for (BodyNode* b : dirtyBodyScratch_) {
      b->queued = false;
      if (b->dirty) rebuildBody(*b);
      if (b->movePos || b->moveRot) {
        // Starting from the current pose keeps the half that was not asked for: a move of position
        // alone leaves the rotation.
        btTransform target = b->rigid->getWorldTransform();
        if (b->movePos) target.setOrigin(toBt(b->targetPos));
        if (b->moveRot) target.setRotation(toBt(b->targetRot));
        b->movePos = b->moveRot = false;
        if (b->kinematic) {
          b->rigid->setWorldTransform(target);   // Bullet turns the move into this step's velocity
          b->kinematicMoved = true;
        } else {
          teleport(*b, target);
        }
      }
    }
    dirtyBodyScratch_.clear();
  }
  if (!graveyard_.empty()) graveyard_.clear();
  if (!meshGraveyard_.empty()) meshGraveyard_.clear();
}

void PhysicsWorld::applySprings() {
  for (JointNode* j : joints_) {
    SpringJoint& s = *j->self;
    PhysicsBody* own = s.getComponent<PhysicsBody>();
    if (!own || !own->node_) continue;
    BodyNode& a = *own->node_;
    PhysicsBody* other = s.connectedBody.get();
    BodyNode* bn = other && other->node_ ? other->node_ : nullptr;
    const btTransform& ta = a.rigid->getWorldTransform();
    btVector3 pa = ta * toBt(s.anchor);
    // Done once, and again when the connected body changes: the connected anchor is put where the
    // own anchor is now, so both ends start at the same point.
    if (s.autoConfigureConnectedAnchor && (!j->configured || !(j->configuredFor == s.connectedBody))) {
      s.connectedAnchor = toHc(bn ? bn->rigid->getWorldTransform().inverse() * pa : pa);
      j->configured = true;
      j->configuredFor = s.connectedBody;
    }
    // Without a connected body the anchor is a fixed point in the world.
    btVector3 pb = bn ? bn->rigid->getWorldTransform() * toBt(s.connectedAnchor) : toBt(s.connectedAnchor);
    btVector3 d = pb - pa;
    float dist = d.length();
    float lo = std::max(0.0f, s.minDistance), hi = std::max(lo, s.maxDistance);
    // Between lo and hi the spring is slack. With 1 and 3, a distance of 4 gives 1 and pulls,
    // while 0.5 gives -0.5 and pushes.
    float stretch = dist > hi ? dist - hi : dist < lo ? dist - lo : 0.0f;
    if (stretch == 0.0f || dist < 1e-6f) continue;
    btVector3 dir = d / dist;
    btVector3 va = a.rigid->getVelocityInLocalPoint(pa - ta.getOrigin());
    btVector3 vb = bn ? bn->rigid->getVelocityInLocalPoint(pb - bn->rigid->getWorldTransform().getOrigin()) : btVector3(0, 0, 0);
    float rate = (vb - va).dot(dir);
    // rate is positive while the ends move apart, so the damper then adds to the pull; it works
    // against the motion either way.
    btVector3 force = dir * (s.spring * stretch + s.damper * rate);
    // A force this small must not keep waking a body that has come to rest.
    if (force.length2() < 1e-10f && !a.rigid->isActive()) continue;
    a.rigid->activate();
    // Forces act at the anchors, as offsets from each body's origin, so an anchor off the centre
    // also turns the body.
    a.rigid->applyForce(force, pa - ta.getOrigin());
    if (bn) {
      bn->rigid->activate();
      bn->rigid->applyForce(-force, pb - bn->rigid->getWorldTransform().getOrigin());
    }
  }
}

// A dynamic body's pose after the step (or a kinematic one's after movePosition) goes to its
// transform. That is not a script's move, so the notice it raises is kept quiet; things that
// merely sit below the body (mesh colliders, bodies of their own) are visited as moved.
void PhysicsWorld::writeBack(BodyNode& b) {
  const btTransform& w = b.rigid->getWorldTransform();
  Transform& t = *b.transform;
  quiet_ = true;
  t.setPositionAndRotation(toHc(w.getOrigin()), toHc(w.getRotation()));
  quiet_ = false;
  // Without the new stamp the body's next report would look like a script's move and teleport it.
  b.stamp = chainStamp(&t, nullptr);
  placeRiders(b);
  // The expected count is the body and its carried colliders; a higher one means something else is
  // watched below and has to follow.
  if (TransformWatch::count(t) > 1 + b.carried.size()) transformMoved(t);
}

void PhysicsWorld::step(float dt) {
  if (dt != dt_ && dt > 0) {
    dt_ = dt;
    for (BodyNode* b : bodies_) applyDamping(*b);
  }
  prepare();
  applySprings();
  // Zero substeps makes Bullet advance by exactly dt, once, without keeping leftover time.
  world_->stepSimulation(dt, 0, dt);
  // Dynamic bodies that moved write their pose back; a body falling asleep writes once more.
  for (size_t i = 0, n = bodies_.size(); i < n; ++i) {
    BodyNode* b = bodies_[i];
    if (!b->actor.inWorld) continue;
    bool write;
    if (b->kinematic) {
      write = b->kinematicMoved;
      b->kinematicMoved = false;
    } else {
      bool active = b->rigid->isActive();
      write = active || b->wasActive;
      b->wasActive = active;
    }
    if (write) writeBack(*b);
  }
  // Records are made here and sent later by deliver, so contact callbacks do not run inside the
  // step.
  collectContacts();
}

}  // namespace detail

// ---------------------------------------------------------------- the system

PhysicsSystem::PhysicsSystem() : world_(std::make_unique<detail::PhysicsWorld>()) {}
PhysicsSystem::~PhysicsSystem() = default;
void PhysicsSystem::simulate(float dt) { world_->step(dt); }
void PhysicsSystem::deliverContacts() { world_->deliver(); }
// Contacts of the old scene are dropped without exit callbacks.
void PhysicsSystem::sceneUnloading() { world_->clearContacts(); }

HC_REGISTER_SYSTEM(PhysicsSystem);

}  // namespace hc
