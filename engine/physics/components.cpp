// The physics components: bodies, colliders, spring joints and materials, as the scene sees
// them. The world (world.cpp) does the Bullet side.
#include <algorithm>
#include <cmath>

#include "engine/core/data_file.h"
#include "engine/physics/convert.h"
#include "engine/physics/world.h"

namespace hc {

using detail::PhysicsWorld;
using detail::toBt;
using detail::toHc;

// ---------------------------------------------------------------- materials

const AssetKind& PhysicsMaterial::assetKind() {
  // A function-local static is built once, on the first call, so the reference handed out stays
  // valid and is the same for each caller.
  static const AssetKind kind{"physics material", "physics", ".json"};
  return kind;
}

namespace {
// A physics material file: its fields, all at least 0.
struct PhysicsMaterialFile {
  using Self = PhysicsMaterialFile;
  // The zeros are only placeholders: loadAsset fills the record with a new material's defaults
  // before reading the file into it.
  float dynamicFriction = 0, staticFriction = 0, bounciness = 0;
  static void reflect(RecordReflector<PhysicsMaterialFile>& r) {
    r.HC_FIELD(dynamicFriction).HC_FIELD(staticFriction).HC_FIELD(bounciness);
  }
};
}  // namespace

// Reads into a separate record that starts from the defaults of a new PhysicsMaterial, so a field
// the read leaves untouched keeps its default. The result is either a fully checked material or
// null, with `status` telling why and the problem logged here.
std::shared_ptr<PhysicsMaterial> PhysicsMaterial::loadAsset(const std::string& path, Status& status) {
  auto m = std::make_shared<PhysicsMaterial>();
  PhysicsMaterialFile file{m->dynamicFriction, m->staticFriction, m->bounciness};
  status = readRecordFile(path, fileLimit::kAsset, file);
  // The test of `status` inside the loop lets the first problem win: with dynamicFriction -0.1 and
  // bounciness -1, the error names dynamicFriction. A failed read also skips these checks, so its
  // own message survives.
  for (auto [name, value] : {std::pair{"dynamicFriction", file.dynamicFriction},
                             std::pair{"staticFriction", file.staticFriction}, std::pair{"bounciness", file.bounciness}})
    if (status && value < 0) status = fileProblem(path, name, "must be a number of at least 0");
  if (!status) {
    logError(status.error);
    return nullptr;
  }
  m->dynamicFriction = file.dynamicFriction;
  m->staticFriction = file.staticFriction;
  m->bounciness = file.bounciness;
  return m;
}

// ---------------------------------------------------------------- bodies

namespace {
// Components join the running engine's world; once in, they talk to the world they joined.
PhysicsWorld* world() { return PhysicsWorld::current(); }
}  // namespace

// With no running world the body has no node_. The setters below then just store their fields, and
// velocities read as zero.
void PhysicsBody::onActivated() {
  if (PhysicsWorld* w = world()) w->addBody(*this);
}
// Leaves through node_->world, the world it joined, since the current one may be another or none
// by now.
void PhysicsBody::onDeactivated() {
  if (node_) node_->world->removeBody(*this);
}
// Covers a body destroyed while it is still in a world, which would otherwise keep a node pointing
// at freed memory.
PhysicsBody::~PhysicsBody() {
  if (node_) node_->world->removeBody(*this);
}

namespace {
// A NaN or infinity would poison the whole simulation island; refuse it where it comes in.
bool finite(float v, const char* what, const Component& c) {
  // On false the setters return before storing anything, so the last good value stays in force.
  if (std::isfinite(v)) return true;
  logError("PhysicsBody on ", c.name(), ": ", what, " must be a finite number (", v, " ignored)");
  return false;
}
}  // namespace

// The mass is stored even outside a world. Only NaN and infinity are refused here: zero and
// negative values are stored as given, which is why the force methods put a floor under mass_.
void PhysicsBody::setMass(float kg) {
  if (!finite(kg, "mass", *this)) return;
  mass_ = kg;
  if (node_) node_->world->applyMass(*node_);
}

// applyDamping is handed the node and not the new value, so the field has to be set before the
// call. The same order holds in the other setters.
void PhysicsBody::setDrag(float perSecond) {
  if (!finite(perSecond, "drag", *this)) return;
  drag_ = perSecond;
  if (node_) node_->world->applyDamping(*node_);
}

void PhysicsBody::setAngularDrag(float perSecond) {
  if (!finite(perSecond, "angularDrag", *this)) return;
  angularDrag_ = perSecond;
  if (node_) node_->world->applyDamping(*node_);
}

void PhysicsBody::setUseGravity(bool on) {
  useGravity_ = on;
  if (!node_) return;
  node_->world->applyGravity(*node_);
  // Bullet does not move a sleeping body, so without the wake one that had gravity switched on
  // would stay hanging in the air until something else disturbed it.
  if (!node_->kinematic) node_->world->wake(*node_);
}

void PhysicsBody::setKinematic(bool kinematic) {
  isKinematic_ = kinematic;
  // Compared with the node's flag, the state the world works by, rather than with isKinematic_, so
  // repeating the same value does not redo the switch.
  if (node_ && node_->kinematic != kinematic) node_->world->applyKinematic(*node_);
}

void PhysicsBody::setFreezeRotation(bool x, bool y, bool z) {
  freezeRotationX_ = x;
  freezeRotationY_ = y;
  freezeRotationZ_ = z;
  if (node_) node_->world->applyFreeze(*node_);
}

Vector3 PhysicsBody::velocity() const { return node_ ? toHc(node_->rigid->getLinearVelocity()) : Vector3{}; }
Vector3 PhysicsBody::angularVelocity() const { return node_ ? toHc(node_->rigid->getAngularVelocity()) : Vector3{}; }

// Outside a world, or on a kinematic body, the value is dropped and not remembered for later. The
// activate call matters because Bullet does not integrate a sleeping body, so the new velocity
// would otherwise move nothing.
void PhysicsBody::setVelocity(const Vector3& v) {
  if (!node_ || node_->kinematic) return;
  node_->rigid->setLinearVelocity(toBt(v));
  node_->rigid->activate(true);
}

void PhysicsBody::setAngularVelocity(const Vector3& w) {
  if (!node_ || node_->kinematic) return;
  node_->rigid->setAngularVelocity(toBt(w));
  node_->rigid->activate(true);
}

Vector3 PhysicsBody::pointVelocity(const Vector3& p) const {
  if (!node_) return {};
  // Despite its name, the Bullet call wants the offset from the centre of mass in world axes, not
  // rotated into the body's. It returns linear velocity plus spin cross offset: in Bullet's axes,
  // a spin of (0, 2, 0) at offset (3, 0, 0) adds (0, 0, -6).
  return toHc(node_->rigid->getVelocityInLocalPoint(toBt(p) - node_->rigid->getCenterOfMassPosition()));
}

// Force and Acceleration add up in Bullet until it steps, while Impulse and VelocityChange alter
// the velocity at once. For a body of mass 2 given 10 along one free axis: Force accelerates it by
// 5, Acceleration applies 20 and so accelerates it by 10, Impulse adds 5 to its velocity and
// VelocityChange adds 10.
void PhysicsBody::addForce(const Vector3& force, ForceMode mode) {
  if (!node_ || node_->kinematic) return;
  btRigidBody& rb = *node_->rigid;
  // The floor keeps a zero or negative mass_ from cancelling or reversing the force in
  // Acceleration mode.
  float m = std::max(mass_, 1e-4f);
  switch (mode) {
    case ForceMode::Force: rb.applyCentralForce(toBt(force)); break;
    case ForceMode::Acceleration: rb.applyCentralForce(toBt(force * m)); break;
    case ForceMode::Impulse: rb.applyCentralImpulse(toBt(force)); break;
    // Bullet applies the linear factor itself for forces and impulses, but not in
    // setLinearVelocity. Without it here, a change could push the body along a locked axis.
    case ForceMode::VelocityChange: rb.setLinearVelocity(rb.getLinearVelocity() + toBt(force) * rb.getLinearFactor()); break;
  }
  rb.activate(true);
}

// rotation() returns a queued moveRotation target if there is one, so the force already follows
// the new facing before the move has been carried out.
void PhysicsBody::addRelativeForce(const Vector3& localForce, ForceMode mode) { addForce(rotation() * localForce, mode); }

void PhysicsBody::addForceAtPosition(const Vector3& force, const Vector3& worldPosition, ForceMode mode) {
  if (!node_ || node_->kinematic) return;
  btRigidBody& rb = *node_->rigid;
  // The lever arm from the centre of mass, in world axes. A force whose line misses the centre
  // also turns the body.
  btVector3 rel = toBt(worldPosition) - rb.getCenterOfMassPosition();
  float m = std::max(mass_, 1e-4f);
  switch (mode) {
    case ForceMode::Force: rb.applyForce(toBt(force), rel); break;
    case ForceMode::Acceleration: rb.applyForce(toBt(force * m), rel); break;
    case ForceMode::Impulse: rb.applyImpulse(toBt(force), rel); break;
    // Sent as an impulse of mass times change, since setting the linear velocity would lose the
    // spin. With mass 2 and a change of 3, the impulse is 6 and the centre gains 3, with the
    // turning on top.
    case ForceMode::VelocityChange: rb.applyImpulse(toBt(force * m), rel); break;
  }
  rb.activate(true);
}

void PhysicsBody::addTorque(const Vector3& torque, ForceMode mode) {
  if (!node_ || node_->kinematic) return;
  btRigidBody& rb = *node_->rigid;
  btVector3 t = toBt(torque);
  switch (mode) {
    case ForceMode::Force: rb.applyTorque(t); break;
    case ForceMode::Acceleration: {
      // Torque is inertia times angular acceleration, but Bullet keeps the inverse tensor, so it
      // is inverted back first. An axis with infinite inertia has a zero there, which leaves the
      // matrix without an inverse; the determinant test then applies no torque.
      const btMatrix3x3& inv = rb.getInvInertiaTensorWorld();
      if (std::fabs(inv.determinant()) > 1e-12f) rb.applyTorque(inv.inverse() * t);
      break;
    }
    case ForceMode::Impulse: rb.applyTorqueImpulse(t); break;
    // As with the linear case, setAngularVelocity ignores the angular factor, so it is multiplied
    // in to keep locked axes still.
    case ForceMode::VelocityChange: rb.setAngularVelocity(rb.getAngularVelocity() + t * rb.getAngularFactor()); break;
  }
  rb.activate(true);
}

// A queued target comes first, so reading straight after movePosition gives the new place although
// the Bullet body has not moved yet. Position and rotation are queued separately: moving one
// leaves the other read from the body.
Vector3 PhysicsBody::position() const {
  if (node_ && node_->movePos) return node_->targetPos;
  return node_ ? toHc(node_->rigid->getWorldTransform().getOrigin()) : transform().position();
}

Quaternion PhysicsBody::rotation() const {
  if (node_ && node_->moveRot) return node_->targetRot;
  return node_ ? toHc(node_->rigid->getWorldTransform().getRotation()) : transform().rotation();
}

// Inside a world the move is only queued, and a second call before it is carried out replaces the
// target. Outside one, the transform moves at once.
void PhysicsBody::movePosition(const Vector3& p) {
  if (!node_) {
    transform().setPosition(p);
    return;
  }
  node_->movePos = true;
  node_->targetPos = p;
  node_->world->bodyMoveQueued(*node_);
}

void PhysicsBody::moveRotation(const Quaternion& q) {
  if (!node_) {
    transform().setRotation(q);
    return;
  }
  node_->moveRot = true;
  // Brought to unit length because rotation() hands this target out as it stands while the move is
  // pending.
  node_->targetRot = q.normalized();
  node_->world->bodyMoveQueued(*node_);
}

bool PhysicsBody::isSleeping() const { return node_ && node_->rigid->getActivationState() == ISLAND_SLEEPING; }

void PhysicsBody::wakeUp() {
  if (node_ && !node_->kinematic) node_->rigid->activate(true);
}

// The velocities are cleared before the state is set, so a later wakeUp does not resume the old
// motion.
void PhysicsBody::sleep() {
  if (!node_ || node_->kinematic) return;
  node_->rigid->setLinearVelocity(btVector3(0, 0, 0));
  node_->rigid->setAngularVelocity(btVector3(0, 0, 0));
  node_->rigid->setActivationState(ISLAND_SLEEPING);
}

// ---------------------------------------------------------------- colliders

void Collider::onActivated() {
  if (PhysicsWorld* w = world()) w->addCollider(*this);
}
void Collider::onDeactivated() {
  if (node_) node_->world->removeCollider(*this);
}
Collider::~Collider() {
  if (node_) node_->world->removeCollider(*this);
}

void Collider::setTrigger(bool trigger) {
  if (trigger == isTrigger_) return;
  isTrigger_ = trigger;
  // False says that the shape itself is unchanged; shapeChanged below passes true.
  if (node_) node_->world->colliderChanged(*node_, false);
}

void Collider::shapeChanged() {
  if (node_) node_->world->colliderChanged(*node_, true);
}

void Collider::resolveMaterial() const {
  if (resolved_) return;
  // Set before the asset is fetched, so a missing or bad one is tried and logged once, not on each
  // read of the material.
  resolved_ = true;
  if (!inUse_ && !material_.empty()) inUse_ = material_.get();   // logs when the asset is missing or bad
}

void Collider::materialChanged() {
  if (node_) node_->world->materialChanged(*node_);
}

// With no material in use, the one static default object is returned, shared by all such
// colliders. Otherwise the reference lasts only as long as the material is held.
const PhysicsMaterial& Collider::sharedMaterial() const {
  static const PhysicsMaterial kDefaults;
  resolveMaterial();
  return inUse_ ? *inUse_ : kDefaults;
}

// The first call gives this collider a private copy, so writing to it leaves other users of the
// shared material alone. Later calls return the same copy until setSharedMaterial replaces it.
PhysicsMaterial& Collider::material() {
  if (!ownMaterial_) {
    // A copy of what is in use now, so that nothing changes until it is written to.
    inUse_ = std::make_shared<PhysicsMaterial>(sharedMaterial());
    ownMaterial_ = true;
    materialChanged();
  }
  return *inUse_;
}

void Collider::setSharedMaterial(const Asset<PhysicsMaterial>& asset) {
  material_ = asset;
  // resolveMaterial does nothing while resolved_ is set and keeps an existing inUse_, so both must
  // be reset before it runs. The asset is thus fetched here, ahead of telling the world.
  inUse_ = nullptr;
  ownMaterial_ = false;
  resolved_ = false;
  resolveMaterial();
  materialChanged();
}

void Collider::setSharedMaterial(std::shared_ptr<PhysicsMaterial> m) {
  inUse_ = std::move(m);
  ownMaterial_ = false;
  // Marks even a null pointer as settled: null then means the defaults, and the asset in material_
  // is not fetched in its place.
  resolved_ = true;
  materialChanged();
}

PhysicsBody* Collider::attachedBody() const {
  if (!node_) return nullptr;
  node_->world->prepare();   // placing it, or a move since, may change it
  // node_ is tested again because prepare() may have changed it. A collider without an owning body
  // gives null.
  return node_ && node_->owner ? node_->owner->self : nullptr;
}

namespace {

Bounds boundsOfPoints(const Matrix4x4& m, const Vector3* points, size_t count) {
  // No points gives a box of zero size at the matrix's origin. Otherwise the box starts from the
  // first point, since starting from zero would stretch it to take in the world origin.
  if (count == 0) return Bounds{m.multiplyPoint3x4(Vector3{}), {}};
  Vector3 p0 = m.multiplyPoint3x4(points[0]);
  Bounds b{p0, {}};
  for (size_t i = 1; i < count; ++i) b.encapsulate(m.multiplyPoint3x4(points[i]));
  return b;
}

}  // namespace

// Worked out from the fields and the transform, so it holds before the collider's first step
// and while it is disabled.
Bounds Collider::bounds() const {
  const Transform& t = transform();
  Vector3 s = t.lossyScale();
  // A mirrored object has negative scale, which must not turn a radius or length negative.
  Vector3 as{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
  switch (shape()) {
    case Shape::Box: {
      auto& b = static_cast<const BoxCollider&>(*this);
      Vector3 h = b.size() * 0.5f;
      Vector3 corners[8];
      // The low three bits of i choose the signs of x, y and z: i = 5 is +x, -y, +z. All eight
      // corners are transformed, so rotation is accounted for.
      for (int i = 0; i < 8; ++i)
        corners[i] = b.center() + Vector3{i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z};
      return boundsOfPoints(t.localToWorldMatrix(), corners, 8);
    }
    case Shape::Sphere: {
      auto& sp = static_cast<const SphereCollider&>(*this);
      // A sphere stays a sphere under uneven scale and takes the largest axis: radius 0.5 at scale
      // (1, 3, 2) gives 1.5.
      float r = std::fabs(sp.radius()) * std::max({as.x, as.y, as.z});
      return Bounds{t.transformPoint(sp.center()), {r, r, r}};
    }
    case Shape::Capsule: {
      auto& c = static_cast<const CapsuleCollider&>(*this);
      // A direction outside 0 to 2 counts as Y.
      int axis = c.direction() >= 0 && c.direction() <= 2 ? c.direction() : 1;
      float across = axis == 0 ? std::max(as.y, as.z) : axis == 1 ? std::max(as.x, as.z) : std::max(as.x, as.y);
      float r = std::fabs(c.radius()) * across;
      // Half the distance between the centres of the two end caps. At scale 1, height 2 and radius
      // 0.5 give 0.5; height 0.8 would give -0.1, so it is held at 0 and the capsule becomes a
      // sphere.
      float half = std::max(std::fabs(c.height()) * as[axis] * 0.5f - r, 0.0f);
      Vector3 localAxis;
      localAxis[axis] = 1;
      Vector3 mid = t.transformPoint(c.center());
      // Only the rotation is applied, because `half` already includes the scale. The box around
      // the two cap spheres then holds the whole capsule.
      Vector3 along = t.rotation() * localAxis * half;
      Bounds b{mid + along, {r, r, r}};
      b.encapsulate(Bounds{mid - along, {r, r, r}});
      return b;
    }
    case Shape::Mesh: {
      std::vector<Vector3> verts;
      std::vector<int> idx;
      detail::meshTriangles(static_cast<const MeshCollider&>(*this), verts, idx);
      // The indices are not used: a vertex that no triangle refers to still widens the box.
      return boundsOfPoints(t.localToWorldMatrix(), verts.data(), verts.size());
    }
  }
  return {};
}

void MeshCollider::setTriangles(std::vector<Vector3> vertices, std::vector<int> indices) {
  std::vector<int> kept;
  kept.reserve(indices.size());
  size_t dropped = 0;
  // Stops before a trailing partial triangle: 7 indices give two triangles, and the seventh is
  // left out and mentioned in the warning.
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    bool ok = true;
    for (size_t k = 0; k < 3; ++k) ok = ok && indices[i + k] >= 0 && size_t(indices[i + k]) < vertices.size();
    if (!ok) {
      ++dropped;
      continue;
    }
    kept.insert(kept.end(), indices.begin() + long(i), indices.begin() + long(i) + 3);
  }
  if (dropped > 0 || indices.size() % 3 != 0)
    logWarning("mesh collider on ", name(), ": ", dropped, " triangles with indices out of range dropped",
               indices.size() % 3 ? " (and a trailing partial triangle)" : "");
  // Moved only now, as the loop above needs the vertex count. No vertex is removed, so the kept
  // indices still point at the right ones.
  vertices_ = std::move(vertices);
  indices_ = std::move(kept);
  // Makes meshTriangles read these arrays instead of generating a primitive, so it has to be set
  // before the world is told of the change.
  primitive_ = MeshPrimitive::Custom;
  shapeChanged();
}

// Replaces whatever the two vectors held. The primitives are generated around the local origin,
// without the transform, which the caller applies.
void detail::meshTriangles(const MeshCollider& m, std::vector<Vector3>& v, std::vector<int>& idx) {
  v.clear();
  idx.clear();
  Vector3 h = m.primitiveSize() * 0.5f;
  switch (m.primitive()) {
    case MeshPrimitive::Custom:
      v = m.vertices();
      idx = m.indices();
      break;
    case MeshPrimitive::Plane:
      // The plane lies at y = 0 and ignores the size's Y. Both triangles are wound so that (b - a)
      // cross (c - a) points to +Y.
      v = {{-h.x, 0, -h.z}, {h.x, 0, -h.z}, {h.x, 0, h.z}, {-h.x, 0, h.z}};
      idx = {0, 2, 1, 0, 3, 2};
      break;
    case MeshPrimitive::Box:
      for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z});
      // Two triangles a face, in the order -Z, +Z, -Y, +Y, -X, +X. The numbers rely on the bit
      // order of the corners pushed above: 0, 1, 2 and 3 lack bit 2 and so lie at -h.z. Changing
      // that loop means redoing this table.
      idx = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
      break;
  }
}

// ---------------------------------------------------------------- spring joints

void SpringJoint::onActivated() {
  if (PhysicsWorld* w = world()) w->addJoint(*this);
}
void SpringJoint::onDeactivated() {
  if (node_) node_->world->removeJoint(*this);
}
// As with bodies and colliders, a joint destroyed while still joined takes itself out of the world
// it joined.
SpringJoint::~SpringJoint() {
  if (node_) node_->world->removeJoint(*this);
}

// The concrete collider shapes are registered, but not their base Collider.
HC_REGISTER_COMPONENT(PhysicsBody);
HC_REGISTER_COMPONENT(BoxCollider);
HC_REGISTER_COMPONENT(SphereCollider);
HC_REGISTER_COMPONENT(CapsuleCollider);
HC_REGISTER_COMPONENT(MeshCollider);
HC_REGISTER_COMPONENT(SpringJoint);

}  // namespace hc
