// Physics: bodies, colliders, materials, spring joints, contacts and scene queries.
//
// Sections: materials / bodies / colliders / spring joints / queries.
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
// Everything runs on the main thread. The setters take effect at once: the next query, step or
// contact sees the new value (a new layer of the object too). Scene data sets the fields by
// their names ("mass", "isTrigger", "size", ...) before the component first runs.
//
// Everything the physics hands out to be kept is a handle (RaycastHit, Collision, overlap
// lists); a callback's Collider& is valid for the call.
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

// Surface properties (assets/physics/NAME.json: {"dynamicFriction": 0.6, "staticFriction": 0.6,
// "bounciness": 0}). A loaded asset is shared by every collider naming it; Collider::material()
// gives one collider a copy of its own. Changes take effect from the next physics step. Two
// touching surfaces combine by the mean; the static friction holds a contact at rest, the
// dynamic friction one that slides.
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
  static void reflect(Reflector<PhysicsBody>& r) {
    r.template field<&Self::mass_>("mass")
        .template field<&Self::drag_>("drag")
        .template field<&Self::angularDrag_>("angularDrag")
        .template field<&Self::useGravity_>("useGravity")
        .template field<&Self::isKinematic_>("isKinematic")
        .template field<&Self::freezeRotationX_>("freezeRotationX")
        .template field<&Self::freezeRotationY_>("freezeRotationY")
        .template field<&Self::freezeRotationZ_>("freezeRotationZ");
  }

  // All at once. Mass in kg (values below 0.0001 count as that); drag is linear damping per
  // second, v *= 1 / (1 + drag * dt) each step, angularDrag the same for spinning.
  float mass() const { return mass_; }
  void setMass(float kg);
  float drag() const { return drag_; }
  void setDrag(float perSecond);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float perSecond);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool on);                     // wakes the body
  // Kinematic: moved by its transform or movePosition, pushes dynamic bodies. Switching to
  // kinematic stops the body; switching back wakes it.
  bool isKinematic() const { return isKinematic_; }
  void setKinematic(bool kinematic);
  // World axes the body may not turn about.
  bool freezeRotationX() const { return freezeRotationX_; }
  bool freezeRotationY() const { return freezeRotationY_; }
  bool freezeRotationZ() const { return freezeRotationZ_; }
  void setFreezeRotation(bool x, bool y, bool z);
  void setFreezeRotation(bool all) { setFreezeRotation(all, all, all); }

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

  ~PhysicsBody() override;

private:
  friend class detail::PhysicsWorld;
  void onActivated() override;     // the engine's lifecycle steps: into the world and out
  void onDeactivated() override;
  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  bool freezeRotationX_ = false;
  bool freezeRotationY_ = false;
  bool freezeRotationZ_ = false;
  detail::BodyNode* node_ = nullptr;   // engine side, while the body is in the world
};

// ---------------------------------------------------------------- colliders

// The base of the shapes. Shape fields are in the object's local space and scaled by its lossy
// scale; their setters take effect at once.
class Collider : public Component {
  HC_COMPONENT(Collider, Component)
public:
  static void reflect(Reflector<Collider>& r) {
    r.template field<&Self::isTrigger_>("isTrigger").template field<&Self::material_>("material");
  }

  // A trigger reports overlaps and takes no part in the solver.
  bool isTrigger() const { return isTrigger_; }
  void setTrigger(bool trigger);

  // Materials, as renderers have them: the shared one is the named asset (by name under
  // assets/physics/, shared with every collider naming it), one given in code, or the defaults;
  // material() gives this collider its own copy on first use, so that changing it changes no
  // other collider. Contacts use the values in use from the next step.
  const Asset<PhysicsMaterial>& materialAsset() const { return material_; }
  const PhysicsMaterial& sharedMaterial() const;   // in use now; never fails (logs a bad asset)
  PhysicsMaterial& material();                     // this collider's own copy, made on first use
  void setSharedMaterial(const Asset<PhysicsMaterial>& asset);   // by name; drops the own copy
  void setSharedMaterial(std::shared_ptr<PhysicsMaterial> m);    // nullptr: the defaults; drops the own copy
  bool hasOwnMaterial() const { return ownMaterial_; }

  // The world-space axis-aligned box around the shape as it is now (placement and scale).
  Bounds bounds() const;
  // The body that carries this collider, or nullptr when it is static (or not in the world).
  PhysicsBody* attachedBody() const;

  ~Collider() override;

