// Physics: bodies, colliders, materials, spring joints, contacts and scene queries.
//
// Sections: materials / bodies / colliders / spring joints / queries / the system.
//
// Units are SI: metres, kilograms, seconds, newtons; angular velocity and torque in radians
// (the one place where the API is not in degrees, as they are physical rates, not poses).
//
// How objects become physical:
//   - A collider with no PhysicsBody on its object or a parent is static.
//   - A PhysicsBody carries the solid colliders of its object and of its children (up to a
//     child with a body of its own) as one compound shape; triggers ride along with the body.
//   - The object's lossy scale applies to every shape.
//   - Kinematic bodies follow their transform; dynamic bodies write their pose back to the
//     transform after each step, and a script that sets such a transform moves the body.
//
// Contacts (deliverContacts, once per physics step, after the simulation): trigger enters and
// exits first, then collision enters, stays and exits. Every Script on both objects receives
// them, disabled scripts included, inactive objects not; for a collider on a child of a body
// the body's object receives them too. Triggers need a body (kinematic counts) on one side;
// collisions need a dynamic body on one side. A collider that is disabled, deactivated or
// destroyed ends its contacts at once: the exit callbacks run inside that call, once.
//
// Contacts are followed only where a script can hear of them; a script added to an object that
// lies at rest against another hears of that contact once one of them moves.
//
// Everything runs on the main thread. Field values written directly (or from scene data) take
// effect at the next physics step or query; the setters named "at once" apply immediately. An
// object's new layer reaches the collision filter within 8 physics steps (queries see it at once).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace hc {

namespace detail {
struct BodyNode;
struct ColliderNode;
struct JointNode;
struct MaterialMixer;
class PhysicsWorld;
}  // namespace detail

// ---------------------------------------------------------------- materials

// Surface properties; shared by reference between colliders that name the same asset
// (assets/physics/NAME.json: {"dynamicFriction": 0.6, "staticFriction": 0.6, "bounciness": 0}).
// Changes take effect from the next physics step. Two touching surfaces combine by the mean;
// the static friction holds a contact at rest, the dynamic friction one that slides.
class PhysicsMaterial {
public:
  float dynamicFriction = 0.6f;
  float staticFriction = 0.6f;
  float bounciness = 0.0f;   // 0..1

  static const AssetKind& assetKind();   // "physics material" under assets/physics/, .json
  static std::shared_ptr<PhysicsMaterial> loadAsset(const std::string& path, Status& status);
};

// ---------------------------------------------------------------- bodies

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

class PhysicsBody : public Component {
  HC_COMPONENT(PhysicsBody, Component)
public:
  float mass = 1.0f;               // kg, > 0
  float drag = 0.0f;               // linear damping per second: v *= 1 / (1 + drag * dt) each step
  float angularDrag = 0.05f;       // the same for spinning
  bool useGravity = true;
  bool isKinematic = false;        // moved by its transform or movePosition, pushes dynamic bodies
  bool freezeRotationX = false;    // world axes the body may not turn about
  bool freezeRotationY = false;
  bool freezeRotationZ = false;

  static void reflect(Reflector<PhysicsBody>& r) {
    r.HC_FIELD(mass).HC_FIELD(drag).HC_FIELD(angularDrag).HC_FIELD(useGravity).HC_FIELD(isKinematic)
        .HC_FIELD(freezeRotationX).HC_FIELD(freezeRotationY).HC_FIELD(freezeRotationZ);
  }

  // At once: switching to kinematic stops the body; switching back wakes it.
  void setKinematic(bool kinematic);
  void setFreezeRotation(bool all) { freezeRotationX = freezeRotationY = freezeRotationZ = all; }

  Vector3 velocity() const;                        // m/s
  void setVelocity(const Vector3& v);              // at once; wakes the body
  Vector3 angularVelocity() const;                 // rad/s, world axes
  void setAngularVelocity(const Vector3& w);       // at once; wakes the body
  Vector3 pointVelocity(const Vector3& worldPoint) const;

  // Force and Acceleration act over the next step; Impulse and VelocityChange change the
  // velocity at once. Acceleration and VelocityChange ignore the mass. All wake the body.
  void addForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  void addForceAtPosition(const Vector3& force, const Vector3& worldPosition, ForceMode mode = ForceMode::Force);
  void addTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
  void addRelativeForce(const Vector3& localForce, ForceMode mode = ForceMode::Force);

  // The pose the body has in the simulation (the transform's until the body first steps).
  Vector3 position() const;
  Quaternion rotation() const;
  // Moves the body at the next step: a kinematic body travels there (pushing what it meets),
  // a dynamic one is placed there keeping its velocity.
  void movePosition(const Vector3& worldPosition);
  void moveRotation(const Quaternion& worldRotation);

  bool isSleeping() const;
  void wakeUp();
  void sleep();

