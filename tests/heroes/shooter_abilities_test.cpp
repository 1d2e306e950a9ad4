#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/scene_fixtures.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelHandler.h"
#include "heroes/shooter/CoverShooterCustomPlayerHandler.h"
#include "heroes/shooter/GunCityHits.h"
#include "world/RoadBlockWear.h"
#include "heroes/shooter/WebShoot.h"
#include "platform/animation.h"
#include "platform/cover_shooter.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "ui/UIManager.h"
#include "world/EffectedByTornado.h"
#include "world/MyDamageManager.h"

namespace {

using hc::Vector3;

// A 10 m cube of a building whose south face (z = 10) has a heading trigger in front of it, a
// camera at eye height looking at that face, and the hero standing 8 m in front of it with its
// probes, hand, rope, run effect and a stand-in for the character framework (CharacterInput).
class ShooterAbilitiesTest : public ::testing::Test {
protected:
  void load(const std::string& extraObjects = "") {
    const std::string text = R"({"objects": [
      {"name": "Building", "tag": "WallClimb", "position": [0, 5, 15], "components": [
        {"type": "BoxCollider", "size": [10, 10, 10]}, {"type": "Catchable"}]},
      {"name": "South Face", "tag": "WallAngle", "position": [0, 5, 9.85], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [10, 10, 0.3]}, {"type": "WallAngle", "yRotation": 0}]},
      {"name": "Camera", "position": [0, 3, 0], "components": [{"type": "Camera"}]},
      {"name": "Hero", "tag": "Player", "position": [0, 0, 2], "components": [
        {"type": "CapsuleCollider", "radius": 0.3, "height": 1.45, "center": [0, 1.075, 0]},
        {"type": "PhysicsBody", "mass": 70, "useGravity": false,
         "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true},
        {"type": "AnimationController", "controller": "ShooterHero"},
        {"type": "CharacterInput"},
        {"type": "CoverShooterCustomPlayerHandler", "m_Animator": "Hero", "coverShooter_Camera": "Camera",
         "wallClimb_Camera": "Hero/Climb Camera", "rB": "Hero", "collider": "Hero",
         "destroyCollider": "Hero/Destroy Capsule", "webTemplate": "Web", "webSpawnPoint": "Hero/Hand",
         "m_LineRenderer": "Hero/Rope", "right_Raycst_Check": "Hero/Side Probe",
         "ground_Raycst_Check_1": "Hero/Wall Probe 1", "ground_Raycst_Check_2": "Hero/Wall Probe 2",
         "layerMask": ["Default"], "layerMask_WallAngle": ["Default"], "runAPrticle_GB": "Hero/Run Trail"}],
       "children": [
        {"name": "Hand", "position": [0.3, 1.4, 0.7]},
        {"name": "Side Probe", "position": [0, 0.5, 0.3], "rotation": [90, 0, 0]},
        {"name": "Wall Probe 1", "position": [0.3, 0.5, 0.1], "rotation": [90, 0, 0]},
        {"name": "Wall Probe 2", "position": [-0.3, 0.5, 0.1], "rotation": [90, 0, 0]},
        {"name": "Rope", "components": [{"type": "LineRenderer", "enabled": false}]},
        {"name": "Run Trail", "active": false},
        {"name": "Destroy Capsule", "components": [{"type": "CapsuleCollider", "isTrigger": true, "enabled": false}]},
        {"name": "Climb Camera", "active": false}]})" +
                             (extraObjects.empty() ? "" : ", " + extraObjects) + "]}";
    const hc::Status loaded = hc::SceneManager::loadSceneFromText("ShooterTest", text);
    ASSERT_TRUE(loaded) << loaded.error;
    engine.runFrames(1);
  }

  hc::GameObject& hero() const { return *hc::SceneManager::findPath("Hero"); }
  CoverShooterCustomPlayerHandler& handler() const { return *hero().getComponent<CoverShooterCustomPlayerHandler>(); }
  hc::AnimationController& anim() const { return *hero().getComponent<hc::AnimationController>(); }
  hc::PhysicsBody& body() const { return *hero().getComponent<hc::PhysicsBody>(); }
  hc::Transform& camera() const { return hc::SceneManager::findPath("Camera")->transform(); }
  void frames(int n) { engine.runFrames(n); }
  float yaw() const { return hero().transform().eulerAngles().y; }

  // Aims at the south face (rope target) and slides until the hero sticks to it.
  void climbOntoTheWall(Vector3 aimAt = {0, 4, 10}) {
    camera().lookAt(aimAt);
    handler().ShootRope();
    for (int i = 0; i < 120 && !handler().isWallClimb; ++i) frames(1);
    ASSERT_TRUE(handler().isWallClimb);
  }

  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  hc::test::ScriptedInput input;   // after the engine
};

