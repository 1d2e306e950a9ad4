// Physics: bodies under gravity and forces, materials, contacts and their callbacks, queries,
// spring joints and the layer matrix, on small worlds built in code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "engine/core/watch.h"
#include "engine/physics/system.h"
#include "platform/physics.h"

using namespace hc;

namespace {

// Records every contact callback as "<own object>:<kind>:<other object>".
std::vector<std::string> g_events;

// ContactLog writes to one shared list, so a test sees the order of callbacks across objects as
// well as on one of them. Stay callbacks are counted instead of logged; a resting contact would
// otherwise add an entry at every step and hide the enters and exits.
class ContactLog : public Script {
  HC_COMPONENT(ContactLog, Script)
public:
  Vector3 lastNormal;
  int stays = 0;
  void onTriggerEnter(Collider& other) override { add("trigger-enter", other.gameObject()); }
  void onTriggerExit(Collider& other) override { add("trigger-exit", other.gameObject()); }
  // The normal comes from the first contact point, and a collision without points leaves the
  // previous normal in place.
  void onCollisionEnter(const Collision& c) override {
    add("enter", c.collider->gameObject());
    if (!c.contacts.empty()) lastNormal = c.contacts[0].normal;
  }
  void onCollisionStay(const Collision& c) override {
    ++stays;
    if (!c.contacts.empty()) lastNormal = c.contacts[0].normal;
  }
  void onCollisionExit(const Collision& c) override { add("exit", c.collider->gameObject()); }

private:
  // Names are copied into the string at the time of the callback, so an entry stays readable after
  // either object has been destroyed.
  void add(const char* kind, const GameObject& other) { g_events.push_back(name() + ":" + kind + ":" + other.name()); }
};
HC_REGISTER_COMPONENT(ContactLog);

// Each test gets its own Engine and an empty event log. The usual pattern is to build objects, run
// steps(), then read transforms and velocities or compare take() with the expected events.
class Physics3D : public ::testing::Test {
protected:
  // The log is a global and outlives the fixture, so events left by an earlier test have to be
  // dropped. The engine member is built before this body runs, so the clear comes last.
  Physics3D() : engine(EngineSettings{.loadProject = false}) { g_events.clear(); }

  // A 100 x 1 x 100 box whose top face is y = 0.
  GameObject* ground(const char* name = "Ground") {
    // No PhysicsBody is added, which makes the ground a static collider: centre at -0.5 plus half
    // the height of 1 puts the top at 0.
    GameObject* g = GameObject::create(name);
    g->transform().setPosition({0, -0.5f, 0});
    g->addComponent<BoxCollider>()->setSize({100, 1, 100});
    return g;
  }
  // The object is placed before its components are added. Shapes keep their default size, a sphere
  // of radius 0.5 or a box of side 1, so either one rests on the ground with its centre at y =
  // 0.5.
  template <class Shape> std::pair<GameObject*, PhysicsBody*> body(const char* name, Vector3 at) {
    GameObject* o = GameObject::create(name);
    o->transform().setPosition(at);
    o->addComponent<Shape>();
    return {o, o->addComponent<PhysicsBody>()};
  }
  // Simulated time is n * 0.02 s, so 50 steps make one second.
  void steps(int n) {
    for (int i = 0; i < n; ++i) engine.step(0.02);
  }
  // Swapping empties the log, so the next take() returns just what happened since. Tests also call
  // it without using the result, to throw away events from their setup.
  std::vector<std::string> take() {
    std::vector<std::string> e;
    e.swap(g_events);
    return e;
  }

  Engine engine;
};

using Events = std::vector<std::string>;

// The two sides of one pair come in an order of the engine's choosing.
Events sorted(Events e) {
  std::sort(e.begin(), e.end());
  return e;
}

// ---------------------------------------------------------------- bodies

TEST_F(Physics3D, BallDroppedOnTheGroundComesToRestOnItAndSleeps) {
  // The ball's underside starts 2.5 m above the ground, a fall of about 0.7 s. The 300 steps cover
  // 6 s, which leaves time to settle and fall asleep.
  ground();
  auto [ball, rb] = body<SphereCollider>("Ball", {0, 3, 0});
  ASSERT_NE(Engine::system<PhysicsSystem>(), nullptr);
  steps(10);
  EXPECT_LT(ball->transform().position().y, 3.0f);   // falling, and the transform follows
  // After 10 steps, 0.2 s, gravity gives about -1.96 m/s, well past the limit.
  EXPECT_LT(rb->velocity().y, -1.0f);
  steps(290);
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.02f);
  EXPECT_NEAR(ball->transform().position().x, 0.0f, 1e-3f);
  EXPECT_TRUE(rb->isSleeping());
}

TEST_F(Physics3D, FreeFallFollowsGravityAndCanBeSwitchedOff) {
  auto [a, falling] = body<SphereCollider>("A", {0, 100, 0});
  auto [b, floating] = body<SphereCollider>("B", {5, 100, 0});
  floating->setUseGravity(false);
  steps(50);   // one second
  EXPECT_NEAR(falling->velocity().y, -9.81f, 0.05f);
  // The tolerance allows for stepping: adding gravity to the velocity before each move gives 9.81
  // * 0.0004 * 1275 = 5.00 m after 50 steps, against 4.905 m from the formula.
  EXPECT_NEAR(a->transform().position().y, 100 - 0.5f * 9.81f, 0.15f);
  // Exact comparison is meant here: with gravity off nothing acts on this body, so not even a
  // rounding error may appear.
  EXPECT_EQ(floating->velocity().y, 0.0f);
  EXPECT_EQ(b->transform().position().y, 100.0f);

  Physics::setGravity({0, 0, 0});
  // Zero gravity stops the acceleration and not the motion, so the velocity reached so far is the
  // value to keep.
  Vector3 v = falling->velocity();
  steps(5);
  EXPECT_NEAR(falling->velocity().y, v.y, 1e-4f);
}

