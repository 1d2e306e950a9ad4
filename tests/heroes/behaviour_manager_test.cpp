#include <gtest/gtest.h>

#include "heroes/fly/GenericBehaviour_Fly.h"
#include "tests/heroes/fly_fixture.h"

namespace {

// Behaviours that count what the manager asks of them.
class ProbeBehaviour : public GenericBehaviour_Fly {
  HC_COMPONENT(ProbeBehaviour, GenericBehaviour_Fly)
public:
  int fixedSteps = 0, lateSteps = 0, overrides = 0;
  void LocalFixedUpdate() override { ++fixedSteps; }
  void LocalLateUpdate() override { ++lateSteps; }
  void OnOverride() override { ++overrides; }
};
class OtherProbe : public ProbeBehaviour {
  HC_COMPONENT(OtherProbe, ProbeBehaviour)
};
class ThirdProbe : public ProbeBehaviour {
  HC_COMPONENT(ThirdProbe, ProbeBehaviour)
};
HC_REGISTER_COMPONENT(ProbeBehaviour);
HC_REGISTER_COMPONENT(OtherProbe);
HC_REGISTER_COMPONENT(ThirdProbe);

class BehaviourManagerTest : public FlyFixture {
protected:
  void loadProbes() {
    load(R"({"type": "ProbeBehaviour"}, {"type": "OtherProbe"}, {"type": "ThirdProbe"})");
    a = &get<ProbeBehaviour>();
    b = &get<OtherProbe>();
    o = &get<ThirdProbe>();
    manager().SubscribeBehaviour(a);
    manager().SubscribeBehaviour(b);
    manager().RegisterDefaultBehaviour(a->GetBehaviourCode());
  }
  // Counts of each probe's physics steps over one 0.1 s stretch (five physics steps).
  void run() {
    for (ProbeBehaviour* p : {a, b, o}) p->fixedSteps = p->lateSteps = 0;
    seconds(0.1);
  }
  ProbeBehaviour *a = nullptr, *b = nullptr, *o = nullptr;
};

TEST_F(BehaviourManagerTest, CodesArePositiveAndTheSameForEveryInstanceOfAClass) {
  loadProbes();
  EXPECT_GT(a->GetBehaviourCode(), 0);
  EXPECT_NE(a->GetBehaviourCode(), b->GetBehaviourCode());
  EXPECT_EQ(a->GetBehaviourCode(), GenericBehaviour_Fly::codeOf("ProbeBehaviour"));
  EXPECT_EQ(manager().currentBehaviour, a->GetBehaviourCode());
}

TEST_F(BehaviourManagerTest, TurnTakingOverridesAndTheLock) {
  loadProbes();
  run();
  EXPECT_GT(a->fixedSteps, 0);
  EXPECT_GT(a->lateSteps, 0);
  EXPECT_EQ(b->fixedSteps, 0);

  // Only the default hands out the turn; a third behaviour cannot take it from the second.
  manager().RegisterBehaviour(b->GetBehaviourCode());
  manager().RegisterBehaviour(o->GetBehaviourCode());
  EXPECT_EQ(manager().currentBehaviour, b->GetBehaviourCode());
  run();
  EXPECT_EQ(a->fixedSteps, 0);
  EXPECT_GT(b->fixedSteps, 0);

  // The first override tells the current behaviour, once; the current one then stops acting.
  EXPECT_TRUE(manager().OverrideWithBehaviour(o));
  EXPECT_FALSE(manager().OverrideWithBehaviour(o));
  EXPECT_EQ(b->overrides, 1);
  EXPECT_EQ(a->overrides, 0);
  EXPECT_TRUE(manager().OverrideWithBehaviour(a));   // a later override tells nobody
  EXPECT_EQ(b->overrides, 1);
  run();
  EXPECT_EQ(b->fixedSteps, 0);
  EXPECT_EQ(b->lateSteps, 0);
  EXPECT_GT(o->fixedSteps, 0);
  EXPECT_GT(a->fixedSteps, 0);   // overriding, not as the default

  // A lock held by a positive code: the current behaviour runs again, the overrides pause.
  manager().LockTempBehaviour(b->GetBehaviourCode());
  run();
  EXPECT_GT(b->fixedSteps, 0);
  EXPECT_EQ(o->fixedSteps, 0);
  manager().UnlockTempBehaviour(b->GetBehaviourCode());

  EXPECT_TRUE(manager().RevokeOverridingBehaviour(o));
  EXPECT_FALSE(manager().RevokeOverridingBehaviour(o));
  EXPECT_TRUE(manager().RevokeOverridingBehaviour(a));
  EXPECT_FALSE(manager().IsOverriding());
  manager().UnregisterBehaviour(b->GetBehaviourCode());
  EXPECT_EQ(manager().currentBehaviour, a->GetBehaviourCode());
}

TEST_F(BehaviourManagerTest, OnlyTheHolderReleasesTheLock) {
  loadProbes();
  const int mine = a->GetBehaviourCode(), theirs = b->GetBehaviourCode();
  EXPECT_FALSE(manager().GetTempLockStatus(0));
  manager().LockTempBehaviour(mine);
  manager().LockTempBehaviour(theirs);   // held: nothing changes
  EXPECT_EQ(manager().behaviourLocked, mine);
  EXPECT_FALSE(manager().GetTempLockStatus(mine));
  EXPECT_TRUE(manager().GetTempLockStatus(theirs));
  EXPECT_TRUE(manager().GetTempLockStatus(0));
  manager().UnlockTempBehaviour(theirs);
  EXPECT_EQ(manager().behaviourLocked, mine);
  manager().UnlockTempBehaviour(mine);
  EXPECT_EQ(manager().behaviourLocked, 0);
}

TEST_F(BehaviourManagerTest, WithNobodyActingGravityComesOnAndTheBodyTurnsLevelTowardsTheLastDirection) {
  loadProbes();
  a->setEnabled(false);
  body().setUseGravity(false);
  manager().SetLastDirection({1, 0.8f, 0});   // a climbing direction: flattened before the turn
  seconds(2);
  EXPECT_TRUE(body().useGravity());
  EXPECT_EQ(manager().GetLastDirection().y, 0);
  const hc::Vector3 forward = hero().transform().forward();
  EXPECT_NEAR(forward.x, 1, 0.02);
  EXPECT_NEAR(forward.y, 0, 1e-3);
}

TEST_F(BehaviourManagerTest, SprintNeedsMovementAndEveryBehavioursConsent) {
  loadProbes();
  input.setButton("Sprint", true);
  seconds(1);
  EXPECT_FALSE(manager().IsSprinting());
  EXPECT_FLOAT_EQ(cam().targetFOV, 60);

  input.setAxis("Vertical", 1);
  frames(1);
  EXPECT_TRUE(manager().IsSprinting());
  EXPECT_FLOAT_EQ(cam().targetFOV, 100);
  seconds(1);
  EXPECT_GT(camera().fieldOfView, 60);   // easing by the frame time: about 63% of the way in a second
  EXPECT_LT(camera().fieldOfView, 90);
  seconds(4);
  EXPECT_NEAR(camera().fieldOfView, 100, 1);

  // One behaviour that forbids sprinting, subscribed or overriding, forbids it for all.
  b->canSprint = false;
  frames(1);
  EXPECT_FALSE(manager().IsSprinting());
  EXPECT_FLOAT_EQ(cam().targetFOV, 60);   // reset once, in the first frame after
  EXPECT_FALSE(manager().changedFOV);
  b->canSprint = true;
  o->canSprint = false;
  manager().OverrideWithBehaviour(o);
  frames(1);
  EXPECT_FALSE(manager().IsSprinting());
  manager().RevokeOverridingBehaviour(o);
  frames(1);
  EXPECT_TRUE(manager().IsSprinting());
  input.setButton("Sprint", false);
  frames(1);
  EXPECT_FLOAT_EQ(cam().targetFOV, 60);
}

TEST_F(BehaviourManagerTest, TheGroundProbeReachesAFifthOfAMetreBelowTheFeet) {
  loadProbes();
  a->setEnabled(false);
  struct Case {
    float height;
    bool grounded;
  };
  for (const Case c : {Case{0, true}, Case{0.15f, true}, Case{0.3f, false}, Case{2, false}}) {
    body().setKinematic(true);
    hero().transform().setPosition({0, c.height, 0});
    frames(1);
    EXPECT_EQ(manager().IsGrounded(), c.grounded) << "at " << c.height;
    EXPECT_EQ(anim().getBool("Grounded"), c.grounded) << "at " << c.height;
  }
}

TEST_F(BehaviourManagerTest, ATriggerVolumeUnderTheHeroIsNotGround) {
  load("", R"({"name": "Zone", "position": [0, 20, 0], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]}]})",
       "[0, 20, 0]", R"({"type": "PhysicsBody", "isKinematic": true})");
  EXPECT_FALSE(manager().IsGrounded());
}

}  // namespace