TEST_F(ShooterAbilitiesTest, TheRopeSlidesTheHeroToTheWallWhereItSticksFacingTheFaceAndClimbsWithTheStick) {
  load();
  camera().lookAt({0, 4, 10});
  handler().ShootRopeAnimation();
  EXPECT_FLOAT_EQ(anim().layerWeight(CoverShooterCustomPlayerHandler::kRopeThrowLayer), 1);
  EXPECT_TRUE(anim().getBool("RopeShoot"));
  // The release moment of the throw arms the slide (an animation event of the hero's controller).
  for (int i = 0; i < 60 && !handler().isRopeSliding; ++i) frames(1);
  ASSERT_TRUE(handler().isRopeSliding);
  const Vector3 before = hero().transform().position();
  frames(1);
  // 20 m/s along the view, the rope drawn from the hand to the attachment.
  EXPECT_NEAR(Vector3::distance(hero().transform().position(), before), 20.0f / 60, 1e-3);
  hc::LineRenderer& rope = *hc::SceneManager::findPath("Hero/Rope")->getComponent<hc::LineRenderer>();
  EXPECT_TRUE(rope.enabled());
  EXPECT_NEAR(rope.getPosition(1).z, 10, 1e-3);
  EXPECT_TRUE(body().isKinematic());

  for (int i = 0; i < 120 && !handler().isWallClimb; ++i) frames(1);
  ASSERT_TRUE(handler().isWallClimb);
  EXPECT_FALSE(handler().isRopeSliding);
  EXPECT_FALSE(rope.enabled());
  EXPECT_FALSE(hero().getComponent<hc::CharacterInput>()->enabled());
  EXPECT_TRUE(handler().enabled());
  EXPECT_TRUE(anim().getBool("WallClimbIdle"));
  EXPECT_FLOAT_EQ(anim().layerWeight(CoverShooterCustomPlayerHandler::kWallClimbLayer), 1);
  EXPECT_FLOAT_EQ(anim().layerWeight(CoverShooterCustomPlayerHandler::kRopeThrowLayer), 0);
  EXPECT_TRUE(hc::SceneManager::findPath("Hero/Climb Camera")->activeSelf());
  EXPECT_FALSE(camera().gameObject().activeSelf());
  // Lying against the face: forward up the wall, at the point where the rope was attached.
  EXPECT_NEAR(hero().transform().forward().y, 1, 1e-4);
  EXPECT_NEAR(hero().transform().up().z, -1, 1e-4);
  EXPECT_NEAR(hero().transform().position().z, 10, 0.05);
  EXPECT_EQ(hero().getComponent<hc::CapsuleCollider>()->direction(), 2);

  // No rope from the wall: it would turn the climber away from it.
  handler().ShootRopeAnimation();
  handler().ShootRope();
  EXPECT_FALSE(handler().isRopeSliding);
  EXPECT_FALSE(anim().getBool("RopeShoot"));

  const Vector3 onWall = hero().transform().position();
  input.setAxis("Vertical", 1);
  frames(30);
  EXPECT_NEAR(hero().transform().position().y - onWall.y, 0.5f, 0.02f);
  EXPECT_NEAR(hero().transform().position().z, onWall.z, 1e-3);
  EXPECT_TRUE(anim().getBool("WallClimb"));
  input.setAxis("Vertical", 0);
  frames(1);
  EXPECT_FALSE(anim().getBool("WallClimb"));
}


TEST_F(ShooterAbilitiesTest, ASlideArmedWhileAimingAtSomethingElseWaitsWithoutMoving) {
  load(R"({"name": "Slab", "position": [20, 3, 10], "components": [{"type": "BoxCollider", "size": [4, 4, 1]}]})");
  camera().lookAt({20, 3, 10});   // a box beside the building that is no rope target
  handler().ShootRope();
  const Vector3 start = hero().transform().position();
  frames(10);
  EXPECT_EQ(hero().transform().position(), start);
  EXPECT_TRUE(handler().isRopeSliding);
  camera().lookAt({0, 4, 10});   // back on the building: the armed slide goes on
  frames(1);
  EXPECT_GT(hero().transform().position().z, start.z);
}

