// The real sandbox scene, driven headless through the virtual axes and buttons a keyboard or a
// finger feeds: walk into cover, lean out, leave it, jump, and switch the framework off as the
// game does on a wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/cover_shooter.h"
#include "platform/engine.h"
#include "tests/scene_fixtures.h"
#include "platform/input.h"
#include "platform/ui.h"

using namespace hc;

namespace {

class SandboxTest : public test::RealSceneTest {
protected:
  void SetUp() override {
    loadRealScene("Sandbox");
    if (HasFatalFailure()) return;
    hero = GameObject::find("Hero Rig/Shooter Hero");
    ASSERT_NE(hero, nullptr);
    cover = hero->getComponent<CharacterCover>();
    motor = hero->getComponent<CharacterMotor>();
  }
  void wait(double seconds) { engine->advance(seconds, kFrame); }
  void tap(const char* button) {
    input.setButton(button, true);
    engine->step(kFrame);
    input.setButton(button, false);
    engine->step(kFrame);
  }
  Vector3 feet() const { return hero->transform().position(); }

  GameObject* hero = nullptr;
  CharacterCover* cover = nullptr;
  CharacterMotor* motor = nullptr;
};

TEST_F(SandboxTest, WalksIntoCoverLeansOutAndLeaves) {
  // Straight up the street into the first barrier (its near face at z = -18.3).
  input.setAxis("Vertical", 1);
  wait(3.5);
  input.setAxis("Vertical", 0);
  wait(0.3);
  EXPECT_GT(feet().z, -19.2f);
  EXPECT_LT(feet().z, -18.3f);
  EXPECT_FALSE(cover->inCover());

  tap("Cover");
  ASSERT_TRUE(cover->inCover());
  EXPECT_NEAR(feet().z, -18.3f - cover->standOff, 0.05f);
  EXPECT_NEAR(cover->coverNormal().z, -1, 1e-3f);
  wait(0.5);
  EXPECT_GT(hero->transform().forward().z, 0.99f);   // facing over the barrier
  EXPECT_TRUE(motor->locomotion().crouching);

  // Sliding along the barrier keeps to its line.
  input.setAxis("Horizontal", 1);
  wait(0.5);
  input.setAxis("Horizontal", 0);
  EXPECT_TRUE(cover->inCover());
  EXPECT_NEAR(feet().z, -18.3f - cover->standOff, 0.05f);

  input.setAxis("Aim", 1);
  wait(0.3);
  EXPECT_TRUE(cover->leaning());
  EXPECT_FALSE(motor->locomotion().crouching);   // stood up to shoot over it
  input.setAxis("Aim", 0);

  tap("Cover");
  EXPECT_FALSE(cover->inCover());
  EXPECT_FALSE(motor->locomotion().inCover);
}

TEST_F(SandboxTest, NoCoverAgainstATallWallOrOutInTheOpen) {
  wait(0.5);
  tap("Cover");   // at the start: the tall wall is near, nothing low
  EXPECT_FALSE(cover->inCover());
}

TEST_F(SandboxTest, JumpsAndLandsOnTheRoad) {
  wait(0.5);
  const float ground = feet().y;
  float top = ground;
  input.setButton("Jump", true);
  engine->step(kFrame);
  input.setButton("Jump", false);
  for (int i = 0; i < 90; ++i) {
    engine->step(kFrame);
    top = std::max(top, feet().y);
  }
  EXPECT_NEAR(top - ground, motor->jumpHeight, 0.1f);
  EXPECT_NEAR(feet().y, ground, 0.03f);
  EXPECT_TRUE(motor->isGrounded());
}

TEST_F(SandboxTest, TheFrameworkSwitchesOffAndOnAsAGroup) {
  EXPECT_EQ(setCharacterFrameworkEnabled(*hero, false), 7);   // input, motor, inventory, gun, health, cover, camera
  const Vector3 before = feet();
  input.setAxis("Vertical", 1);
  input.setButton("Fire", true);
  wait(1);
  auto* gun = hero->getComponent<Gun>();
  EXPECT_EQ(gun->shotsFired(), 0);
  EXPECT_LT(std::hypot(feet().x - before.x, feet().z - before.z), 0.05f);   // (it may settle on its capsule)
  EXPECT_EQ(setCharacterFrameworkEnabled(*hero, true), 7);
  wait(1);
  EXPECT_GT(feet().z, before.z + 2);
  EXPECT_GT(gun->shotsFired(), 0);
}

}  // namespace