TEST_F(Physics3D, ImpulsesAndVelocityChangesOnAKnownMass) {
  Physics::setGravity({0, 0, 0});
  struct Case {
    ForceMode mode;
    Vector3 push;
    Vector3 velocityAfter;   // of a 4 kg body at rest
  };
  // With m = 4: an impulse gives 8 / 4 = 2, a velocity change ignores mass and gives 8, a force
  // gives 200 / 4 * 0.02 = 1, and an acceleration ignores mass and gives 50 * 0.02 = 1.
  const Case cases[] = {
      {ForceMode::Impulse, {8, 0, 0}, {2, 0, 0}},
      {ForceMode::VelocityChange, {8, 0, 0}, {8, 0, 0}},
      {ForceMode::Force, {200, 0, 0}, {1, 0, 0}},          // over one 0.02 s step
      {ForceMode::Acceleration, {50, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    auto [o, rb] = body<BoxCollider>("Box", {0, 0, 0});
    rb->setMass(4);
    steps(1);
    rb->addForce(c.push, c.mode);
    steps(1);
    // The mode is printed on failure because the four cases share this one line.
    EXPECT_NEAR(rb->velocity().x, c.velocityAfter.x, 1e-3f) << int(c.mode);
    // The box goes at once, since the next case creates its own at the same point and two
    // overlapping boxes would push each other apart.
    destroyImmediate(o);
  }
}

TEST_F(Physics3D, VelocitySetByAScriptWakesASleepingBodyAtOnce) {
  ground();
  auto [o, rb] = body<BoxCollider>("Box", {0, 0.5f, 0});
  // Three seconds at rest let the box fall asleep. The ASSERT stops the test if it did not, as the
  // wake-up checks would then prove nothing.
  steps(150);
  ASSERT_TRUE(rb->isSleeping());
  rb->setVelocity({0, 5, 0});
  EXPECT_FALSE(rb->isSleeping());
  // The velocity reads back exactly because no step has run yet to apply gravity.
  EXPECT_EQ(rb->velocity().y, 5.0f);
  steps(5);
  // Five steps at 5 m/s less gravity raise the box by about 0.44 m, from 0.5 to 0.94.
  EXPECT_GT(o->transform().position().y, 0.9f);
}

TEST_F(Physics3D, KinematicBodiesFollowTheirTransformAndPushDynamicOnes) {
  Physics::setGravity({0, 0, 0});
  auto [pusher, k] = body<BoxCollider>("Pusher", {0, 0, 0});
  k->setKinematic(true);
  auto [box, rb] = body<BoxCollider>("Box", {3, 0, 0});
  for (int i = 0; i < 50; ++i) {
    // The target is built from the body's own position, so each move must have arrived before the
    // next one is added; 50 moves of 0.05 then make the 2.5 m checked below.
    k->movePosition(k->position() + Vector3{0.05f, 0, 0});   // 2.5 m/s
    steps(1);
  }
  EXPECT_NEAR(pusher->transform().position().x, 2.5f, 1e-4f);
  // The pusher's front face ends at 2.5 + 0.5 = 3.0, so a box that was pushed and not passed
  // through has its centre at 3.5 or beyond.
  EXPECT_GT(box->transform().position().x, 3.4f);   // pushed along
  // A kinematic body placed through its transform goes there.
  pusher->transform().setPosition({0, 10, 0});
  steps(1);
  // The position is read from the body and not from the transform, which shows that the write to
  // the transform reached the physics.
  EXPECT_EQ(k->position(), Vector3(0, 10, 0));
}

TEST_F(Physics3D, AScriptMovingADynamicBodysTransformMovesTheBody) {
  ground();
  auto [o, rb] = body<SphereCollider>("Ball", {0, 0.5f, 0});
  steps(5);
  // The body has already been simulated for five steps, so its own position has to give way to the
  // one written here instead of overwriting it.
  o->transform().setPosition({10, 5, 0});
  steps(1);
  EXPECT_NEAR(rb->position().x, 10.0f, 1e-4f);
  EXPECT_LT(o->transform().position().y, 5.0f);   // and it falls from there
}

TEST_F(Physics3D, FrozenRotationKeepsABoxUpright) {
  ground();
  auto [o, rb] = body<BoxCollider>("Box", {0, 0.5f, 0});
  // The flags are X, Y and Z. The shove along Z at the top of the box turns it about X, one of the
  // frozen axes.
  rb->setFreezeRotation(true, false, true);
  steps(1);
  rb->addForceAtPosition({0, 0, 3}, {0, 1, 0}, ForceMode::Impulse);   // a shove at the top
  steps(20);
  // up().y is the cosine of the tilt: above 0.9999 means less than about 0.8 degrees, while the
  // unfrozen box below has to pass about 2.6 degrees to get under 0.999.
  EXPECT_GT(o->transform().up().y, 0.9999f);   // turning about Y is still allowed
  // Freezing rotation must not hold the box in place; the impulse still slides it along Z.
  EXPECT_GT(o->transform().position().z, 0.1f);
  // Unfrozen, the same shove tips it.
  auto [tipped, rb2] = body<BoxCollider>("Tipped", {5, 0.5f, 0});
  steps(1);
  rb2->addForceAtPosition({0, 0, 3}, {5, 1, 0}, ForceMode::Impulse);
  steps(5);
  EXPECT_LT(tipped->transform().up().y, 0.999f);
}

TEST_F(Physics3D, SettersTakeEffectBeforeTheNextStep) {
  Physics::setGravity({0, 0, 0});
  auto [o, rb] = body<BoxCollider>("Box", {0, 0, 0});
  steps(1);
  // The impulse right after a new mass uses that mass.
  rb->setMass(4);
  rb->addForce({8, 0, 0}, ForceMode::Impulse);
  // 8 / 4 = 2 is readable with no step in between, so both the mass and the impulse were applied
  // at once.
  EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-4f);
  {
    LogCapture log;
    // A NaN mass would spread into every velocity computed from it, so the setter logs the refusal
    // and keeps the previous 4.
    rb->setMass(std::numeric_limits<float>::quiet_NaN());   // refused, said, and the body goes on
    EXPECT_TRUE(log.contains("mass must be a finite number"));
    EXPECT_EQ(rb->mass(), 4.0f);
  }
  // Kinematic at once: velocities set from code no longer apply.
  rb->setKinematic(true);
  // A kinematic body is driven by its transform, so this write is dropped instead of being kept
  // for the time when the body turns dynamic again.
  rb->setVelocity({5, 0, 0});
  EXPECT_EQ(rb->velocity(), Vector3::zero());
  rb->setKinematic(false);
  // A ground turned into a trigger lets a resting ball through from the next step on; the
  // collision ends and the trigger overlap begins.
  Physics::setGravity({0, -9.81f, 0});
  GameObject* g = ground();
  // The ball is put at x = 20, far from the box still lying at the origin, so its log has the
  // ground as its one partner.
  auto [ball, brb] = body<SphereCollider>("Ball", {20, 0.5f, 0});
  ball->addComponent<ContactLog>();
  steps(20);
  // The enter from landing is thrown away; what follows is caused by the change to a trigger
  // alone.
  take();
  g->getComponent<BoxCollider>()->setTrigger(true);
  steps(1);
  // The list is compared unsorted because the order is part of the check.
  EXPECT_EQ(take(), (Events{"Ball:trigger-enter:Ground", "Ball:exit:Ground"}));   // triggers first
  steps(10);
  // In the 11 steps since the change the ball falls about 0.26 m, from 0.5 to 0.24.
  EXPECT_LT(ball->transform().position().y, 0.3f);
}

TEST_F(Physics3D, ANewLayerReachesTheCollisionFilterAtOnce) {
  // The ball starts on the default layer 0, which still collides with layer 9. It joins the
  // ignored pair when it moves to layer 8 below.
  Physics::ignoreLayerCollision(8, 9);
  ground()->setLayer(9);
  auto [ball, rb] = body<SphereCollider>("Ball", {0, 0.5f, 0});
  ball->addComponent<ContactLog>();
  steps(40);
  // The contact has to exist before the layer changes, or there would be no exit to observe.
  ASSERT_EQ(take(), (Events{"Ball:enter:Ground"}));
  ball->setLayer(8);
  steps(1);
  EXPECT_EQ(take(), (Events{"Ball:exit:Ground"}));
  steps(5);
  EXPECT_LT(rb->velocity().y, -0.5f);   // falling through
  // And back: the next step touches again.
  ball->transform().setPosition({0, 0.5f, 0});
  // The fall so far has left a downward speed; clearing it lets the ball start again from rest at
  // touching height.
  rb->setVelocity({0, 0, 0});
  ball->setLayer(0);
  steps(1);
  EXPECT_EQ(take(), (Events{"Ball:enter:Ground"}));
}

// ---------------------------------------------------------------- materials

TEST_F(Physics3D, ABoxSlidesDownAFrictionlessSlopeAndHoldsOnARoughOne) {
  // Both rounds build the same scene and differ in friction alone. A box holds on a slope as long
  // as its friction is at least the tangent of the angle.
  for (float friction : {0.0f, 0.6f}) {
    auto material = std::make_shared<PhysicsMaterial>();
    material->dynamicFriction = material->staticFriction = friction;
    GameObject* slope = GameObject::create("Slope");
    slope->transform().setRotation(Quaternion::euler(0, 0, 20));   // tan 20 = 0.36 < 0.6
    auto* sc = slope->addComponent<BoxCollider>();
    sc->setSize({40, 1, 10});
    // The shift by half the thickness puts the top face through the object's origin, so points on
    // the surface are easy to give in the slope's own space.
    sc->setCenter({0, -0.5f, 0});
    sc->setSharedMaterial(material);
    GameObject* box = GameObject::create("Box");
    box->transform().setRotation(Quaternion::euler(0, 0, 20));
    // An offset of 0.5 along the slope's own up axis, half the box's side, sets the box flush on
    // the tilted surface. A world-space offset would leave it overlapping or hovering.
    box->transform().setPosition(slope->transform().transformPoint({0, 0.5f, 0}));
    // Slope and box share one material, so the mean of both sides is the value under test: (0.6 +
    // 0.6) / 2 = 0.6.
    box->addComponent<BoxCollider>()->setSharedMaterial(material);
    box->addComponent<PhysicsBody>();
    Vector3 start = box->transform().position();
    steps(50);
    float moved = Vector3::distance(start, box->transform().position());
    if (friction == 0) {
      EXPECT_GT(moved, 1.0f);   // g sin 20 over a second: about 1.7 m
    } else {
      EXPECT_LT(moved, 0.02f);
    }
    // Both objects are removed at once because the next round builds its slope and box in the same
    // place.
    destroyImmediate(slope);
    destroyImmediate(box);
  }
}

TEST_F(Physics3D, MaterialChangesTakeEffectWhileTouching) {
  GameObject* slope = GameObject::create("Slope");
  slope->transform().setRotation(Quaternion::euler(0, 0, 20));
  auto* sc = slope->addComponent<BoxCollider>();
  sc->setSize({40, 1, 10});
  sc->setCenter({0, -0.5f, 0});
  GameObject* box = GameObject::create("Box");
  box->transform().setRotation(Quaternion::euler(0, 0, 20));
  box->transform().setPosition(slope->transform().transformPoint({0, 0.5f, 0}));
  auto* bc = box->addComponent<BoxCollider>();
  box->addComponent<PhysicsBody>();
  // Half a second with the default materials shows the box holding; its position is then taken as
  // the reference for the slide.
  steps(25);
  Vector3 held = box->transform().position();
  // Both sides at 0: the mean is 0 and the box slides.
  bc->material().dynamicFriction = bc->material().staticFriction = 0;
  sc->material().dynamicFriction = sc->material().staticFriction = 0;
  steps(25);
  // Free sliding at 9.81 * sin 20 = 3.36 m/s2 covers about 0.42 m in half a second. A contact that
  // kept its old friction would leave the box where it was.
  EXPECT_GT(Vector3::distance(held, box->transform().position()), 0.3f);
}

TEST_F(Physics3D, MaterialsLoadFromAssetsAndAreSharedByName) {
  namespace fs = std::filesystem;
  // The files go into a "physics" folder below the asset root, which is where a material's bare
  // name such as "Ice" is looked up.
  fs::path dir = fs::temp_directory_path() / "hc_physics_materials";
  fs::create_directories(dir / "physics");
  // The stream is a temporary, so the file is closed and complete at the end of the statement,
  // before anything loads it.
  std::ofstream(dir / "physics" / "Ice.json") << R"({"dynamicFriction": 0.05, "staticFriction": 0.1, "bounciness": 0.2})";
  std::ofstream(dir / "physics" / "Bad.json") << R"({"dynamicFriction": "slippery"})";
  // The asset root is global and not tied to this test's engine, so it is kept here and put back
  // at the end. The test uses EXPECT throughout: a failing ASSERT would return before the cleanup.
  std::string oldRoot = Assets::root();
  Assets::setRoot(dir.string());
  // Clearing the cache makes the names load from the new folder, even if an earlier test had
  // already loaded them.
  Assets::clearCache();
  GameObject* a = GameObject::create("A");
  GameObject* b = GameObject::create("B");
  auto* ca = a->addComponent<SphereCollider>();
  auto* cb = b->addComponent<BoxCollider>();
  ca->setSharedMaterial(Asset<PhysicsMaterial>{"Ice"});
  cb->setSharedMaterial(Asset<PhysicsMaterial>{"Ice"});
  // Comparing addresses shows that both colliders use the same object and not two equal copies.
  EXPECT_EQ(&ca->sharedMaterial(), &cb->sharedMaterial());
  EXPECT_FLOAT_EQ(ca->sharedMaterial().dynamicFriction, 0.05f);
  EXPECT_FLOAT_EQ(ca->sharedMaterial().bounciness, 0.2f);
  {
    LogCapture log;
    auto* bad = GameObject::create("C")->addComponent<BoxCollider>();
    // The file holds text where a number is expected. Loading does not fail the collider; it falls
    // back to the default friction and logs the field's name.
    bad->setSharedMaterial(Asset<PhysicsMaterial>{"Bad"});
    EXPECT_FLOAT_EQ(bad->sharedMaterial().dynamicFriction, 0.6f);   // the defaults, logged
    EXPECT_TRUE(log.contains("dynamicFriction"));
  }
  auto* own = GameObject::create("D")->addComponent<BoxCollider>();
  // A collider that names no asset must not end up with the material others have loaded.
  EXPECT_NE(&own->sharedMaterial(), &ca->sharedMaterial());
  Assets::setRoot(oldRoot);
  // The cache is emptied once more so that materials from the deleted folder do not reach later
  // tests.
  Assets::clearCache();
  fs::remove_all(dir);
}

TEST_F(Physics3D, AColliderGetsItsOwnMaterialOnFirstWrite) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "hc_physics_own_material";
  fs::create_directories(dir / "physics");
  std::ofstream(dir / "physics" / "Rubber.json") << R"({"dynamicFriction": 0.8, "staticFriction": 0.9})";
  std::string oldRoot = Assets::root();
  Assets::setRoot(dir.string());
  Assets::clearCache();
  auto* hero = GameObject::create("Hero")->addComponent<CapsuleCollider>();
  auto* crate = GameObject::create("Crate")->addComponent<BoxCollider>();
  // Both colliders start on the same asset, so a write through one of them would show up on the
  // other if no copy were made.
  hero->setSharedMaterial(Asset<PhysicsMaterial>{"Rubber"});
  crate->setSharedMaterial(Asset<PhysicsMaterial>{"Rubber"});
  // The copy starts as the shared values; writing to it changes no other collider nor the asset.
  PhysicsMaterial& own = hero->material();
  EXPECT_FLOAT_EQ(own.staticFriction, 0.9f);
  own.dynamicFriction = own.staticFriction = 0;
  // Calling material() is what makes the copy. Code that just reads should use sharedMaterial(),
  // which leaves the collider on the shared asset.
  EXPECT_TRUE(hero->hasOwnMaterial());
  EXPECT_EQ(&hero->material(), &own);   // made once
  // Once the copy exists, sharedMaterial() returns it too, so readers see the values in effect for
  // this collider.
  EXPECT_FLOAT_EQ(hero->sharedMaterial().dynamicFriction, 0.0f);
  EXPECT_FLOAT_EQ(crate->sharedMaterial().dynamicFriction, 0.8f);
  // Loading by name again gives the asset as others see it, which shows that the zeros written
  // above stayed in the copy.
  EXPECT_FLOAT_EQ(Assets::load<PhysicsMaterial>("Rubber")->staticFriction, 0.9f);
  EXPECT_FALSE(crate->hasOwnMaterial());
  // Naming an asset again drops the copy.
  hero->setSharedMaterial(Asset<PhysicsMaterial>{"Rubber"});
  EXPECT_FALSE(hero->hasOwnMaterial());
  // The collider is back on the very object the crate uses, and the zero friction is gone.
  EXPECT_EQ(&hero->sharedMaterial(), &crate->sharedMaterial());
  Assets::setRoot(oldRoot);
  Assets::clearCache();
  fs::remove_all(dir);
}