TEST_F(ShooterAbilitiesTest, AnOutsideCornerTurnsTheClimberOnceAndTheProbeRestsAfterAMiss) {
  load();
  climbOntoTheWall({4.2f, 4, 10});
  EXPECT_FALSE(handler().checkLeftRight_rayCast);   // no corners in the first 2 s on a wall
  frames(121);
  ASSERT_TRUE(handler().checkLeftRight_rayCast);
  input.setAxis("Horizontal", 1);
  // Right past the east edge (x = 5), round the corner and on along the east face.
  for (int i = 0; i < 150; ++i) {
    frames(1);
    ASSERT_TRUE(handler().isWallClimb) << "fell off after " << i << " frames";
  }
  EXPECT_NEAR(std::fmod(yaw() + 360, 360.0f), 270, 0.5f);   // one turn of -90 degrees
  EXPECT_NEAR(hero().transform().position().x, 5, 0.1f);
  EXPECT_GT(hero().transform().position().z, 10.5f);
  EXPECT_NEAR(hero().transform().up().x, 1, 1e-3);   // its back to the street, its front to the east face

  // Without stick input a miss turns nothing but still rests the probe for 0.3 s.
  input.setAxis("Horizontal", 0);
  frames(30);
  ASSERT_TRUE(handler().checkLeftRight_rayCast);
  hc::Transform& t = hero().transform();
  t.setPosition(t.position() + t.right() * -(t.position().z - 9.5f));   // back just past the corner
  frames(1);
  EXPECT_FALSE(handler().checkLeftRight_rayCast);
  EXPECT_NEAR(std::fmod(yaw() + 360, 360.0f), 270, 0.5f);
  frames(17);
  EXPECT_FALSE(handler().checkLeftRight_rayCast);
  frames(2);
  EXPECT_TRUE(handler().checkLeftRight_rayCast);
  // Off the wall it stands facing the face it was on.
  handler().EnableCoverShooterPlayer();
  EXPECT_NEAR(hero().transform().forward().x, -1, 1e-3);
  EXPECT_NEAR(hero().transform().up().y, 1, 1e-3);
}

TEST_F(ShooterAbilitiesTest, PastTheTopTheClimberStepsOntoTheRoofInOneFrame) {
  load();
  climbOntoTheWall({0, 9.4f, 10});
  input.setAxis("Vertical", 1);
  Vector3 last = hero().transform().position();
  for (int i = 0; i < 120 && handler().isWallClimb; ++i) {
    last = hero().transform().position();
    frames(1);
  }
  ASSERT_FALSE(handler().isWallClimb);
  // All in the frame the wall probes first missed: upright, handed back to the framework,
  // over the edge and 2 m up, into the building's side (the heading faced the wall).
  const hc::Transform& t = hero().transform();
  EXPECT_NEAR(t.up().y, 1, 1e-4);
  EXPECT_NEAR(yaw(), 0, 0.5f);
  EXPECT_FALSE(body().isKinematic());
  EXPECT_TRUE(hero().getComponent<hc::CharacterInput>()->enabled());
  EXPECT_TRUE(camera().gameObject().activeSelf());
  EXPECT_FALSE(hc::SceneManager::findPath("Hero/Climb Camera")->activeSelf());
  EXPECT_FALSE(anim().getBool("WallClimbIdle"));
  EXPECT_GT(last.y, 9.5f);
  EXPECT_NEAR(t.position().z, last.z + 2.5f, 0.02f);
  EXPECT_NEAR(t.position().x, last.x, 0.02f);
  EXPECT_NEAR(t.position().y, last.y + 2, 0.05f);
  EXPECT_EQ(hero().getComponent<hc::CapsuleCollider>()->center(), (Vector3{0, 1.075f, 0}));
  EXPECT_EQ(hero().getComponent<hc::CapsuleCollider>()->direction(), 1);
}

