// The physics world on Bullet: what each component stands for in it, and how they are kept in
// step with the scene. Private to engine/physics.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/system.h"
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
  mutable uint64_t trackedStep = 0;      // the last step one of its colliders was in a tracked contact
  uint32_t layerBits = 0;                // layers of its colliders
  uint32_t collideMask = 0;              // layers those collide with
  Actor() = default;
  Actor(const Actor&) = delete;
  Actor& operator=(const Actor&) = delete;
  ~Actor();
};

struct ColliderNode {
  PhysicsWorld* world = nullptr;         // the one it joined
  Collider* self = nullptr;
  Transform* transform = nullptr;        // the collider's own
  BodyNode* owner = nullptr;             // the body carrying it
  const Transform* ownerTransform = nullptr;
  uint64_t stamp = 0;                    // of the transform chain when last placed
  Vector3 scale;                         // the lossy scale the shape was built for
  int layer = -1;                        // of its object when placed
  bool trigger = false;
  bool hasMaterial = false;              // Collider::inUse_ was set when last told
  bool placementDirty = true;            // in PhysicsWorld::dirtyColliders_ while set
  bool shapeDirty = true;

  size_t index = 0;                      // in PhysicsWorld::colliders_
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleMesh> mesh;
  std::unique_ptr<Actor> actor;          // own object: static, mesh, or a trigger riding a body
  btTransform local = btTransform::getIdentity();   // pose relative to the owner
  // Whether its object has scripts, as of that many components.
  size_t seenComponents = SIZE_MAX;
  bool scripts = false;
};

struct BodyNode {
  PhysicsWorld* world = nullptr;
  PhysicsBody* self = nullptr;
  Transform* transform = nullptr;
  uint64_t stamp = 0;                    // of the transform chain when last placed
  bool kinematic = false;                // as applied to Bullet (read by the pair filter)
  bool dirty = true;                     // the shape must be rebuilt
  bool queued = false;                   // in PhysicsWorld::dirtyBodies_
  bool wasActive = true;
  bool kinematicMoved = false;           // moved by movePosition: write the pose back
  bool movePos = false, moveRot = false; // movePosition / moveRotation for the next step
  Vector3 targetPos;
  Quaternion targetRot;

  size_t index = 0;                      // in PhysicsWorld::bodies_
  Vector3 scale{1, 1, 1};
  Actor actor;
  std::unique_ptr<btRigidBody> rigid;
  std::unique_ptr<btCompoundShape> compound;
  std::vector<ColliderNode*> carried;    // solid ones in the shape, triggers riding along
  size_t seenComponents = SIZE_MAX;
  bool scripts = false;
};

struct JointNode {
  PhysicsWorld* world = nullptr;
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
  const Actor* actorA = nullptr;         // valid only while collecting
  const Actor* actorB = nullptr;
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

// Kept in step with the scene by change notices, not by polling: the components' setters,
// activation, and the transform and layer notices (engine/core/watch.h) put what changed on
// the dirty lists, and prepare() brings just those into Bullet before every step and query.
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

  // Change notices.
  void colliderChanged(ColliderNode& c, bool shape);   // shape fields, or the trigger flag
  void materialChanged(ColliderNode& c);
  void bodyMoveQueued(BodyNode& b) { queueBody(b); }
  void transformMoved(Transform& t);
  void layerChanged(GameObject& o);

  // Brings the Bullet world in line with what changed since the last call.
  void prepare();
  void step(float dt);

  // Body properties, applied at once.
  void applyKinematic(BodyNode& b);
  void applyMass(BodyNode& b);
  void applyDamping(BodyNode& b);
  void applyGravity(BodyNode& b);
  void applyFreeze(BodyNode& b);
  void teleport(BodyNode& b, const btTransform& t);
  void wake(BodyNode& b) { b.rigid->activate(true); }

  // Queries and settings.
  btDiscreteDynamicsWorld& bullet() { return *world_; }
  Collider* colliderOf(const btCollisionObject* o, int childIndex) const;
  bool layersCollide(int a, int b) const { return (collide_[a & 31] >> (b & 31)) & 1u; }
  void setLayersCollide(int a, int b, bool on);
  Vector3 gravity() const { return gravity_; }
  void setGravity(const Vector3& g);
  static btCollisionShape& emptyShape();

  // Contacts (contacts.cpp).
  void collectContacts();
  void deliver();
  void clearContacts();
  void endContactsOf(Collider& c);

private:
  void loadLayerMatrix();
  void queueCollider(ColliderNode& c);
  void queueBody(BodyNode& b);
  void placeCollider(ColliderNode& c);
  void unplaceCollider(ColliderNode& c);
  void rebuildBody(BodyNode& b);
  void placeRiders(BodyNode& b);
  void buildShape(ColliderNode& c);
  void colliderMoved(ColliderNode& c);
  void bodyMoved(BodyNode& b);
  void flushMoves();
  void visitMoved(Transform& t);
  void writeBack(BodyNode& b);
  void addActor(Actor& a, bool isBody);
  void removeActor(Actor& a);
  void refreshActorLayers(Actor& a);
  void readdAll();
  void applySprings();
  bool listens(const Collider& c, const Actor& a);
  static bool usesMaterials(const Actor& a);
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
  // What changed since the last prepare().
  std::vector<ColliderNode*> dirtyColliders_, dirtyScratch_;
  std::vector<BodyNode*> dirtyBodies_, dirtyBodyScratch_;
  std::vector<Ref<Transform>> moved_, movedScratch_;   // handles: a moved object may be destroyed before the flush
  bool quiet_ = false;                                // writing poses back: not a script's move
  bool readdAll_ = false;

  Vector3 gravity_{0, -9.81f, 0};
  float dt_ = 0.02f;
  uint32_t collide_[32];

  // Contacts: this step's pairs (sorted by key), exits found this step, the points of both.
  std::vector<PairRec> pairs_, scratchPairs_;
  std::vector<PairRec> exits_;
  std::vector<RawPoint> points_;
  uint64_t stepCount_ = 0;
  int deliverDepth_ = 0;
  std::vector<std::vector<Component*>> recipientScratch_;
  std::vector<Collision> collisionScratch_;
};

// Shared by world.cpp and contacts.cpp.
inline Actor* actorOf(const btCollisionObject* o) { return static_cast<Actor*>(o->getUserPointer()); }
inline uint64_t idOf(const Component& c) { return (uint64_t(c.idIndex) << 32) | c.idGeneration; }
btVector3 velocityAt(const btCollisionObject* o, const btVector3& p);

}  // namespace hc::detail