// ---------------------------------------------------------------- contacts

TEST_F(Physics3D, ABodyPassingThroughATriggerEntersAndExitsOnce) {
  Physics::setGravity({0, 0, 0});
  GameObject* zone = GameObject::create("Zone");
  zone->addComponent<BoxCollider>()->setTrigger(true);
  zone->addComponent<ContactLog>();
  auto [ball, rb] = body<SphereCollider>("Ball", {-3, 0, 0});
  ball->addComponent<ContactLog>();
  // At 5 m/s for 2 s the ball travels 10 m, from -3 to 7. It overlaps the zone between x = -1 and
  // x = 1, half a box plus one radius on either side.
  rb->setVelocity({5, 0, 0});
  steps(100);
  Events e = take();
  // The size is asserted first because the entries are indexed below. Two enters and two exits
  // also rule out repeated reports while the ball is inside.
  ASSERT_EQ(e.size(), 4u);
  // Each pair is sorted on its own, so the test still demands both enters before both exits.
  EXPECT_EQ(sorted({e[0], e[1]}), (Events{"Ball:trigger-enter:Zone", "Zone:trigger-enter:Ball"}));
  EXPECT_EQ(sorted({e[2], e[3]}), (Events{"Ball:trigger-exit:Zone", "Zone:trigger-exit:Ball"}));
  EXPECT_NEAR(ball->transform().position().x, 7.0f, 1e-3f);   // a trigger does not slow it
}