TEST_F(ShooterAbilitiesTest, LeavingAnyOtherWayShiftsTheHeroByTheFixedStepOnOrOffAWall) {
  load();
  // A form change while on foot still stands the hero up and shifts it.
  hero().transform().setEulerAngles({0, 30, 0});
  const Vector3 onFoot = hero().transform().position();
  handler().EnableCoverShooterPlayer();
  EXPECT_EQ(hero().transform().position(), onFoot + Vector3(-2.5f, 2, 0));
  EXPECT_NEAR(yaw(), 30, 0.01f);
  // The convert button on a wall.
  climbOntoTheWall();
  const Vector3 onWall = hero().transform().position();
  handler().EnableCoverShooterPlayer();
  EXPECT_FALSE(handler().isWallClimb);
  EXPECT_NEAR(Vector3::distance(hero().transform().position(), onWall + Vector3(-2.5f, 2, 0)), 0, 1e-4);
  EXPECT_NEAR(hero().transform().up().y, 1, 1e-4);
  EXPECT_FALSE(handler().checkLeftRight_rayCast);
}

TEST_F(ShooterAbilitiesTest, AWebShotLocksOutTheNextFor206SecondsAndItsReleaseThrowsAWebAlongTheView) {
  load();
  camera().lookAt({-40, 3, 5});   // clear of the building
  handler().ShootWeb();
  EXPECT_TRUE(handler().isShootingWeb);
  EXPECT_TRUE(anim().getBool("WebShoot"));
  EXPECT_FLOAT_EQ(anim().layerWeight(CoverShooterCustomPlayerHandler::kWebShotLayer), 1);
  // The shot's release moment (an event of the hero's controller) throws one web from the hand
  // along the view.
  engine.advance(0.3);
  hc::GameObject* web = hc::SceneManager::findPath("Web(Clone)");
  ASSERT_NE(web, nullptr);
  EXPECT_TRUE(web->compareTag("WebShoot"));
  EXPECT_GT(Vector3::dot(web->getComponent<hc::PhysicsBody>()->velocity(), camera().forward()), 30);

  engine.advance(0.7);
  handler().ShootWeb();   // ignored: it must not stretch the lockout
  engine.advance(1.0);
  EXPECT_TRUE(handler().isShootingWeb);
  engine.advance(0.1);
  EXPECT_FALSE(handler().isShootingWeb);
  EXPECT_FALSE(anim().getBool("WebShoot"));
  EXPECT_FLOAT_EQ(anim().layerWeight(CoverShooterCustomPlayerHandler::kWebShotLayer), 0);
  EXPECT_EQ(hc::SceneManager::findComponents<WebShoot>().size(), 1u);
  engine.advance(3.2);
  EXPECT_FALSE(web->activeSelf());   // 5 s after it was thrown

  handler().ShootWeb();
  EXPECT_TRUE(handler().isShootingWeb);
}

TEST_F(ShooterAbilitiesTest, TheRopeAndWebKeysPressTheirButtonsAndTheRopeOnlyWhenItsButtonCould) {
  load(R"({"name": "Managers", "active": false, "components": [{"type": "UIManager", "throwRope_Btn": "Rope Button"}]},
          {"name": "Rope Button", "components": [{"type": "RectTransform"}, {"type": "Button"}]})");
  UIManager::instance = hc::SceneManager::findPath("Managers")->getComponent<UIManager>();
  auto tap = [&](const char* button) {
    input.setButton(button, true);
    frames(1);
    input.setButton(button, false);
    frames(1);
  };
  camera().lookAt({-40, 3, 5});   // at nothing: the aim greys the Rope button out
  frames(1);
  tap("Rope");
  EXPECT_FALSE(anim().getBool("RopeShoot"));
  tap("Web");
  EXPECT_TRUE(handler().isShootingWeb);

  camera().lookAt({0, 4, 10});    // at the wall
  frames(1);
  tap("Rope");
  EXPECT_TRUE(anim().getBool("RopeShoot"));
  UIManager::instance = {};
}

