#include <gtest/gtest.h>

#include "heroes/fly/AimBehaviourBasic.h"
#include "heroes/fly/MoveBehaviour_Fly.h"
#include "tests/heroes/fly_fixture.h"

namespace {

using hc::Vector3;

class OrbitCameraTest : public FlyFixture {
protected:
  // The hero stands still (kinematic) facing +Z; the camera starts 3 m behind the pivot.
  void loadStill(const std::string& extraObjects = "") {
    load("", extraObjects, "[0, 0, 0]", R"({"type": "PhysicsBody", "isKinematic": true})");
  }
  float camDistance() const {
    const Vector3 pivot = hero().transform().position() + Vector3{0, 1.7f, 0};
    return Vector3::distance(hc::SceneManager::findPath("Cam")->transform().position(), pivot);
  }
};

TEST_F(OrbitCameraTest, TouchDeltasTurnPerFrameAndTheStickPerSecondWithinTheVerticalLimits) {
  loadStill();
  const float h0 = cam().angleH;
  input.setAxis("Mouse X", 3);   // clamped to 1: 6 degrees a frame, whatever the frame time
  frames(1);
  EXPECT_NEAR(cam().angleH - h0, 6, 1e-4);
  engine.step(1.0 / 20);
  EXPECT_NEAR(cam().angleH - h0, 12, 1e-4);
  input.setAxis("Mouse X", 0);

  input.setAxis("Analog X", 1);   // 360 degrees a second
  seconds(0.5);
  EXPECT_NEAR(cam().angleH - h0, 12 + 180, 1);
  input.setAxis("Analog X", 0);

  input.setAxis("Analog Y", 1);
  seconds(1);
  EXPECT_FLOAT_EQ(cam().angleV, 30);
  input.setAxis("Analog Y", -1);
  seconds(1);
  EXPECT_FLOAT_EQ(cam().angleV, -60);
  // Positive angles look up: the camera's forward points down at -60.
  EXPECT_LT(hc::SceneManager::findPath("Cam")->transform().forward().y, -0.8f);
}

TEST_F(OrbitCameraTest, AWallBehindTheHeroPullsTheCameraInAndTriggersDoNot) {
  loadStill(R"({"name": "Wall", "position": [0, 1.5, -1.6], "components": [{"type": "BoxCollider", "size": [6, 4, 0.2]}]},
               {"name": "Mist", "position": [0, 1.7, -2], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [6, 4, 0.5]}]})");
  seconds(1.5);
  // In front of the wall (1.5 m behind the pivot), at a whole number of 0.2 m steps from 3 m.
  EXPECT_LT(camDistance(), 1.4f);
  EXPECT_GT(camDistance(), 0.6f);

  hc::destroyImmediate(hc::SceneManager::findPath("Wall"));
  seconds(1.5);
  EXPECT_NEAR(camDistance(), 3, 0.05);   // the trigger volume never blocks
}

TEST_F(OrbitCameraTest, WhenEvenTheShortestOffsetIsBlockedTheCameraGoesToThePivot) {
  loadStill(R"({"name": "Box", "position": [0, 1.7, -0.32], "components": [{"type": "BoxCollider", "size": [6, 6, 0.02]}]})");
  seconds(1.5);
  EXPECT_LT(camDistance(), 0.05f);
}

TEST_F(OrbitCameraTest, WithCustomOffsetsABlockedViewGoesFirstPersonAtTheConfiguredPivot) {
  loadStill(R"({"name": "Wall", "position": [0, 1.5, -1.2], "components": [{"type": "BoxCollider", "size": [6, 4, 0.2]}]})");
  cam().SetTargetOffsets({0.5f, 1.2f, 0}, {0, 0, -2});
  seconds(1.5);
  EXPECT_LT(camDistance(), 0.05f);   // at hero + (0, 1.7, 0), not an intermediate distance
  cam().ResetTargetOffsets();
  EXPECT_FALSE(cam().isCustomOffset);
}

class AimTest : public FlyFixture {
protected:
  void loadAimer() {
    load(R"({"type": "MoveBehaviour_Fly"}, {"type": "AimBehaviourBasic", "crosshair": "crosshair"})");
  }
  AimBehaviourBasic& aimer() const { return get<AimBehaviourBasic>(); }
};

TEST_F(AimTest, AimingOverridesSwapsShouldersAndShowsTheCrosshairOnlyOnceSettled) {
  loadAimer();
  input.setAxis("Aim", 1);
  seconds(0.1);
  EXPECT_TRUE(aimer().aim);
  EXPECT_FALSE(manager().IsOverriding(&aimer()));   // the override begins 0.1 s after the aim
  seconds(0.1);
  EXPECT_TRUE(manager().IsOverriding(&aimer()));
  EXPECT_FALSE(aimer().canSprint);
  frames(2);
  EXPECT_EQ(hc::Gui::drawnThisFrame(), 0);   // the camera is still on its way to the shoulder
  EXPECT_TRUE(cam().isCustomOffset);
  seconds(1.5);
  EXPECT_EQ(hc::Gui::drawnThisFrame(), 1);
  EXPECT_GT(cam().targetPivotOffset.x, 0);

  input.setButton("Aim Shoulder", true);
  frames(1);
  input.setButton("Aim Shoulder", false);
  EXPECT_LT(aimer().aimPivotOffset.x, 0);
  frames(3);
  EXPECT_LT(cam().targetPivotOffset.x, 0);
  EXPECT_EQ(hc::Gui::drawnThisFrame(), 0);   // moving to the other shoulder

  // Release: the override ends 0.35 s later; the next aim starts on the first shoulder again.
  input.setAxis("Aim", 0);
  seconds(0.2);
  input.setAxis("Aim", 1);   // pressed again while the old override is still in place
  seconds(0.1);
  EXPECT_FALSE(aimer().aim);
  seconds(0.35);
  EXPECT_TRUE(aimer().aim);
  EXPECT_GT(aimer().aimPivotOffset.x, 0);
}

TEST_F(AimTest, AimingWaitsForAJumpToEnd) {
  loadAimer();
  manager().LockTempBehaviour(get<MoveBehaviour_Fly>().GetBehaviourCode());
  input.setAxis("Aim", 1);
  seconds(0.5);
  EXPECT_FALSE(aimer().aim);
  EXPECT_FALSE(manager().IsOverriding());
  manager().UnlockTempBehaviour(get<MoveBehaviour_Fly>().GetBehaviourCode());
  seconds(0.3);
  EXPECT_TRUE(manager().IsOverriding(&aimer()));
}

TEST_F(AimTest, TheBodyTurnsWithTheCamera) {
  loadAimer();
  input.setAxis("Aim", 1);
  seconds(0.3);
  input.setAxis("Analog X", 1);   // the camera swings round 90 degrees
  seconds(0.25);
  input.setAxis("Analog X", 0);
  seconds(3);
  EXPECT_NEAR(hero().transform().eulerAngles().y, cam().angleH, 3);
}

}  // namespace