TEST_F(Physics3D, TriggersNeedABodyOnOneSide) {
  GameObject* zone = GameObject::create("Zone");
  zone->addComponent<BoxCollider>()->setTrigger(true);
  zone->addComponent<ContactLog>();
  GameObject* wall = GameObject::create("Wall");
  wall->addComponent<BoxCollider>();
  wall->addComponent<ContactLog>();
  // Zone and wall overlap at the origin from the start, so silence here is not for want of
  // contact.
  steps(5);
  EXPECT_TRUE(take().empty());   // two static colliders never report
  // A kinematic body counts.
  auto* k = wall->addComponent<PhysicsBody>();
  k->setKinematic(true);
  steps(2);
  // The overlap already existed when the body was added, yet it is reported as new, and once
  // although two steps ran.
  EXPECT_EQ(sorted(take()), (Events{"Wall:trigger-enter:Zone", "Zone:trigger-enter:Wall"}));
}

TEST_F(Physics3D, CollisionsEnterStayAndExitWithNormalsTowardsTheReceiver) {
  ground();
  auto* groundLog = GameObject::find("Ground")->addComponent<ContactLog>();
  auto [ball, rb] = body<SphereCollider>("Ball", {0, 1, 0});
  auto* ballLog = ball->addComponent<ContactLog>();
  // The ball has 0.5 m to fall, about 0.32 s or 16 steps, which leaves more than 20 steps of
  // resting contact for the stay count.
  steps(40);
  EXPECT_EQ(sorted(take()), (Events{"Ball:enter:Ground", "Ground:enter:Ball"}));
  EXPECT_GT(ballLog->stays, 10);
  EXPECT_NEAR(ballLog->lastNormal.y, 1.0f, 1e-3f);     // from the ground up to the ball
  EXPECT_NEAR(groundLog->lastNormal.y, -1.0f, 1e-3f);  // from the ball down to the ground
  rb->setVelocity({0, 8, 0});
  steps(10);
  // At 8 m/s the ball is still rising after 0.2 s, so it cannot land again and add an enter.
  EXPECT_EQ(sorted(take()), (Events{"Ball:exit:Ground", "Ground:exit:Ball"}));
}

TEST_F(Physics3D, DisabledScriptsStillGetContactCallbacks) {
  ground();
  auto [ball, rb] = body<SphereCollider>("Ball", {0, 1, 0});
  // The script is disabled before the first step, so the enter below arrives at a script that was
  // never enabled during the simulation.
  ball->addComponent<ContactLog>()->setEnabled(false);
  steps(30);
  EXPECT_EQ(take(), (Events{"Ball:enter:Ground"}));
}

TEST_F(Physics3D, ChildCollidersReportToTheirObjectAndToTheBodysObject) {
  ground();
  GameObject* hero = GameObject::create("Hero");
  hero->transform().setPosition({0, 2, 0});
  // The body sits on the parent, which has no collider of its own; the two child spheres supply
  // its shape.
  hero->addComponent<PhysicsBody>();
  hero->addComponent<ContactLog>();
  GameObject* feet = GameObject::create("Feet", &hero->transform());
  feet->transform().setLocalPosition({0, -0.5f, 0});
  feet->addComponent<SphereCollider>()->setRadius(0.25f);
  feet->addComponent<ContactLog>();
  GameObject* head = GameObject::create("Head", &hero->transform());
  head->transform().setLocalPosition({0, 0.5f, 0});
  head->addComponent<SphereCollider>()->setRadius(0.25f);
  steps(60);
  // The unsorted comparison fixes the order: the collider's own object hears of the contact before
  // the object that holds the body.
  EXPECT_EQ(take(), (Events{"Feet:enter:Ground", "Hero:enter:Ground"}));
  EXPECT_EQ(feet->getComponent<Collider>()->attachedBody(), hero->getComponent<PhysicsBody>());
  // The feet sphere is centred 0.5 below the hero with radius 0.25, so its lowest point is 0.75
  // below.
  EXPECT_NEAR(hero->transform().position().y, 0.75f, 0.02f);   // resting on the feet sphere
}