TEST_F(ShooterAbilitiesTest, HoldingRunTriplesTheMotorEveryFrameAndReleasingSetsOneOnce) {
  load(R"({"name": "Managers", "active": false, "components": [
            {"type": "GameManager"}, {"type": "UIManager", "startingObjective_Panel": "Objective Panel"},
            {"type": "CharacterMotor"}]},
          {"name": "Objective Panel", "active": false})");
  hc::GameObject& managers = *hc::SceneManager::findPath("Managers");
  GameManager::instance = managers.getComponent<GameManager>();
  UIManager::instance = managers.getComponent<UIManager>();
  hc::CharacterMotor& motor = *managers.getComponent<hc::CharacterMotor>();
  GameManager::instance->characterMotor = &motor;
  hc::GameObject& trail = *hc::SceneManager::findPath("Hero/Run Trail");
  hc::CapsuleCollider& destroyer = *hc::SceneManager::findPath("Hero/Destroy Capsule")->getComponent<hc::CapsuleCollider>();

  input.setButton("Run", true);
  for (int i = 0; i < 3; ++i) {
    motor.moveMultiplier = 1;
    frames(1);
    EXPECT_FLOAT_EQ(motor.moveMultiplier, 3) << "frame " << i;
  }
  EXPECT_TRUE(trail.activeSelf());
  EXPECT_TRUE(destroyer.enabled());
  // An objective panel hides the effect but the run goes on.
  hc::SceneManager::findPath("Objective Panel")->setActive(true);
  frames(1);
  EXPECT_FALSE(trail.activeSelf());
  EXPECT_FLOAT_EQ(motor.moveMultiplier, 3);
  hc::SceneManager::findPath("Objective Panel")->setActive(false);

  input.setButton("Run", false);
  frames(1);
  EXPECT_FLOAT_EQ(motor.moveMultiplier, 1);
  EXPECT_FALSE(trail.activeSelf());
  EXPECT_FALSE(destroyer.enabled());
  motor.moveMultiplier = 3;   // something else's: released only once
  frames(2);
  EXPECT_FLOAT_EQ(motor.moveMultiplier, 3);

  // No game manager: the effect and the capsule still follow the button.
  GameManager::instance = {};
  input.setButton("Run", true);
  frames(1);
  EXPECT_TRUE(trail.activeSelf());
}

TEST_F(ShooterAbilitiesTest, OnlyARescueLevelsObjectiveTriggerRevealsTheChildPickups) {
  load(R"({"name": "Managers", "active": false, "components": [{"type": "GameManager"}, {"type": "LevelHandler"}]},
          {"name": "Child", "active": false},
          {"name": "Objective", "tag": "Objective Trigger", "active": false, "position": [0, 1, 2], "components": [
            {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}]})");
  hc::GameObject& managers = *hc::SceneManager::findPath("Managers");
  GameManager::instance = managers.getComponent<GameManager>();
  GameManager::instance->activeLevelHandler = managers.getComponent<LevelHandler>();
  GameManager::instance->childPickups = {hc::SceneManager::findPath("Child")};
  hc::GameObject& trigger = *hc::SceneManager::findPath("Objective");
  for (const auto& [type, revealed] : {std::pair{LevelType::CleanTrash, false}, std::pair{LevelType::RescueChild, true}}) {
    managers.getComponent<LevelHandler>()->levelType = type;
    trigger.setActive(true);
    frames(3);
    EXPECT_EQ(hc::SceneManager::findPath("Child")->activeSelf(), revealed) << int(type);
    trigger.setActive(false);
    frames(1);
  }
}

// Records the order in which a shot reaches a thing's two receivers.
class HitOrder : public hc::Script {
  HC_COMPONENT(HitOrder, hc::Script)
public:
  std::vector<std::string> calls;
  void Victim() { calls.push_back("victim"); }
  void Damage() { calls.push_back("damage"); }
  static void reflect(hc::Reflector<HitOrder>& r) { r.HC_OP(Victim).HC_OP(Damage); }
};
HC_REGISTER_COMPONENT(HitOrder);