  void onActivated() override;
  void onDeactivated() override;
  ~PhysicsBody() override;

private:
  friend class detail::PhysicsWorld;
  detail::BodyNode* node_ = nullptr;   // engine side, while the body is in the world
};

// ---------------------------------------------------------------- colliders

// The base of the shapes. Pointers to colliders handed out by callbacks and queries are
// valid until the end of the frame; keep Ref<Collider> across frames.
class Collider : public Component {
  HC_COMPONENT(Collider, Component)
public:
  bool isTrigger = false;          // reports overlaps, takes no part in the solver
  Asset<PhysicsMaterial> material; // by name under assets/physics/; empty: the defaults

  static void reflect(Reflector<Collider>& r) { r.HC_FIELD(isTrigger).HC_FIELD(material); }

  // The material in use, never null: the named asset (shared with every collider naming it),
  // one given with setSharedMaterial, or this collider's own default material.
  const std::shared_ptr<PhysicsMaterial>& sharedMaterial();
  void setSharedMaterial(std::shared_ptr<PhysicsMaterial> m);   // nullptr: back to the defaults

  // The world-space axis-aligned box around the shape as it is now (placement and scale).
  Bounds bounds() const;
  // The body that carries this collider, or nullptr when it is static (or not in the world).
  PhysicsBody* attachedBody() const;

  void onActivated() override;
  void onDeactivated() override;
  ~Collider() override;

  enum class Shape { Box, Sphere, Capsule, Mesh };
  virtual Shape shape() const = 0;

protected:
  friend class detail::PhysicsWorld;
  friend struct detail::MaterialMixer;
  detail::ColliderNode* node_ = nullptr;
  std::shared_ptr<PhysicsMaterial> material_;   // resolved or own
};

class BoxCollider final : public Collider {
  HC_COMPONENT(BoxCollider, Collider)
public:
  Vector3 center;                  // in the object's local space
  Vector3 size = Vector3::one();
  static void reflect(Reflector<BoxCollider>& r) { r.HC_FIELD(center).HC_FIELD(size); }
  Shape shape() const override { return Shape::Box; }
};

class SphereCollider final : public Collider {
  HC_COMPONENT(SphereCollider, Collider)
public:
  Vector3 center;
  float radius = 0.5f;             // scaled by the largest axis of the lossy scale
  static void reflect(Reflector<SphereCollider>& r) { r.HC_FIELD(center).HC_FIELD(radius); }
  Shape shape() const override { return Shape::Sphere; }
};

class CapsuleCollider final : public Collider {
  HC_COMPONENT(CapsuleCollider, Collider)
public:
  Vector3 center;
  float radius = 0.5f;
  float height = 2.0f;             // end to end, caps included (at least 2 * radius)
  int direction = 1;               // the long axis: 0 = X, 1 = Y, 2 = Z (local)
  static void reflect(Reflector<CapsuleCollider>& r) {
    r.HC_FIELD(center).HC_FIELD(radius).HC_FIELD(height).HC_FIELD(direction);
  }
  Shape shape() const override { return Shape::Capsule; }
};

enum class MeshPrimitive { Custom, Plane, Box };
}  // namespace hc
HC_ENUM_NAMES(hc::MeshPrimitive, Custom, Plane, Box)
namespace hc {

// A static triangle mesh. It never rides on a body: under one it stays where its own transform
// puts it (and moves with that transform). From data: a Plane (primitiveSize x by z, facing
// up, centred on the object) or a Box (primitiveSize); from code: setTriangles.
class MeshCollider final : public Collider {
  HC_COMPONENT(MeshCollider, Collider)
public:
  MeshPrimitive primitive = MeshPrimitive::Custom;
  Vector3 primitiveSize{10, 0, 10};
  static void reflect(Reflector<MeshCollider>& r) { r.HC_FIELD(primitive).HC_FIELD(primitiveSize); }
  Shape shape() const override { return Shape::Mesh; }

  // Local-space vertices and three indices per triangle; replaces the primitive. Indices out
  // of range drop their triangle (logged).
  void setTriangles(std::vector<Vector3> vertices, std::vector<int> indices);
  const std::vector<Vector3>& vertices() const { return vertices_; }
  const std::vector<int>& indices() const { return indices_; }
  uint32_t meshRevision() const { return revision_; }

private:
  std::vector<Vector3> vertices_;
  std::vector<int> indices_;
  uint32_t revision_ = 0;
};

// ---------------------------------------------------------------- spring joints

// Pulls its object's body towards connectedBody (or a fixed world point when that is empty)
// with a damped spring between the two anchors: the spring acts while their distance lies
// outside [minDistance, maxDistance]. With autoConfigureConnectedAnchor the connected anchor
// is placed, when the joint starts (or its connected body changes), where the own anchor is,
// so the joint holds the bodies as they were then.
class SpringJoint final : public Component {
  HC_COMPONENT(SpringJoint, Component)
public:
  Ref<PhysicsBody> connectedBody;
  float spring = 10.0f;            // N per metre of stretch
  float damper = 0.2f;             // N per m/s of stretch speed
  float minDistance = 0.0f;
  float maxDistance = 0.0f;
  Vector3 anchor;                  // in the own object's local space
  Vector3 connectedAnchor;         // in the connected body's local space, or the world
  bool autoConfigureConnectedAnchor = true;

