#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/input/input_system.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelHandler.h"
#include "heroes/shooter/CoverShooterCustomPlayerHandler.h"
#include "heroes/shooter/GunCityHits.h"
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
  void SetUp() override {
    hc::InputSystem::reset();
    hc::InputSystem::addSource(&input);
  }
  void TearDown() override {
    input.releaseAll();
    hc::InputSystem::reset();
    hc::InputSystem::removeSource(&input);
  }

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
        {"name": "Hand", "position": [0.3, 1.4, 0.4]},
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

  hc::TestInputSource input;
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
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

}  // namespace