TEST_F(Physics3D, DestroyedAndDisabledCollidersEndTheirContactsAtOnce) {
  Physics::setGravity({0, 0, 0});
  GameObject* zone = GameObject::create("Zone");
  auto* zc = zone->addComponent<BoxCollider>();
  zc->setTrigger(true);
  // The zone reaches 5 m each way, so both spheres are inside it, while their distance of 3 m
  // keeps them from touching each other.
  zc->setSize({10, 10, 10});
  zone->addComponent<ContactLog>();
  auto [a, ra] = body<SphereCollider>("A", {0, 0, 0});
  a->addComponent<ContactLog>();
  auto [b, rbb] = body<SphereCollider>("B", {3, 0, 0});
  b->addComponent<ContactLog>();
  steps(2);
  take();
  destroy(a);   // goes at the end of this frame: the exit comes with it, once
  engine.step(0.02);
  // Just the zone reports: the script on the destroyed object gets no exit of its own.
  EXPECT_EQ(take(), (Events{"Zone:trigger-exit:A"}));
  b->getComponent<Collider>()->setEnabled(false);
  // No step runs between disabling the collider and this check, so the exits must be sent from
  // within setEnabled().
  EXPECT_EQ(sorted(take()), (Events{"B:trigger-exit:Zone", "Zone:trigger-exit:B"}));
  steps(3);
  EXPECT_TRUE(take().empty());
  b->getComponent<Collider>()->setEnabled(true);
  // Ending a contact is immediate, but a new overlap is found by the simulation, so the enter
  // needs a step.
  steps(1);
  EXPECT_EQ(sorted(take()), (Events{"B:trigger-enter:Zone", "Zone:trigger-enter:B"}));
}

// Destroys the other object, and spawns a replacement, from inside the callback.
class Smasher : public Script {
  HC_COMPONENT(Smasher, Script)
public:
  int spawned = 0;
  void onTriggerEnter(Collider& other) override {
    // The other collider dies inside its own callback, so `other` must not be used after this
    // line.
    destroyImmediate(&other.gameObject());
    // The debris appears at the origin, well away from the zone's box around z = 10, so it does
    // not set off the trigger again.
    GameObject* o = GameObject::create("Debris");
    o->addComponent<SphereCollider>();
    o->addComponent<PhysicsBody>()->setUseGravity(false);
    ++spawned;
  }
};
HC_REGISTER_COMPONENT(Smasher);

TEST_F(Physics3D, CallbacksMayDestroyAndSpawnBodies) {
  Physics::setGravity({0, 0, 0});
  GameObject* zone = GameObject::create("Zone");
  auto* zc = zone->addComponent<BoxCollider>();
  zc->setTrigger(true);
  // Moving the box and not the object keeps the trigger away from the origin, where the debris is
  // spawned.
  zc->setCenter({0, 0, 10});
  auto* smasher = zone->addComponent<Smasher>();
  for (int i = 0; i < 4; ++i) {
    // At x = 0, 0.3, 0.6 and 0.9 the spheres all reach into the zone, whose side is at x = 0.5, so
    // several enters are due in the same step while the first callback is already destroying
    // objects.
    auto [o, rb] = body<SphereCollider>("Rock", {float(i) * 0.3f, 0, 9.5f});
    o->addComponent<ContactLog>();
  }
  steps(3);
  // Each rock got the enter or was destroyed before its turn; nothing ran twice.
  EXPECT_GE(smasher->spawned, 1);
  EXPECT_LE(smasher->spawned, 4);
  EXPECT_EQ(GameObject::find("Rock"), nullptr);
  // Further steps run the world on with the debris bodies, which lie on one another at the origin,
  // after the removals made during callbacks.
  steps(3);
}

// Keeps what the first collision handed out.
class ContactKeeper : public Script {
  HC_COMPONENT(ContactKeeper, Script)
public:
  // This is a copy that outlives the callback. Its references to the other side may therefore be
  // read after that side has been destroyed.
  Collision first;
  bool got = false;
  void onCollisionEnter(const Collision& c) override {
    if (!got) first = c;
    got = true;
  }
};
HC_REGISTER_COMPONENT(ContactKeeper);

TEST_F(Physics3D, WhatContactsAndOverlapsHandOutReadsEmptyOnceTheOtherSideIsGone) {
  ground();
  // The ball starts 0.1 m above touching, a fall of about 0.14 s, so the first contact comes
  // within the 10 steps below.
  auto [ball, rb] = body<SphereCollider>("Ball", {0, 0.6f, 0});
  auto* keeper = ball->addComponent<ContactKeeper>();
  GameObject* crate = GameObject::create("Crate");
  crate->transform().setPosition({5, 0.5f, 0});
  crate->addComponent<BoxCollider>();
  crate->addComponent<PhysicsBody>();
  steps(10);
  ASSERT_TRUE(keeper->got);
  EXPECT_EQ(keeper->first.gameObject->name(), "Ground");
  EXPECT_EQ(keeper->first.transform().position().y, -0.5f);
  EXPECT_FALSE(keeper->first.body);   // static
  // The query sphere lies inside the crate, so the crate is its one result. The returned list is
  // kept past the crate's life on purpose.
  std::vector<Ref<Collider>> near = Physics::overlapSphere({5, 0.5f, 0}, 0.2f);
  ASSERT_EQ(near.size(), 1u);
  destroy(GameObject::find("Ground"));
  destroy(crate);
  // destroy() takes effect at the end of a frame, so one step has to pass before the references
  // can read empty.
  steps(1);
  EXPECT_FALSE(keeper->first.collider);
  EXPECT_FALSE(keeper->first.gameObject);
  EXPECT_FALSE(near[0]);
}

// ---------------------------------------------------------------- queries