  static void reflect(Reflector<SpringJoint>& r) {
    r.HC_FIELD(connectedBody).HC_FIELD(spring).HC_FIELD(damper).HC_FIELD(minDistance).HC_FIELD(maxDistance)
        .HC_FIELD(anchor).HC_FIELD(connectedAnchor).HC_FIELD(autoConfigureConnectedAnchor);
  }

  void onActivated() override;
  void onDeactivated() override;
  ~SpringJoint() override;

private:
  friend class detail::PhysicsWorld;
  detail::JointNode* node_ = nullptr;
};

// ---------------------------------------------------------------- queries

enum class QueryTriggers { Ignore, Collide };

struct RaycastHit {
  Vector3 point;                   // world
  Vector3 normal;                  // of the surface hit, facing the query
  float distance = 0;              // along the direction from the origin
  Ref<Collider> collider;          // empty when nothing was hit
  Ref<PhysicsBody> body;           // the body carrying the collider, if any
  Ref<Transform> transform;        // the body's transform, else the collider's
};

class Physics {
public:
  // Every layer but "Ignore Raycast" (layer 2).
  static LayerMask defaultRaycastLayers() { return {~(1u << 2)}; }

  static Vector3 gravity();
  static void setGravity(const Vector3& g);   // default (0, -9.81, 0); wakes every body

  // The nearest collider along the ray within maxDistance. direction need not be unit length.
  static bool raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                      float maxDistance = kInfinity, LayerMask mask = defaultRaycastLayers(),
                      QueryTriggers triggers = QueryTriggers::Collide);
  static bool raycast(const Vector3& origin, const Vector3& direction, float maxDistance = kInfinity,
                      LayerMask mask = defaultRaycastLayers(), QueryTriggers triggers = QueryTriggers::Collide);
  // Every collider along the ray (the nearest hit of each), nearest first.
  static std::vector<RaycastHit> raycastAll(const Vector3& origin, const Vector3& direction,
                                            float maxDistance = kInfinity, LayerMask mask = defaultRaycastLayers(),
                                            QueryTriggers triggers = QueryTriggers::Collide);
  // A sphere swept from origin along direction; colliders that already overlap the sphere at
  // the origin are not reported. distance is how far the sphere's centre travelled.
  static bool sphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance = kInfinity, LayerMask mask = defaultRaycastLayers(),
                         QueryTriggers triggers = QueryTriggers::Collide);
  // A capsule (the centres of its two end spheres and its radius) or a box (its centre, half
  // extents and orientation) swept along direction: the nearest collider it meets. Unlike
  // sphereCast these make no test at the start, so a collider the shape already overlaps
  // there may be reported at distance 0; movers that keep clear of walls never see that.
  static bool capsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                          RaycastHit& hit, float maxDistance = kInfinity, LayerMask mask = defaultRaycastLayers(),
                          QueryTriggers triggers = QueryTriggers::Collide);
  static bool boxCast(const Vector3& center, const Vector3& halfExtents, const Quaternion& orientation,
                      const Vector3& direction, RaycastHit& hit, float maxDistance = kInfinity,
                      LayerMask mask = defaultRaycastLayers(), QueryTriggers triggers = QueryTriggers::Collide);
  // Colliders touching or inside the sphere, each once.
  static std::vector<Collider*> overlapSphere(const Vector3& center, float radius, LayerMask mask = LayerMask::everything(),
                                              QueryTriggers triggers = QueryTriggers::Collide);

  // The layer collision matrix; starts from "layerCollisions" in assets/project.json (a list
  // of [layer, layer] pairs, by name or number, that do not collide). Ignored pairs neither
  // touch nor report contacts; queries are filtered by their masks alone.
  static void ignoreLayerCollision(int layerA, int layerB, bool ignore = true);
  static bool getIgnoreLayerCollision(int layerA, int layerB);
};

// ---------------------------------------------------------------- the system

// The engine's physics world (one per engine, created through HC_REGISTER_SYSTEM). Each
// simulate(dt) is exactly one fixed step of dt.
class PhysicsSystem final : public EngineSystem {
public:
  PhysicsSystem();
  ~PhysicsSystem() override;
  void simulate(float dt) override;
  void deliverContacts() override;
  void sceneUnloading() override;

  detail::PhysicsWorld& world() { return *world_; }

private:
  std::unique_ptr<detail::PhysicsWorld> world_;
};

}  // namespace hc

HC_ENUM_NAMES(hc::ForceMode, Force, Acceleration, Impulse, VelocityChange)
HC_ENUM_NAMES(hc::QueryTriggers, Ignore, Collide)