  enum class Shape { Box, Sphere, Capsule, Mesh };
  virtual Shape shape() const = 0;

protected:
  void shapeChanged();                             // a shape field changed: rebuild before use
  template <class T> void setShapeField(T& field, const T& value) {
    if (field == value) return;                    // scripts that set the same size every frame cost nothing
    field = value;
    shapeChanged();
  }

private:
  friend class detail::PhysicsWorld;
  void onActivated() override;
  void onDeactivated() override;
  friend struct detail::MaterialMixer;
  void resolveMaterial() const;
  void materialChanged();
  bool isTrigger_ = false;
  Asset<PhysicsMaterial> material_;                // empty: the defaults
  mutable std::shared_ptr<PhysicsMaterial> inUse_; // resolved asset, given, or own; null: defaults
  mutable bool resolved_ = false;
  bool ownMaterial_ = false;
  detail::ColliderNode* node_ = nullptr;
};

class BoxCollider final : public Collider {
  HC_COMPONENT(BoxCollider, Collider)
public:
  static void reflect(Reflector<BoxCollider>& r) {
    r.template field<&Self::center_>("center").template field<&Self::size_>("size");
  }
  Vector3 center() const { return center_; }
  void setCenter(const Vector3& c) { setShapeField(center_, c); }
  Vector3 size() const { return size_; }
  void setSize(const Vector3& s) { setShapeField(size_, s); }
  Shape shape() const override { return Shape::Box; }

private:
  Vector3 center_;
  Vector3 size_ = Vector3::one();
};

class SphereCollider final : public Collider {
  HC_COMPONENT(SphereCollider, Collider)
public:
  static void reflect(Reflector<SphereCollider>& r) {
    r.template field<&Self::center_>("center").template field<&Self::radius_>("radius");
  }
  Vector3 center() const { return center_; }
  void setCenter(const Vector3& c) { setShapeField(center_, c); }
  float radius() const { return radius_; }         // scaled by the largest axis of the lossy scale
  void setRadius(float r) { setShapeField(radius_, r); }
  Shape shape() const override { return Shape::Sphere; }

private:
  Vector3 center_;
  float radius_ = 0.5f;
};

class CapsuleCollider final : public Collider {
  HC_COMPONENT(CapsuleCollider, Collider)
public:
  static void reflect(Reflector<CapsuleCollider>& r) {
    r.template field<&Self::center_>("center")
        .template field<&Self::radius_>("radius")
        .template field<&Self::height_>("height")
        .template field<&Self::direction_>("direction");
  }
  Vector3 center() const { return center_; }
  void setCenter(const Vector3& c) { setShapeField(center_, c); }
  float radius() const { return radius_; }
  void setRadius(float r) { setShapeField(radius_, r); }
  float height() const { return height_; }         // end to end, caps included (at least 2 * radius)
  void setHeight(float h) { setShapeField(height_, h); }
  int direction() const { return direction_; }     // the long axis: 0 = X, 1 = Y, 2 = Z (local)
  void setDirection(int axis) { setShapeField(direction_, axis); }
  Shape shape() const override { return Shape::Capsule; }

private:
  Vector3 center_;
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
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
  static void reflect(Reflector<MeshCollider>& r) {
    r.template field<&Self::primitive_>("primitive").template field<&Self::primitiveSize_>("primitiveSize");
  }
  MeshPrimitive primitive() const { return primitive_; }
  void setPrimitive(MeshPrimitive p) { setShapeField(primitive_, p); }
  Vector3 primitiveSize() const { return primitiveSize_; }
  void setPrimitiveSize(const Vector3& s) { setShapeField(primitiveSize_, s); }
  Shape shape() const override { return Shape::Mesh; }

  // Local-space vertices and three indices per triangle; replaces the primitive. Indices out
  // of range drop their triangle (logged).
  void setTriangles(std::vector<Vector3> vertices, std::vector<int> indices);
  const std::vector<Vector3>& vertices() const { return vertices_; }
  const std::vector<int>& indices() const { return indices_; }

private:
  MeshPrimitive primitive_ = MeshPrimitive::Custom;
  Vector3 primitiveSize_{10, 0, 10};
  std::vector<Vector3> vertices_;
  std::vector<int> indices_;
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

  ~SpringJoint() override;

private:
  friend class detail::PhysicsWorld;
  void onActivated() override;
  void onDeactivated() override;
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
  static std::vector<Ref<Collider>> overlapSphere(const Vector3& center, float radius, LayerMask mask = LayerMask::everything(),
                                              QueryTriggers triggers = QueryTriggers::Collide);

  // The layer collision matrix; starts from "layerCollisions" in assets/project.json (a list
  // of [layer, layer] pairs, by name or number, that do not collide). Ignored pairs neither
  // touch nor report contacts; queries are filtered by their masks alone.
  static void ignoreLayerCollision(int layerA, int layerB, bool ignore = true);
  static bool getIgnoreLayerCollision(int layerA, int layerB);
};

}  // namespace hc

HC_ENUM_NAMES(hc::ForceMode, Force, Acceleration, Impulse, VelocityChange)
HC_ENUM_NAMES(hc::QueryTriggers, Ignore, Collide)