TEST_F(Physics3D, RaycastsHonourLayerMasksAndTriggers) {
  // Along +X: a trigger at 2, a wall on layer 8 at 5, a wall on layer 0 at 8.
  GameObject* zone = GameObject::create("Zone");
  zone->transform().setPosition({2, 0, 0});
  zone->addComponent<BoxCollider>()->setTrigger(true);
  GameObject* near = GameObject::create("Near");
  near->transform().setPosition({5, 0, 0});
  near->setLayer(8);
  near->addComponent<BoxCollider>();
  GameObject* far = GameObject::create("Far");
  far->transform().setPosition({8, 0, 0});
  far->addComponent<BoxCollider>();
  struct Case {
    LayerMask mask;
    QueryTriggers triggers;
    float maxDistance;
    const char* hit;   // nullptr: none
    float distance;
  };
  // Boxes are 1 wide, so each surface is 0.5 before its centre: 1.5, 4.5 and 7.5. With a range of
  // 4 the near wall at 4.5 is out of reach, and on layer 3 there is nothing to hit.
  const Case cases[] = {
      {LayerMask::everything(), QueryTriggers::Collide, 100, "Zone", 1.5f},
      {LayerMask::everything(), QueryTriggers::Ignore, 100, "Near", 4.5f},
      {LayerMask{1u << 0}, QueryTriggers::Ignore, 100, "Far", 7.5f},
      {LayerMask{1u << 8}, QueryTriggers::Collide, 100, "Near", 4.5f},
      {LayerMask{1u << 8}, QueryTriggers::Collide, 4, nullptr, 0},
      {LayerMask{1u << 3}, QueryTriggers::Collide, 100, nullptr, 0},
  };
  for (const Case& c : cases) {
    RaycastHit hit;
    // The direction has length 2 on purpose: distances and the range must come out in world units
    // whatever its length.
    bool got = Physics::raycast({0, 0, 0}, {2, 0, 0}, hit, c.maxDistance, c.mask, c.triggers);
    ASSERT_EQ(got, c.hit != nullptr) << c.mask.value << " " << int(c.triggers);
    if (!got) {
      // The hit is made anew for each case, and a miss has to leave its collider empty.
      EXPECT_FALSE(hit.collider);
      continue;
    }
    EXPECT_EQ(hit.collider->gameObject().name(), c.hit);
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    EXPECT_NEAR(hit.point.x, c.distance, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
  }
  std::vector<RaycastHit> all = Physics::raycastAll({0, 0, 0}, {1, 0, 0}, 100, LayerMask::everything());
  // raycastAll reports the trigger as well and returns the hits ordered from nearest to farthest.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].collider->gameObject().name(), "Zone");
  EXPECT_EQ(all[1].collider->gameObject().name(), "Near");
  EXPECT_EQ(all[2].collider->gameObject().name(), "Far");
  // The default mask leaves out "Ignore Raycast".
  far->setLayer(2);
  // The ray starts behind the near wall, whose back is at 5.5, so the far box is all that lies
  // ahead. On layer 2 it no longer counts.
  EXPECT_FALSE(Physics::raycast({6.5f, 0, 0}, {1, 0, 0}));
}

TEST_F(Physics3D, RaysFindCompoundChildrenAndMovedColliders) {
  GameObject* car = GameObject::create("Car");
  car->addComponent<PhysicsBody>()->setKinematic(true);
  GameObject* cabin = GameObject::create("Cabin", &car->transform());
  cabin->transform().setLocalPosition({0, 2, 0});
  cabin->addComponent<BoxCollider>();
  car->addComponent<BoxCollider>();
  RaycastHit hit;
  // No step has run since these objects were created, so the query itself has to bring the physics
  // up to date. At height 2 the ray passes above the car's own box and meets the cabin.
  ASSERT_TRUE(Physics::raycast({-5, 2, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.collider->gameObject().name(), "Cabin");
  EXPECT_EQ(hit.body.get(), car->getComponent<PhysicsBody>());
  // For a collider below a body, the hit names the child as collider but gives the body's
  // transform, here the car's.
  EXPECT_EQ(hit.transform.get(), &car->transform());
  // Moved by a script in the same frame: the query sees the new place.
  GameObject* post = GameObject::create("Post");
  post->addComponent<BoxCollider>();
  post->transform().setPosition({0, 0, 20});
  ASSERT_TRUE(Physics::raycast({0, 0, 10}, {0, 0, 1}, hit));
  // The post's near face is at 20 - 0.5 = 19.5, and the ray starts at 10. Had the move been
  // missed, the post would lie behind the ray.
  EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
}

TEST_F(Physics3D, SphereCastGroundTestOfAStandingHero) {
  ground();
  GameObject* hero = GameObject::create("Hero");
  auto* capsule = hero->addComponent<CapsuleCollider>();
  // A centre at half the height puts the bottom of the capsule at the object's origin, so the
  // hero's position is that of its feet.
  capsule->setCenter({0, 0.95f, 0});
  capsule->setHeight(1.9f);
  capsule->setRadius(0.3f);
  auto* rb = hero->addComponent<PhysicsBody>();
  // A capsule standing on its round end would tip over without this.
  rb->setFreezeRotation(true);
  steps(50);
  Vector3 feet = hero->transform().position();
  EXPECT_NEAR(feet.y, 0.0f, 0.02f);
  Vector3 ext = capsule->bounds().extents;
  EXPECT_NEAR(ext.x, 0.3f, 1e-4f);
  EXPECT_NEAR(ext.y, 0.95f, 1e-4f);
  // Sphere of radius ext.x from 2 * ext.x above the feet, down ext.x + 0.2: the hero's own
  // capsule overlaps the start and is not reported; the ground is.
  auto grounded = [&] {
    RaycastHit hit;
    // The sphere's lowest point starts at 0.6 - 0.3 = 0.3 above the feet and moves down 0.5, to
    // 0.2 below them. Ground is thus found up to 0.2 under the feet: at a height of 0.15 it is, at
    // 1 it is not.
    bool got = Physics::sphereCast(hero->transform().position() + Vector3::up() * (ext.x * 2), ext.x, Vector3::down(),
                                   hit, ext.x + 0.2f, LayerMask::everything());
    if (got) {
      EXPECT_EQ(hit.collider->gameObject().name(), "Ground");
    }
    return got;
  };
  EXPECT_TRUE(grounded());
  hero->transform().setPosition({0, 1, 0});
  EXPECT_FALSE(grounded());
  hero->transform().setPosition({0, 0.15f, 0});
  EXPECT_TRUE(grounded());
}

TEST_F(Physics3D, OverlapSphereFindsEachTouchingColliderOnce) {
  GameObject* a = GameObject::create("A");
  a->addComponent<SphereCollider>();
  // Two colliders on one object count separately: the query returns colliders and not objects.
  a->addComponent<BoxCollider>()->setCenter({0.5f, 0, 0});
  GameObject* zone = GameObject::create("Zone");
  zone->transform().setPosition({2, 0, 0});
  zone->addComponent<SphereCollider>()->setTrigger(true);
  GameObject* far = GameObject::create("Far");
  far->transform().setPosition({20, 0, 0});
  far->addComponent<SphereCollider>();
  // The query covers x from 0 to 2 and touches the sphere, the box and the trigger. Ignoring
  // triggers leaves 2.
  EXPECT_EQ(Physics::overlapSphere({1, 0, 0}, 1.0f).size(), 3u);
  EXPECT_EQ(Physics::overlapSphere({1, 0, 0}, 1.0f, LayerMask::everything(), QueryTriggers::Ignore).size(), 2u);
  EXPECT_TRUE(Physics::overlapSphere({10, 0, 0}, 1.0f).empty());
}

TEST_F(Physics3D, MeshCollidersFromCodeAndFromData) {
  GameObject* floor = GameObject::create("Floor");
  auto* mesh = floor->addComponent<MeshCollider>();
  mesh->setPrimitive(MeshPrimitive::Plane);
  mesh->setPrimitiveSize({10, 0, 10});
  auto [ball, rb] = body<SphereCollider>("Ball", {0, 2, 0});
  steps(100);
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.03f);
  GameObject* ramp = GameObject::create("Ramp");
  ramp->transform().setPosition({0, 0, 50});
  // The second triangle uses index 9, but there are just three vertices. It is dropped and the
  // valid one is kept, so 3 indices remain.
  ramp->addComponent<MeshCollider>()->setTriangles({{-1, 0, -1}, {1, 0, -1}, {0, 1, 1}}, {0, 1, 2, 0, 1, 9});
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({0, 5, 50}, {0, -1, 0}, hit));
  // The ramp rises from y = 0 at local z = -1 to y = 1 at z = 1, so halfway along it is 0.5 high.
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
  EXPECT_GT(hit.normal.y, 0.5f);   // facing the ray
  EXPECT_EQ(ramp->getComponent<MeshCollider>()->indices().size(), 3u);
}

// ---------------------------------------------------------------- shapes

TEST_F(Physics3D, BoundsFollowPlacementScaleAndShapeChanges) {
  GameObject* o = GameObject::create("Capsule");
  o->transform().setPosition({1, 2, 3});
  o->transform().setLocalScale({2, 2, 2});
  auto* c = o->addComponent<CapsuleCollider>();   // r 0.5, h 2, along Y
  Bounds b = c->bounds();
  EXPECT_NEAR(b.center.y, 2.0f, 1e-5f);
  // Half the height times the scale: 1 * 2 = 2. Across, the radius gives 0.5 * 2 = 1.
  EXPECT_NEAR(b.extents.y, 2.0f, 1e-5f);
  EXPECT_NEAR(b.extents.x, 1.0f, 1e-5f);
  // Direction 2 lays the capsule along Z. The centre offset is scaled too, so the middle moves to
  // 2 + 0.5 * 2 = 3, and the near end is at 3 - 2 = 1.
  c->setDirection(2);
  c->setCenter({0, 0.5f, 0});
  b = c->bounds();
  EXPECT_NEAR(b.extents.z, 2.0f, 1e-5f);
  EXPECT_NEAR(b.center.y, 3.0f, 1e-5f);
  EXPECT_NEAR(b.min().z, 1.0f, 1e-5f);
  // And the physical shape follows: a ray from above stops on the scaled capsule's top.
  RaycastHit hit;
  // z = 4 is where the straight part of the capsule ends, so the surface there is still a full
  // radius above the axis: 3 + 1 = 4.
  ASSERT_TRUE(Physics::raycast({1, 10, 4}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.point.y, 4.0f, 0.01f);
  GameObject* box = GameObject::create("Box");
  box->transform().setRotation(Quaternion::euler(0, 45, 0));
  Bounds bb = box->addComponent<BoxCollider>()->bounds();
  // Bounds are aligned to the world axes, so a box turned by 45 degrees needs 0.5 * (cos 45 + sin
  // 45) = 0.7071 on each side.
  EXPECT_NEAR(bb.extents.x, 0.7071f, 1e-3f);
}

TEST_F(Physics3D, ACollidersBodyChangesWhenItIsReparented) {
  GameObject* carrier = GameObject::create("Carrier");
  carrier->addComponent<PhysicsBody>()->setKinematic(true);
  GameObject* rock = GameObject::create("Rock");
  rock->transform().setPosition({5, 0, 0});
  auto* rc = rock->addComponent<SphereCollider>();
  steps(1);
  EXPECT_EQ(rc->attachedBody(), nullptr);
  // By default the rock keeps its world position when reparented, so it stays 5 m to the side of
  // the carrier.
  rock->transform().setParent(&carrier->transform());
  steps(1);
  EXPECT_EQ(rc->attachedBody(), carrier->getComponent<PhysicsBody>());
  carrier->transform().setPosition({0, 10, 0});
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({5, 20, 0}, {0, -1, 0}, hit));
  // The carrier's move by 10 takes the rock along to y = 10, and the radius adds 0.5. No step runs
  // in between.
  EXPECT_NEAR(hit.point.y, 10.5f, 1e-3f);
}

TEST_F(Physics3D, MovesReachThePhysicsThroughParentsAndBodies) {
  // A static collider below a plain object that a script moves.
  GameObject* sign = GameObject::create("Sign");
  GameObject* board = GameObject::create("Board", &sign->transform());
  board->transform().setLocalPosition({0, 3, 0});
  board->addComponent<BoxCollider>();
  steps(1);
  // Just the parent moves; the board's local position is unchanged, so the physics has to learn of
  // the move from above. Its top is then at 3 + 0.5 = 3.5.
  sign->transform().setPosition({10, 0, 0});
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({10, 10, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.collider->gameObject().name(), "Board");
  EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);
  // Moved under another plain object, it follows that one.
  GameObject* mast = GameObject::create("Mast");
  // With false the board keeps its local position of 3 up and jumps to the new parent, rather than
  // staying where it was in the world.
  board->transform().setParent(&mast->transform(), false);
  mast->transform().setPosition({30, 0, 0});
  // The old parent moves as well, to show that it no longer takes the board along.
  sign->transform().setPosition({50, 0, 0});
  ASSERT_TRUE(Physics::raycast({30, 10, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.collider->gameObject().name(), "Board");
  EXPECT_FALSE(Physics::raycast({50, 10, 0}, {0, -1, 0}));
  // A mesh collider below a falling body goes down with it.
  GameObject* crate = GameObject::create("Crate");
  crate->transform().setPosition({-10, 5, 0});
  crate->addComponent<BoxCollider>();
  crate->addComponent<PhysicsBody>();
  GameObject* lid = GameObject::create("Lid", &crate->transform());
  lid->transform().setLocalPosition({0, 0.5f, 0});
  lid->addComponent<MeshCollider>()->setPrimitive(MeshPrimitive::Plane);
  steps(25);
  // The lid lies on the crate's top face, 0.5 above its centre. The height is read after the fall,
  // about 1.25 m in half a second, so the ray is compared with where the crate is now.
  float top = crate->transform().position().y + 0.5f;
  ASSERT_LT(top, 5.0f);
  ASSERT_TRUE(Physics::raycast({-13, 10, 0}, {0, -1, 0}, hit));   // the lid reaches past the crate
  EXPECT_EQ(hit.collider->gameObject().name(), "Lid");
  EXPECT_NEAR(hit.point.y, top, 1e-3f);
  // A scaled body's shapes grow with it.
  GameObject* pillar = GameObject::create("Pillar");
  pillar->transform().setPosition({0, 0, 20});
  pillar->addComponent<BoxCollider>();
  pillar->addComponent<PhysicsBody>()->setKinematic(true);
  steps(1);
  // Scaling Y by 4 after the shape already exists stretches its half height from 0.5 to 2.
  pillar->transform().setLocalScale({1, 4, 1});
  ASSERT_TRUE(Physics::raycast({0, 10, 20}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);
  // Moved and destroyed in the same frame: nothing is left to place.
  GameObject* post = GameObject::create("Post");
  post->addComponent<BoxCollider>();
  steps(1);
  post->transform().setPosition({0, 0, 40});
  destroyImmediate(post);
  steps(2);
  EXPECT_FALSE(Physics::raycast({0, 10, 40}, {0, -1, 0}));
}

// The notices depend on every transform knowing how much physics lies on it and below.
TEST_F(Physics3D, WatchCountsFollowActivationReparentingAndDestroying) {
  using detail::TransformWatch;
  GameObject* a = GameObject::create("A");
  GameObject* b = GameObject::create("B");
  GameObject* c = GameObject::create("C", &a->transform());
  c->addComponent<BoxCollider>();
  c->addComponent<PhysicsBody>();
  // The collider and the body count one each, and they count on the parent although it carries no
  // physics itself.
  EXPECT_EQ(TransformWatch::count(a->transform()), 2u);
  c->transform().setParent(&b->transform());
  EXPECT_EQ(TransformWatch::count(a->transform()), 0u);
  EXPECT_EQ(TransformWatch::count(b->transform()), 2u);
  // An inactive object takes both of its components off the ancestors' count; activating it again
  // has to restore them.
  c->setActive(false);
  EXPECT_EQ(TransformWatch::count(b->transform()), 0u);
  c->setActive(true);
  c->getComponent<BoxCollider>()->setEnabled(false);
  // Disabling the collider removes its share alone, and the body still counts.
  EXPECT_EQ(TransformWatch::count(b->transform()), 1u);
  destroyImmediate(c);
  // Destroying must subtract just the body, as the disabled collider has already been taken off.
  EXPECT_EQ(TransformWatch::count(b->transform()), 0u);
}

// ---------------------------------------------------------------- joints

TEST_F(Physics3D, ASpringJointPullsItsBodyTowardsTheAnchor) {
  Physics::setGravity({0, 0, 0});
  auto [o, rb] = body<SphereCollider>("Weight", {0, 0, 0});
  auto* joint = o->addComponent<SpringJoint>();
  // The anchor is set by hand, so automatic placement is turned off. With no connected body, the
  // point is in world space.
  joint->autoConfigureConnectedAnchor = false;
  joint->connectedAnchor = {4, 0, 0};   // a world point
  joint->spring = 50;
  joint->damper = 5;
  steps(10);
  EXPECT_GT(rb->velocity().x, 0.5f);
  steps(500);
  EXPECT_NEAR(o->transform().position().x, 4.0f, 0.05f);
  // Between two bodies; destroying the joint lets go.
  auto [other, orb] = body<SphereCollider>("Other", {0, 0, 0});
  o->transform().setPosition({0, 0, 3});
  joint->connectedBody = orb;
  joint->autoConfigureConnectedAnchor = false;
  // With a connected body the anchor is relative to it, so zero means the body's own centre. The
  // weight is 3 m away along Z.
  joint->connectedAnchor = {};
  steps(2);
  EXPECT_GT(orb->velocity().z, 0.1f);   // pulled towards the weight
  // destroy() takes effect at the end of a frame, so one step runs before the velocity is taken as
  // the reference. A joint still alive would pull hard on the body, with the weight now 100 m
  // away.
  destroy(joint);
  o->transform().setPosition({100, 0, 0});   // out of the way
  steps(1);
  Vector3 v = orb->velocity();
  steps(10);
  EXPECT_NEAR(orb->velocity().z, v.z, 1e-3f);
}

TEST_F(Physics3D, AutoConfiguredSpringHoldsTheStartingPlacement) {
  auto [anchorObj, anchor] = body<SphereCollider>("Sling", {0, 5, 0});
  anchor->setKinematic(true);
  auto [o, rb] = body<SphereCollider>("Caught", {0, 3, 0});
  // The anchor is left to the joint, which takes the placement at the start as its rest state; the
  // spring pulls back towards that and not up to the sling.
  o->addComponent<SpringJoint>()->connectedBody = anchor;   // the engine's defaults
  rb->setDrag(1);   // the default damper alone takes long to settle
  steps(500);
  // Hanging below its starting place by m g / k = 1 * 9.81 / 10.
  EXPECT_NEAR(o->transform().position().y, 3 - 0.981f, 0.1f);
}

// ---------------------------------------------------------------- the layer matrix

TEST(PhysicsLayers, TheMatrixComesFromTheProjectAndCanBeChanged) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "hc_physics_layers";
  fs::create_directories(dir);
  // Names are matched by their place in the list: "Player" is layer 8 and "Bullet" layer 9. The
  // second pair holds an unknown name, which must be logged without spoiling the first.
  std::ofstream(dir / "project.json") << R"({"scenes": [], "layers": ["Default", "", "", "", "", "", "", "", "Player", "Bullet"],
    "layerCollisions": [["Player", "Bullet"], ["Nope", "Default"]]})";
  // The capture has to exist before the engine, because the unknown name is reported while the
  // engine starts.
  LogCapture log;
  // This test builds its own engine instead of using the fixture, since the project file must be
  // on disk first. The layer settings are read even though loadProject is false.
  Engine engine(EngineSettings{.assetsDir = dir.string(), .loadProject = false});
  EXPECT_TRUE(log.contains("Nope"));
  EXPECT_TRUE(Physics::getIgnoreLayerCollision(8, 9));
  // An ignored pair affects just those two layers together; the player layer still collides with
  // itself.
  EXPECT_FALSE(Physics::getIgnoreLayerCollision(8, 8));
  GameObject* floor = GameObject::create("Floor");
  floor->setLayer(9);
  floor->transform().setPosition({0, -0.5f, 0});
  floor->addComponent<BoxCollider>()->setSize({10, 1, 10});
  GameObject* hero = GameObject::create("Hero");
  hero->setLayer(8);
  hero->transform().setPosition({0, 1, 0});
  hero->addComponent<SphereCollider>();
  hero->addComponent<PhysicsBody>();
  // In half a second of free fall the hero drops about 1.25 m from y = 1. On a floor that stopped
  // it, it would rest at 0.5.
  for (int i = 0; i < 25; ++i) engine.step(0.02);
  EXPECT_LT(hero->transform().position().y, 0.0f);   // fell through
  // Queries still see it.
  EXPECT_TRUE(Physics::raycast({0, 5, 0}, {0, -1, 0}, 10, LayerMask{1u << 9}));
  // Passing false makes the pair collide again, overriding what the project file set.
  Physics::ignoreLayerCollision(8, 9, false);
  hero->transform().setPosition({0, 1, 0});
  for (int i = 0; i < 50; ++i) engine.step(0.02);
  EXPECT_NEAR(hero->transform().position().y, 0.5f, 0.02f);
  fs::remove_all(dir);
}

}  // namespace
