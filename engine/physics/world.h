// The physics world on Bullet: what each component stands for in it, and how they are kept in
// step with the scene. Private to engine/physics.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/physics.h"

namespace hc::detail {

class PhysicsWorld;

// A mesh collider's local triangles: its primitive, or the ones given from code.
void meshTriangles(const MeshCollider& m, std::vector<Vector3>& vertices, std::vector<int>& indices);

// Contacts closer than this count as touching (Bullet keeps points a little apart too).
constexpr float kContactOffset = 0.01f;

// One Bullet collision object and what it stands for.
struct Actor {
  btCollisionObject* object = nullptr;   // owned; a btRigidBody for a body
  BodyNode* body = nullptr;              // the body it belongs to (bodies and their triggers)
  Collider* single = nullptr;            // the one collider, when it is not a compound
  std::vector<Collider*> children;       // compound child index -> collider (null once gone)
  bool isBody = false;
  bool trigger = false;
  bool compound = false;
  bool inWorld = false;
  uint32_t layerBits = 0;                // layers of its colliders
  uint32_t collideMask = 0;              // layers those collide with
  Actor() = default;
  Actor(const Actor&) = delete;
  Actor& operator=(const Actor&) = delete;
  ~Actor();
};

struct ColliderNode {
  Collider* self = nullptr;
  size_t index = 0;                      // in PhysicsWorld::colliders_
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleMesh> mesh;
  std::unique_ptr<Actor> actor;          // own object: static, mesh, or a trigger riding a body
  BodyNode* owner = nullptr;             // the body carrying it
  btTransform local = btTransform::getIdentity();   // pose relative to the owner
  bool placementDirty = true;
  bool shapeDirty = true;
  uint64_t stamp = 0;                    // of the transform chain when last placed
  int layer = -1;
  bool trigger = false;
  std::string materialName;
  // Shape parameters as built.
  Vector3 center, size, scale;
  float radius = 0, height = 0;
  int direction = -1;
  uint32_t meshRevision = 0;
  MeshPrimitive primitive = MeshPrimitive::Custom;
};

struct BodyNode {
  PhysicsBody* self = nullptr;
  size_t index = 0;                      // in PhysicsWorld::bodies_
  Actor actor;
  std::unique_ptr<btRigidBody> rigid;
  std::unique_ptr<btCompoundShape> compound;
  std::vector<ColliderNode*> carried;    // solid ones in the shape, triggers riding along
  bool dirty = true;                     // the shape must be rebuilt
  uint64_t stamp = 0;
  bool wasActive = true;
  bool kinematicMoved = false;           // moved by movePosition: write the pose back
  // As applied to Bullet.
  float mass = -1, drag = -1, angularDrag = -1;
  bool useGravity = true, kinematic = false, freezeX = false, freezeY = false, freezeZ = false;
  Vector3 scale{1, 1, 1};
  // movePosition / moveRotation for the next step.
  bool movePos = false, moveRot = false;
  Vector3 targetPos;
  Quaternion targetRot;
};

struct JointNode {
  SpringJoint* self = nullptr;
  size_t index = 0;
  bool configured = false;
  Ref<PhysicsBody> configuredFor;
};

// What deliverContacts hands to scripts, one per touching pair of colliders.
struct ContactKey {
  uint64_t a = 0, b = 0;
  bool operator==(const ContactKey&) const = default;
  bool operator<(const ContactKey& o) const { return a != o.a ? a < o.a : b < o.b; }
};

struct PairRec {
  ContactKey key;
  Ref<Collider> a, b;                    // a has the smaller id
  Ref<PhysicsBody> bodyA, bodyB;
  bool trigger = false;
  bool announcedA = false, announcedB = false;   // enter delivered to that side
  bool dead = false;                     // ended by a collider leaving; exits already sent
  bool fresh = false;                    // new this step: enters, no stays yet
  uint32_t pointStart = 0, pointCount = 0;
  Vector3 relativeVelocity;              // a's minus b's
};

struct RawPoint {
  Vector3 point;
  Vector3 normalOnB;                     // from b towards a
  float distance = 0;
};

class PhysicsWorld {
public:
  PhysicsWorld();
  ~PhysicsWorld();

  static PhysicsWorld* current();

  // Components entering and leaving.
  void addBody(PhysicsBody& b);
  void removeBody(PhysicsBody& b);
  void addCollider(Collider& c);
  void removeCollider(Collider& c);
  void addJoint(SpringJoint& j);
  void removeJoint(SpringJoint& j);

  // Brings the Bullet world in line with the scene: placements, shapes, moved transforms.
  void prepare();
  void step(float dt);
  void deliver();
  void clearContacts();

  // Body operations.
  void teleport(BodyNode& b, const btTransform& t);
  void applyKinematic(BodyNode& b);
  void wake(BodyNode& b) { b.rigid->activate(true); }

  // Queries and settings.
  btDiscreteDynamicsWorld& bullet() { return *world_; }
  Collider* colliderOf(const btCollisionObject* o, int childIndex) const;
  bool layersCollide(int a, int b) const { return (collide_[a & 31] >> (b & 31)) & 1u; }
  void setLayersCollide(int a, int b, bool on);
  Vector3 gravity() const { return gravity_; }
  void setGravity(const Vector3& g);
  static btCollisionShape& emptyShape();

private:
  friend struct WorldAccess;
  void loadLayerMatrix();
  void placeCollider(ColliderNode& c);
  void unplaceCollider(ColliderNode& c);
  void rebuildBody(BodyNode& b);
  void placeRiders(BodyNode& b);
  void buildShape(ColliderNode& c);
  void checkCollider(ColliderNode& c);
  void checkBody(BodyNode& b);
  void addActor(Actor& a, bool isBody);
  void removeActor(Actor& a);
  void refreshActorLayers(Actor& a);
  void readdAll();
  void applyMass(BodyNode& b);
  void applyDamping(BodyNode& b);
  void applyGravity(BodyNode& b);
  void applySprings();
  void collectContacts();
  void endContactsOf(Collider& c);
  void deliverSide(PairRec& p, bool sideA, int kind);
  BodyNode* findOwner(const Collider& c) const;

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::unique_ptr<btOverlapFilterCallback> filter_;

  std::vector<BodyNode*> bodies_;
  std::vector<ColliderNode*> colliders_;
  std::vector<JointNode*> joints_;
  std::vector<std::unique_ptr<btCollisionShape>> graveyard_;   // shapes a compound may still name
  std::vector<std::unique_ptr<btTriangleMesh>> meshGraveyard_;
  std::vector<ColliderNode*> dirtyColliders_;
  bool anyDirty_ = true;
  bool readdAll_ = false;

  Vector3 gravity_{0, -9.81f, 0};
  float dt_ = 0.02f;
  uint32_t collide_[32];

  // Contacts: this step's pairs (sorted by key), exits found this step, the points of both.
  std::vector<PairRec> pairs_, scratchPairs_;
  std::vector<PairRec> exits_;
  std::vector<RawPoint> points_;
  int deliverDepth_ = 0;
  std::vector<std::vector<Component*>> recipientScratch_;
  std::vector<Collision> collisionScratch_;
};

}  // namespace hc::detail