TEST_F(ShooterAbilitiesTest, ABulletHitsAVictimThenItsDamageAndNothingBeyond100Metres) {
  // Two things carrying both receivers, one 50 m down the gun's aim and one 120 m down it.
  auto thing = [](const std::string& name, float z) {
    return R"({"name": ")" + name + R"(", "position": [0, 1.4, )" + std::to_string(z) + R"(], "components": [
      {"type": "BoxCollider", "size": [6, 6, 1]}, {"type": "HitOrder"},
      {"type": "EffectedByTornado", "onDestroy_Event": [{"target": ")" + name + R"(", "op": "Victim"}]},
      {"type": "MyDamageManager", "isAddForce": true, "damageTaken": 100,
       "onDie_Event": [{"target": ")" + name + R"(", "op": "Damage"}]}]})";
  };
  const std::string text = R"({"objects": [
    {"name": "Gunner", "components": [{"type": "CharacterInventory"}, {"type": "Gun"}, {"type": "GunCityHits"}]},
    )" + thing("Near", 50) + ", " + thing("Far", 120) + "]}";
  const hc::Status loaded = hc::SceneManager::loadSceneFromText("GunTest", text);
  ASSERT_TRUE(loaded) << loaded.error;
  engine.runFrames(1);
  hc::Gun& gun = *hc::SceneManager::findPath("Gunner")->getComponent<hc::Gun>();
  HitOrder& near = *hc::SceneManager::findPath("Near")->getComponent<HitOrder>();
  HitOrder& far = *hc::SceneManager::findPath("Far")->getComponent<HitOrder>();

  gun.aimAt({0, 1.4f, 50});
  gun.setTrigger(true);
  for (int i = 0; i < 30 && gun.shotsFired() == 0; ++i) engine.runFrames(1);
  gun.setTrigger(false);
  ASSERT_EQ(gun.shotsFired(), 1);
  EXPECT_EQ(near.calls, (std::vector<std::string>{"victim", "damage"}));

  // Out of reach: the far thing, now in the open, is never touched.
  hc::SceneManager::findPath("Near")->setActive(false);
  gun.aimAt({0, 1.4f, 120});
  gun.setTrigger(true);
  engine.advance(1.0);
  gun.setTrigger(false);
  EXPECT_GT(gun.shotsFired(), 1);
  EXPECT_TRUE(far.calls.empty());
  EXPECT_FLOAT_EQ(hc::SceneManager::findPath("Far")->getComponent<MyDamageManager>()->currentHealth, 100);
}

}  // namespace

namespace {

TEST_F(ShooterAbilitiesTest, ABulletReachesAStreetThingThroughItsFlyingCopyAndWearsARoadBlock) {
  // A walker: a solid street body whose receiver sits on its flying copy, a trigger child the ray
  // passes through. Behind it, 40 m down the aim, a road block.
  const std::string text = R"({"objects": [
    {"name": "Gunner", "components": [{"type": "CharacterInventory"}, {"type": "Gun"}, {"type": "GunCityHits"}]},
    {"name": "Walker", "position": [0, 1.4, 20], "components": [{"type": "BoxCollider", "size": [2, 3, 1]}, {"type": "HitOrder"}],
     "children": [{"name": "Flying", "components": [{"type": "BoxCollider", "size": [2, 3, 1], "isTrigger": true},
       {"type": "EffectedByTornado", "onDestroy_Event": [{"target": "Walker", "op": "Victim"}]}]}]},
    {"template": "world/RoadBlock", "name": "Road Block", "position": [0, 0, 40]}]})";
  const hc::Status loaded = hc::SceneManager::loadSceneFromText("GunTest", text);
  ASSERT_TRUE(loaded) << loaded.error;
  engine.runFrames(1);
  hc::Gun& gun = *hc::SceneManager::findPath("Gunner")->getComponent<hc::Gun>();
  auto fireOnce = [&](const hc::Vector3& at) {
    const int before = gun.shotsFired();
    gun.aimAt(at);
    gun.setTrigger(true);
    for (int i = 0; i < 60 && gun.shotsFired() == before; ++i) engine.runFrames(1);
    gun.setTrigger(false);
    engine.runFrames(1);
    return gun.shotsFired() - before;
  };
  ASSERT_EQ(fireOnce({0, 1.4f, 20}), 1);
  EXPECT_EQ(hc::SceneManager::findPath("Walker")->getComponent<HitOrder>()->calls, std::vector<std::string>{"victim"});

  hc::SceneManager::findPath("Walker")->setActive(false);
  RoadBlockWear& wear = *hc::SceneManager::findPath("Road Block/Hit Box")->getComponent<RoadBlockWear>();
  ASSERT_EQ(fireOnce({0, 0.9f, 40}), 1);
  EXPECT_EQ(wear.brokenModules, 1) << "a shot on a module wears the block by one";
}

}  // namespace
