#include <string>
#include <vector>

#include "heroes/fly/AimBehaviourBasic.h"
#include "heroes/fly/FlyingHeroShots.h"
#include "heroes/shooter/WebShoot.h"
#include "tests/heroes/fly_fixture.h"
#include "world/EffectedByTornado.h"
#include "world/MyDamageManager.h"

namespace {

using hc::Vector3;

// Records the order in which a beam reaches a thing's receivers.
class ShotLog : public hc::Script {
  HC_COMPONENT(ShotLog, hc::Script)
public:
  std::vector<std::string> calls;
  void Victim() { calls.push_back("victim"); }
  void Damage() { calls.push_back("damage"); }
  static void reflect(hc::Reflector<ShotLog>& r) { r.HC_OP(Victim).HC_OP(Damage); }
};
HC_REGISTER_COMPONENT(ShotLog);

// The flying hero with its shots, under its orbit camera looking down +Z, a hand and a beam.
class FlyShotsTest : public FlyFixture {
protected:
  void loadShots(const std::string& extraObjects = "") {
    load(R"({"type": "AimBehaviourBasic"},
            {"type": "FlyingHeroShots", "webTemplate": "Web", "hand": "Hand", "aimCamera": "Cam",
             "beam": "Beam", "impact": "BulletImpact"})",
         R"({"name": "Hand", "position": [0.32, 1.38, 0.45]},
            {"name": "Beam", "components": [{"type": "LineRenderer"}]})" +
             (extraObjects.empty() ? "" : ", " + extraObjects));
  }
  FlyingHeroShots& shots() const { return get<FlyingHeroShots>(); }
  hc::LineRenderer& beam() const { return *hc::SceneManager::findPath("Beam")->getComponent<hc::LineRenderer>(); }
  ShotLog& log(const char* path) const { return *hc::SceneManager::findPath(path)->getComponent<ShotLog>(); }

  // A wall carrying both receivers, `z` metres down the view, wide enough for any camera height.
  static std::string thing(const std::string& name, float z) {
    return R"({"name": ")" + name + R"(", "position": [0, 2, )" + std::to_string(z) + R"(], "components": [
      {"type": "BoxCollider", "size": [12, 8, 1]}, {"type": "ShotLog"},
      {"type": "EffectedByTornado", "onDestroy_Event": [{"target": ")" + name + R"(", "op": "Victim"}]},
      {"type": "MyDamageManager", "isAddForce": true, "damageTaken": 100,
       "onDie_Event": [{"target": ")" + name + R"(", "op": "Damage"}]}]})";
  }
};

TEST_F(FlyShotsTest, AWebLeavesTheHandAlongTheViewAndTheNextWaitsOutTheLockout) {
  loadShots();
  shots().ShootWeb();
  ASSERT_TRUE(shots().isShootingWeb);
  EXPECT_TRUE(anim().getBool("Aim"));   // the aim pose, though the aim behaviour is not aiming
  const std::vector<WebShoot*> first = hc::SceneManager::findComponents<WebShoot>();
  ASSERT_EQ(first.size(), 1u);
  hc::GameObject& web = first[0]->gameObject();
  EXPECT_TRUE(web.compareTag("WebShoot"));
  EXPECT_LT(Vector3::distance(web.transform().position(), {0.32f, 1.38f, 0.45f}), 0.01f);
  frames(1);
  EXPECT_TRUE(anim().getBool("Aim"));
  EXPECT_GT(Vector3::dot(web.getComponent<hc::PhysicsBody>()->velocity(), camera().transform().forward()), 30);

  // Pressed again at once, by button or key, and just before the lockout ends: no second web.
  shots().ShootWeb();
  input.setButton("Web", true);
  frames(1);
  input.setButton("Web", false);
  engine.advance(2.0);
  shots().ShootWeb();
  EXPECT_EQ(hc::SceneManager::findComponents<WebShoot>().size(), 1u);
  engine.advance(0.1);
  EXPECT_FALSE(shots().isShootingWeb);
  EXPECT_FALSE(anim().getBool("Aim"));
  input.setButton("Web", true);   // the key fires the next one
  frames(1);
  input.setButton("Web", false);
  EXPECT_EQ(hc::SceneManager::findComponents<WebShoot>().size(), 2u);
}

TEST_F(FlyShotsTest, TheBeamHitsTheVictimThenItsDamageDrawsAndStopsAtItAndReachesNoFurtherThan100Metres) {
  // Behind a detection zone, past the hero's own capsule (the camera is behind it).
  loadShots(R"({"name": "Zone", "position": [0, 2, 20], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [30, 30, 2]}]}, )" +
            thing("Near", 50) + ", " + thing("Far", 120));
  shots().Fire();
  EXPECT_EQ(log("Near").calls, (std::vector<std::string>{"victim", "damage"}));
  EXPECT_TRUE(beam().enabled());
  EXPECT_NEAR(beam().worldPosition(0).z, 0.45f, 0.01f);
  EXPECT_NEAR(beam().worldPosition(1).z, 49.5f, 0.01f);
  frames(1);
  ASSERT_NE(hc::SceneManager::findPath("Bullet Impact(Clone)"), nullptr);

  // A second press inside the interval (a tap also read as the mouse's "Fire") is the same shot.
  shots().Fire();
  EXPECT_EQ(log("Near").calls.size(), 2u);
  engine.advance(0.3);
  EXPECT_FALSE(beam().enabled());

  hc::SceneManager::findPath("Near")->setActive(false);
  shots().Fire();
  EXPECT_TRUE(log("Far").calls.empty());
  EXPECT_FLOAT_EQ(hc::SceneManager::findPath("Far")->getComponent<MyDamageManager>()->currentHealth, 100);
  EXPECT_EQ(shots().myHit.collider.get(), nullptr);
  EXPECT_NEAR(beam().worldPosition(1).z - camera().transform().position().z, 100, 0.5f);
}

TEST_F(FlyShotsTest, AStreetThingIsReachedThroughTheFlyingCopyBelowIt) {
  // As the city's props are made: a solid street object, and a trigger child with the receiver.
  loadShots(R"({"name": "Crate", "position": [0, 1.5, 30], "components": [
      {"type": "BoxCollider", "size": [4, 4, 1]}, {"type": "ShotLog"}],
     "children": [{"name": "Flying", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 1]},
       {"type": "PhysicsBody", "isKinematic": true},
       {"type": "EffectedByTornado", "onDestroy_Event": [{"target": "Crate", "op": "Victim"}]}]}]})");
  input.setButton("Fire", true);   // the mouse button
  frames(1);
  input.setButton("Fire", false);
  EXPECT_EQ(log("Crate").calls, (std::vector<std::string>{"victim"}));
}

}  // namespace
