// The motor on real physics: steps, walls, slopes and jumps.
#include <algorithm>

#include "tests/packages/character_fixture.h"

using namespace hc;
using namespace hc::testing;

using MotorTest = CharacterWorld;

TEST_F(MotorTest, WalksUpAStepOntoItsTop) {
  ground();
  // The box covers z = 1 to 11, so a character past z = 5 is still on its top and its feet must
  // read 0.3.
  box("Kerb", {0, 0, 6}, {4, 0.3f, 10});
  Character hero = character("Hero", {0, 0, 0});
  hero.intent().move = {0, 1};
  seconds(2);
  EXPECT_GT(hero.feet().z, 5);
  EXPECT_NEAR(hero.feet().y, 0.3f, 0.03f);
  EXPECT_TRUE(hero.motor->isGrounded());
}

TEST_F(MotorTest, AStepHigherThanStepHeightStopsIt) {
  ground();
  // The capsule's bottom is 0.35 above the feet, so the 0.3 kerb passes under it while this 0.6
  // ledge meets it.
  box("Ledge", {0, 0, 2.5f}, {4, 0.6f, 3});
  Character hero = character("Hero", {0, 0, 0});
  hero.intent().move = {0, 1};
  seconds(2);
  EXPECT_LT(hero.feet().z, 1.1f);   // the ledge's face is at z = 1
  EXPECT_NEAR(hero.feet().y, 0, 0.03f);
}

TEST_F(MotorTest, StopsAtAWall) {
  ground();
  box("Wall", {0, 0, 3.5f}, {6, 3, 1});   // its face is at z = 3
  Character hero = character("Hero", {0, 0, 0});
  hero.intent().move = {0, 1};
  hero.intent().sprint = true;
  seconds(3);
  // The wall holds the capsule's surface, so its centre stops one radius short: 3.0 - 0.3 = 2.7,
  // with 0.02 allowed for contact. The lower bound below proves that it did reach the wall.
  EXPECT_LT(hero.feet().z, 3.0f - 0.3f + 0.02f);
  EXPECT_GT(hero.feet().z, 2.5f);
  EXPECT_NEAR(hero.feet().x, 0, 0.05f);
}

TEST_F(MotorTest, TheFastestRunDoesNotPassThroughAThinWall) {
  ground();
  // Above 6 m/s a body covers more than these 0.1 m in one 1/60 s frame, so checking only the end
  // position of each frame could miss the fence.
  box("Fence", {0, 0, 10.05f}, {6, 3, 0.1f});   // 10 cm thick, its face at z = 10
  Character hero = character("Hero", {0, 0, 0});
  hero.motor->moveMultiplier = 3;
  hero.intent().move = {0, 1};
  hero.intent().sprint = true;
  seconds(3);
  EXPECT_LT(hero.feet().z, 10);
  EXPECT_GT(hero.feet().z, 9);
}

TEST_F(MotorTest, StandsStillOnASlopeAtRest) {
  ground();
  box("Ramp", {0, -2, 5}, {6, 4, 14}, {-25, 0, 0});   // rises towards +Z at 25 degrees
  RaycastHit hit;
  // The box tilts about its centre (0, 0, 5), which puts the surface here at 2 / cos 25°, about
  // 2.21; the ray finds it without that sum.
  ASSERT_TRUE(Physics::raycast({0, 10, 5}, Vector3::down(), hit));
  Character hero = character("Hero", hit.point + Vector3(0, 0.05f, 0));
  seconds(0.5f);
  const Vector3 settled = hero.feet();
  seconds(3);
  EXPECT_LT(Vector3::distance(hero.feet(), settled), 0.01f);
  EXPECT_TRUE(hero.motor->isGrounded());
}

TEST_F(MotorTest, WalksUpAndDownASlopeKeepingItsFeetOnIt) {
  ground();
  // The tilt sinks the near edge to about y = -0.5, so the slope comes out of the ground near z =
  // 2.1 without a step.
  box("Ramp", {0, -2, 8}, {6, 4, 14}, {-20, 0, 0});
  Character hero = character("Hero", {0, 0, 0});
  hero.intent().move = {0, 1};
  bool alwaysGrounded = true;
  for (int i = 0; i < 120; ++i) {
    seconds(1.0f / 60);
    // Checked after each single frame, so even one frame off the ground fails; the first six are
    // left out.
    if (i > 5) alwaysGrounded = alwaysGrounded && hero.motor->isGrounded();
  }
  EXPECT_TRUE(alwaysGrounded);
  EXPECT_GT(hero.feet().y, 0.5f);
}

TEST_F(MotorTest, JumpsToItsJumpHeight) {
  ground();
  Character hero = character("Hero", {0, 0, 0});
  seconds(0.2f);
  hero.intent().jump = true;
  float top = 0;
  bool left = false;
  for (int i = 0; i < 120; ++i) {
    seconds(1.0f / 60);
    // Sampled once a frame over two seconds, so the true peak may fall between samples; the 0.1
    // tolerance covers that.
    top = std::max(top, hero.feet().y);
    left = left || !hero.motor->isGrounded();
  }
  EXPECT_TRUE(left);
  EXPECT_NEAR(top, hero.motor->jumpHeight, 0.1f);
  EXPECT_NEAR(hero.feet().y, 0, 0.03f);
  EXPECT_TRUE(hero.motor->isGrounded());
  EXPECT_FALSE(hero.intent().jump);   // the press was used once
}

TEST_F(MotorTest, MovesRelativeToTheCameraAtTheMultipliedSpeed) {
  ground();
  Character hero = character("Hero", {0, 0, 0});
  camera->transform().setEulerAngles({0, 90, 0});   // looking along +X
  hero.intent().move = {0, 1};
  seconds(1);
  EXPECT_NEAR(hero.motor->locomotion().speed, hero.motor->runSpeed, 0.05f);
  EXPECT_GT(hero.feet().x, 3.5f);
  EXPECT_NEAR(hero.feet().z, 0, 0.05f);
  hero.motor->moveMultiplier = 3;
  seconds(1);
  EXPECT_NEAR(hero.motor->locomotion().speed, hero.motor->runSpeed * 3, 0.1f);
  EXPECT_NEAR(hero.object->transform().eulerAngles().y, 90, 1);   // turned to the way of travel
}
