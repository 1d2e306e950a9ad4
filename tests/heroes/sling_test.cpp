// The sling: the first rope target to enter is tied to it and drawn to it; one at a time; the
// release cuts the tie and takes the sling away, and does nothing with nothing held.
#include "heroes/SlingLogic.h"

#include <gtest/gtest.h>

#include "heroes/Catchable.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace {

constexpr double kStep = 1.0 / 50;

const char* kScene = R"({"objects": [
  {"name": "Sling", "position": [0, 6, 0], "components": [
    {"type": "SphereCollider", "isTrigger": true, "radius": 1.5},
    {"type": "PhysicsBody", "isKinematic": true}, {"type": "LineRenderer"}, {"type": "SlingLogic"}]}
]})";

class SlingTest : public ::testing::Test {
protected:
  void SetUp() override {
    const hc::Status loaded = hc::SceneManager::loadSceneFromText("SlingTest", kScene);
    ASSERT_TRUE(loaded) << loaded.error;
    engine.runFrames(1, kStep);
  }
  SlingLogic& sling() { return *hc::SceneManager::findPath("Sling")->getComponent<SlingLogic>(); }
  // A floating body that drifts into the sling's volume.
  hc::GameObject* arrives(const char* name, bool catchable, hc::Vector3 where = {0.5f, 6, 0}) {
    hc::GameObject* o = hc::GameObject::create(name);
    o->transform().setPosition(where);
    o->addComponent<hc::BoxCollider>();
    o->addComponent<hc::PhysicsBody>()->setUseGravity(false);
    if (catchable) o->addComponent<Catchable>();
    engine.runFrames(2, kStep);
    return o;
  }
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
};

}  // namespace

TEST_F(SlingTest, HoldsTheFirstRopeTargetDrawsToItAndLetsGoOnRelease) {
  hc::GameObject* lamp = arrives("Lamp", false);
  EXPECT_FALSE(sling().m_Has_GB_In_SpringJoint) << "no Catchable: never caught";
  EXPECT_EQ(lamp->getComponent<hc::SpringJoint>(), nullptr);

  hc::GameObject* car = arrives("Car", true);
  ASSERT_TRUE(sling().m_Has_GB_In_SpringJoint);
  hc::SpringJoint* joint = car->getComponent<hc::SpringJoint>();
  ASSERT_NE(joint, nullptr);
  EXPECT_EQ(sling().m_SpringJoint.get(), joint);
  EXPECT_EQ(joint->connectedBody.get(), hc::SceneManager::findPath("Sling")->getComponent<hc::PhysicsBody>());

  hc::GameObject* walker = arrives("Walker", true, {-0.5f, 6, 0});
  EXPECT_EQ(walker->getComponent<hc::SpringJoint>(), nullptr) << "one at a time";
  EXPECT_EQ(sling().m_SpringJoint.get(), joint);

  car->transform().setPosition({1, 5, 0.5f});
  engine.runFrames(1, kStep);
  auto* line = hc::SceneManager::findPath("Sling")->getComponent<hc::LineRenderer>();
  EXPECT_EQ(line->getPosition(0), (hc::Vector3{0, 6, 0}));
  EXPECT_EQ(line->getPosition(1), car->transform().position());

  const hc::Vector3 lastDrawn = line->getPosition(1);
  sling().Release();
  engine.runFrames(1, kStep);
  EXPECT_EQ(car->getComponent<hc::SpringJoint>(), nullptr);
  EXPECT_FALSE(sling().m_Has_GB_In_SpringJoint);
  EXPECT_FALSE(hc::SceneManager::findPath("Sling")->activeSelf());
  EXPECT_EQ(line->getPosition(1), lastDrawn) << "the line keeps its last points";
}

TEST_F(SlingTest, AReleaseWithNothingHeldLeavesTheSlingUp) {
  sling().Release();
  EXPECT_TRUE(hc::SceneManager::findPath("Sling")->activeSelf());

  // The held thing destroyed elsewhere takes the joint: a release changes nothing, and the
  // sling can hold the next one.
  hc::GameObject* car = arrives("Car", true);
  ASSERT_TRUE(sling().m_Has_GB_In_SpringJoint);
  hc::destroyImmediate(car);
  sling().Release();
  EXPECT_TRUE(hc::SceneManager::findPath("Sling")->activeSelf());
  hc::GameObject* next = arrives("Next Car", true);
  EXPECT_NE(next->getComponent<hc::SpringJoint>(), nullptr);
}
