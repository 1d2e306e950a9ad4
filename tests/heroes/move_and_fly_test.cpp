/*
 * Checks the walking and flying behaviours by feeding scripted input to a hero and reading back
 * velocity, animator values, friction, capsule direction and the manager's state. The walker is
 * the manager's default and is loaded in the flight tests too, where the flyer holds the turn.
 * Input holds until changed, so a test sets an axis, lets time pass and then resets it. Presses
 * are read in frames, while take-off follows in a physics step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "heroes/fly/AimBehaviourBasic.h"
#include "heroes/fly/FlightSpeedLines.h"
#include "heroes/fly/FlyBehaviour.h"
#include "heroes/fly/MoveBehaviour_Fly.h"
#include "tests/heroes/fly_fixture.h"

namespace {

class MoveBehaviourTest : public FlyFixture {
protected:
  // extra is appended straight after the walker's entry, so it has to begin with a comma, unlike
  // the arguments of the fixture's load.
  void loadWalker(const std::string& extra = "") {
    load(R"({"type": "MoveBehaviour_Fly"})" + extra);
  }
  MoveBehaviour_Fly& move() const { return get<MoveBehaviour_Fly>(); }
  float friction() { return capsule().sharedMaterial().dynamicFriction; }
  float staticFriction() { return capsule().sharedMaterial().staticFriction; }
  // One frame down and one frame up, so that a later tap counts as a new press. Take-off may still
  // be pending on return, since it waits for a physics step.
  void tapJump() {
    input.setButton("Jump", true);
    frames(1);
    input.setButton("Jump", false);
    frames(1);
  }
};

TEST_F(MoveBehaviourTest, BecomesTheDefaultAndSetsTheSpeedFromStickScrollAndSprint) {
  loadWalker();
  EXPECT_EQ(manager().defaultBehaviour, move().GetBehaviourCode());
  EXPECT_EQ(manager().currentBehaviour, move().GetBehaviourCode());
  EXPECT_FLOAT_EQ(move().speedSeeker, 1);

  input.setAxis("Vertical", 1);
  seconds(1);
  EXPECT_NEAR(anim().getFloat("Speed"), 1, 0.01);
  input.setAxis("Mouse ScrollWheel", -0.5f);
  frames(3);
  EXPECT_FLOAT_EQ(move().speedSeeker, 0.15f);   // never below the walk speed
  input.setAxis("Mouse ScrollWheel", 2);
  frames(1);
  EXPECT_FLOAT_EQ(move().speedSeeker, 1);       // nor above the run speed
  input.setAxis("Mouse ScrollWheel", 0);
  input.setButton("Sprint", true);
  seconds(1);
  // Scrolling stops at 1, so the 2 here comes from the sprint.
  EXPECT_NEAR(anim().getFloat("Speed"), 2, 0.01);
}

TEST_F(MoveBehaviourTest, AMovingJumpLeavesWithTheImpulseAndIsPushedForwardUntilItLands) {
  loadWalker();
  input.setAxis("Vertical", 1);
  seconds(0.5);   // running
  tapJump();
  seconds(0.04);   // the take-off happens in the next physics step
  EXPECT_TRUE(anim().getBool("Jump"));
  EXPECT_EQ(manager().behaviourLocked, move().GetBehaviourCode());
  EXPECT_GT(body().velocity().y, 4);   // sqrt(2 g 1.5) = 5.4, less a step of gravity
  // The push along the body's forward while airborne: one step's worth above the running pace.
  const float pace = hc::Vector3::dot(body().velocity(), hero().transform().forward());
  // With a running pace of 4.5 m/s the window is 7.5 to 9.5: the lower bound shows that the push
  // was applied, the upper one that it has not piled up over many steps.
  EXPECT_GT(pace, 4.5f + 3);
  EXPECT_LT(pace, 4.5f + 5);

  // Rising and falling back at 5.4 m/s takes about 2 * 5.4 / 9.81 = 1.1 s, so 2 s covers the
  // landing.
  seconds(2);   // landed
  EXPECT_FALSE(anim().getBool("Jump"));
  EXPECT_FALSE(move().jump);
  EXPECT_EQ(manager().behaviourLocked, 0);
  EXPECT_FLOAT_EQ(friction(), 0.6f);
}

TEST_F(MoveBehaviourTest, AStandingJumpPlaysTheClipWithoutImpulse) {
  loadWalker();
  tapJump();
  seconds(0.1);
  EXPECT_TRUE(anim().getBool("Jump"));
  EXPECT_NEAR(body().velocity().y, 0, 0.05);
  EXPECT_FLOAT_EQ(friction(), 0.6f);
}

TEST_F(MoveBehaviourTest, JumpRequestsAreIgnoredWhileAnotherBehaviourOverridesOrHasTheTurn) {
  loadWalker(R"(, {"type": "AimBehaviourBasic"})");
  manager().OverrideWithBehaviour(&get<AimBehaviourBasic>());
  tapJump();
  EXPECT_FALSE(move().jump);
  manager().RevokeOverridingBehaviour(&get<AimBehaviourBasic>());
  // Registering a code is enough to take the turn from the default; no behaviour object is needed.
  // The override was revoked just before, so this case stands on its own.
  manager().RegisterBehaviour(12345);
  tapJump();
  EXPECT_FALSE(move().jump);
  manager().UnregisterBehaviour(12345);
  tapJump();
  EXPECT_TRUE(move().jump);
}

TEST_F(MoveBehaviourTest, RisingWithoutAJumpLosesItsVerticalVelocity) {
  loadWalker();
  hero().transform().setPosition({0, 3, 0});
  frames(1);
  body().setVelocity({0, 4, 0});
  seconds(0.03);
  // Gravity alone would take only about 0.3 m/s off the 4 in this time, so a value of 0 or less
  // shows that the rise was cut.
  EXPECT_LE(body().velocity().y, 0);
}

TEST_F(MoveBehaviourTest, AWallDropsTheFrictionAndTheEndOfAnyContactRestoresIt) {
  load(R"({"type": "MoveBehaviour_Fly"})",
       R"({"name": "Wall", "position": [0, 1, 1.2], "components": [{"type": "BoxCollider", "size": [4, 2, 1]}]})");
  // The wall's near face is at z = 0.7 and the capsule's radius is 0.3, so the hero meets it after
  // 0.4 m.
  input.setAxis("Vertical", 1);   // running into the wall
  seconds(0.5);
  EXPECT_TRUE(move().isColliding);
  EXPECT_FLOAT_EQ(friction(), 0);
  input.setAxis("Vertical", 0);
  hero().transform().setPosition({0, 0, -5});   // away from the wall (the ground contact stays)
  seconds(0.1);
  EXPECT_FLOAT_EQ(friction(), 0.6f);
}

class FlyBehaviourTest : public FlyFixture {
protected:
  void loadFlyer() {
    load(R"({"type": "MoveBehaviour_Fly"}, {"type": "FlyBehaviour"})", "", "[0, 10, 0]");
  }
  FlyBehaviour& flyer() const { return get<FlyBehaviour>(); }
};

TEST_F(FlyBehaviourTest, FlightTakesTheTurnSwitchesGravityOffAndClimbsAlongTheView) {
  loadFlyer();
  EXPECT_TRUE(flyer().fly);
  EXPECT_EQ(manager().currentBehaviour, flyer().GetBehaviourCode());
  EXPECT_FALSE(body().useGravity());
  EXPECT_TRUE(anim().getBool("Fly"));
  // The hero may have begun to fall before gravity went off, so hovering means keeping this speed,
  // not having none.
  const float vy = body().velocity().y;
  seconds(0.5);
  EXPECT_NEAR(body().velocity().y, vy, 1e-3);   // hovering: gravity no longer pulls
  EXPECT_FLOAT_EQ(cam().targetMaxVerticalAngle, 60);

  // Looking up (the limit is 60 in flight) while pushing forward climbs.
  input.setAxis("Mouse Y", 1);
  frames(20);
  input.setAxis("Mouse Y", 0);
  EXPECT_FLOAT_EQ(cam().angleV, 60);
  input.setAxis("Vertical", 1);
  seconds(0.3);
  EXPECT_GT(body().velocity().y, 10);
  EXPECT_EQ(capsule().direction(), 2);   // lying along the body
  EXPECT_GT(hero().transform().forward().y, 0.2);   // the body pitches up with the flight
}

TEST_F(FlyBehaviourTest, SmallStickInputPushesWithTheCapsuleUprightAndNoInputPushesNothing) {
  loadFlyer();
  input.setAxis("Vertical", 0.2f);
  seconds(0.1);
  EXPECT_GT(body().velocity().z, 5);    // 80 m/s² for 0.1 s
  // Direction 1 is the upright capsule; the full stick of the climbing test gives 2.
  EXPECT_EQ(capsule().direction(), 1);
  input.setAxis("Vertical", 0);
  frames(1);
  const hc::Vector3 v = body().velocity();
  seconds(0.2);
  EXPECT_NEAR(body().velocity().z, v.z, 0.01);   // no drag on this body, no push
  EXPECT_EQ(capsule().direction(), 1);
}

TEST_F(FlyBehaviourTest, AJumpLockIsReleasedInTheNextFrame) {
  loadFlyer();
  manager().LockTempBehaviour(get<MoveBehaviour_Fly>().GetBehaviourCode());
  frames(1);
  EXPECT_EQ(manager().behaviourLocked, 0);
  manager().LockTempBehaviour(999);   // another code's lock is not the flight's to release
  frames(1);
  EXPECT_EQ(manager().behaviourLocked, 999);
}

TEST_F(FlyBehaviourTest, WindStreaksShowOnlyInFastFlight) {
  // The fixture's usual body would keep its speed once the stick is released. Drag 14 gives flight
  // a settled speed and brings the hero to a hover within the last second.
  load(R"({"type": "MoveBehaviour_Fly"}, {"type": "FlyBehaviour"}, {"type": "FlightSpeedLines", "body": "Hero"})", "",
       "[0, 10, 0]", R"({"type": "PhysicsBody", "mass": 70, "drag": 14, "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true})");
  auto& wind = get<FlightSpeedLines>();
  auto shownStreaks = [&] {
    int n = 0;
    for (hc::LineRenderer* l : hero().getComponentsInChildren<hc::LineRenderer>()) n += l->enabled();
    return n;
  };
  frames(5);
  EXPECT_EQ(wind.intensity(), 0);
  EXPECT_EQ(shownStreaks(), 0);
  input.setAxis("Vertical", 1);   // about 28 m/s with this drag
  seconds(1);
  EXPECT_GT(wind.intensity(), 0.3f);
  // All 16 streaks already show at the plain flying speed; sprinting then takes the intensity to
  // its full 1.
  EXPECT_EQ(shownStreaks(), 16);
  input.setButton("Sprint", true);
  seconds(1);
  EXPECT_FLOAT_EQ(wind.intensity(), 1);
  input.setButton("Sprint", false);
  input.setAxis("Vertical", 0);
  seconds(1);   // the drag slows the hero to a hover
  EXPECT_EQ(wind.intensity(), 0);
  EXPECT_EQ(shownStreaks(), 0);
}

}  // namespace
