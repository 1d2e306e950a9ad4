// The player's health: enemy bullets taken on the hero, the bar, the video offer, the one pause
// for the popup, the fail at zero, and what a new scene starts with.
#include "heroes/CustomPlayerHealth.h"

#include <gtest/gtest.h>

#include "tests/gameplay/gameflow_fixture.h"

namespace {

// Counts the hero's deaths through its scene event.
class DeathCounter : public hc::Script {
  HC_COMPONENT(DeathCounter, hc::Script)
public:
  int count = 0;
  void Add() { ++count; }
  // Publishes Add under its name, which the hero's onDie_Event in the scene text refers to as
  // "op": "Add"; renaming one without the other breaks the death count.
  static void reflect(hc::Reflector<DeathCounter>& r) { r.HC_FIELD(count).HC_OP(Add); }
};
HC_REGISTER_COMPONENT(DeathCounter);

// The statue carries the same health component and body as the hero but no Player tag, so a bullet
// there tests the tag alone. The blood does not play on awake and the offer, popup and fail panels
// start inactive, so finding any of them on means a hit turned it on.
const char* kScene = R"({"objects": [
  {"name": "Hero", "tag": "Player", "components": [
    {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
    {"type": "PhysicsBody", "isKinematic": true},
    {"type": "CustomPlayerHealth", "onDie_Event": [{"target": "Deaths", "component": "DeathCounter", "op": "Add"}]}]},
  {"name": "Statue", "position": [10, 0, 0], "components": [
    {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
    {"type": "PhysicsBody", "isKinematic": true}, {"type": "CustomPlayerHealth"}]},
  {"name": "Deaths", "components": [{"type": "DeathCounter"}]},
  {"name": "Blood", "components": [{"type": "ParticleSystem", "playOnAwake": false}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Health", "components": [{"type": "Image", "imageType": "Filled"}]},
    {"name": "Health Video", "active": false}, {"name": "Health Popup", "active": false},
    {"name": "Fail", "active": false}]},
  {"name": "UI", "components": [{"type": "UIManager", "playerHealthImage": "Canvas/Health",
    "health_Rewarded_Video": "Canvas/Health Video", "healthRewardedVideo_Dialogue": "Canvas/Health Popup",
    "levelFailDialogue": "Canvas/Fail"}]},
  {"name": "Manager", "components": [{"type": "GameManager", "bloodParticle": "Blood"}]}
]})";

class PlayerHealthTest : public GameflowTest {
protected:
  void SetUp() override {
    GameflowTest::SetUp();
    load(kScene);
  }
  // Looked up afresh on each call, because a test may load the scene again and a kept reference
  // would then point into the old one.
  CustomPlayerHealth& hero() { return *hc::SceneManager::findPath("Hero")->getComponent<CustomPlayerHealth>(); }
  hc::Image& healthBar() { return *hc::SceneManager::findPath("Canvas/Health")->getComponent<hc::Image>(); }
  int deaths() { return hc::SceneManager::findPath("Deaths")->getComponent<DeathCounter>()->count; }
  // A gangster's bullet overlapping `target`'s body.
  hc::GameObject* bulletAt(hc::Vector3 where, const char* tag = "EnemyBullet") {
    hc::GameObject* bullet = hc::GameObject::create("Bullet");
    bullet->setTag(tag);
    // One metre up lies inside the capsule, which spans 0 to 1.8 m, so the bullet overlaps the
    // body from the start instead of having to fly there.
    bullet->transform().setPosition(where + hc::Vector3{0, 1, 0});
    bullet->addComponent<hc::SphereCollider>()->setTrigger(true);
    // Without gravity the bullet stays where it was put while the frames run.
    bullet->addComponent<hc::PhysicsBody>()->setUseGravity(false);
    return bullet;
  }
};

}  // namespace

TEST_F(PlayerHealthTest, AnEnemyBulletIsTakenOnceAndDestroyedWithBloodOnTheHero) {
  EXPECT_FLOAT_EQ(CustomPlayerHealth::currentHealth, 1500) << "filled at the first start-up";
  // Held as references that turn false once the object is destroyed; a raw pointer could not be
  // tested after that.
  hc::ObjectRef bullet = bulletAt({0, 0, 0})->ref();
  hc::ObjectRef stray = bulletAt({0, 0, 0}, "Bullet")->ref();     // not an enemy's
  hc::ObjectRef missed = bulletAt({10, 0, 0})->ref();             // at an untagged object
  engine.runFrames(3, 1.0 / 50);
  EXPECT_FALSE(bullet) << "destroyed on entry";
  EXPECT_TRUE(stray);
  EXPECT_TRUE(missed);
  // One hit of 10 from 1500, although three frames ran and three bullets were placed.
  EXPECT_FLOAT_EQ(CustomPlayerHealth::currentHealth, 1490);
  auto* blood = hc::SceneManager::findPath("Blood")->getComponent<hc::ParticleSystem>();
  EXPECT_TRUE(blood->isAlive());
  EXPECT_NEAR(blood->transform().position().y, 1.25f, 1e-5);
  EXPECT_NEAR(healthBar().fillAmount(), 1490.0f / 1500, 1e-6);
}

TEST_F(PlayerHealthTest, LowHealthOffersAVideoPausesOnceAndZeroFailsTheLevel) {
  struct Case {
    float before;           // health before a 10-point hit
    bool offer, popup;      // shown after it
    float timeScale;
  };
  // From the top: exactly 0.75 and exactly 0.25 show nothing new; the offer, once shown, stays.
  const Case cases[] = {
      {1500, false, false, 1}, {1135, false, false, 1}, {1134, true, false, 1},
      {385, true, false, 1},   {384, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    CustomPlayerHealth::currentHealth = c.before;
    hero().ApplyDamage();
    EXPECT_EQ(active("Canvas/Health Video"), c.offer);
    EXPECT_EQ(active("Canvas/Health Popup"), c.popup);
    EXPECT_EQ(hc::Time::timeScale(), c.timeScale);
    EXPECT_FALSE(active("Canvas/Fail"));
  }
  // Closed, the popup never comes back in this process; later hits only move the bar.
  ui().Disbale_Watch_Video_Health_PopUp();
  // Both hits end below the popup's limit of 375, at 290 and 10, and the second leaves exactly one
  // hit of health for the fail below.
  for (float before : {300.0f, 20.0f}) {
    CustomPlayerHealth::currentHealth = before;
    hero().ApplyDamage();
    EXPECT_FALSE(active("Canvas/Health Popup"));
    EXPECT_EQ(hc::Time::timeScale(), 1);
  }
  EXPECT_NEAR(healthBar().fillAmount(), 10.0f / 1500, 1e-6);
  EXPECT_EQ(deaths(), 0);

  // Zero fails; a hit after that fails again.
  hero().ApplyDamage();
  EXPECT_TRUE(active("Canvas/Fail"));
  EXPECT_EQ(deaths(), 1);
  EXPECT_EQ(healthBar().color, hc::Color::red());
  hero().ApplyDamage();
  // Health is not held at zero, and the death event fires again on a hit below it.
  EXPECT_FLOAT_EQ(CustomPlayerHealth::currentHealth, -10);
  EXPECT_EQ(deaths(), 2);
}

TEST_F(PlayerHealthTest, TheBarAndTheRewardShareTheOneHealth) {
  CustomPlayerHealth::currentHealth = 760;
  hero().ApplyDamage();
  EXPECT_FLOAT_EQ(healthBar().fillAmount(), 0.5f);
  // Green and blue follow the filled fraction: 750 of 1500 gives 0.5, zero gives pure red and full
  // health gives white. The outer parentheses keep the macro from splitting the braces at their
  // commas.
  EXPECT_EQ(healthBar().color, (hc::Color{1, 0.5f, 0.5f, 1}));
  hc::AdServiceControl::instance()->setAvailable(true);
  gm().RewardedVideo_Health();
  // The reward adds 375, a quarter of the full 1500, to the 750 left, and arrives within the call
  // since no frame runs in between.
  EXPECT_FLOAT_EQ(CustomPlayerHealth::currentHealth, 1125);
  EXPECT_FLOAT_EQ(healthBar().fillAmount(), 0.75f);
  CustomPlayerHealth::currentHealth = 1490;
  gm().Increase_Health();
  EXPECT_FLOAT_EQ(CustomPlayerHealth::currentHealth, 1865) << "no upper bound";
  // The colour stops at white even though 1865 is more than a full bar.
  EXPECT_EQ(healthBar().color, hc::Color::white());
}

TEST_F(PlayerHealthTest, ANewSceneKeepsTheHealthUnlessTheHeroDied) {
  CustomPlayerHealth::currentHealth = 800;
  load(kScene);   // the next Mission level
  EXPECT_FLOAT_EQ(CustomPlayerHealth::currentHealth, 800);
  EXPECT_NEAR(healthBar().fillAmount(), 800.0f / 1500, 1e-6) << "the bar shows what was carried in";

  CustomPlayerHealth::currentHealth = 10;
  hero().ApplyDamage();
  // Asserted, since the reload below proves a refill only if the hero really died first.
  ASSERT_TRUE(active("Canvas/Fail"));
  load(kScene);   // Try again
  EXPECT_FLOAT_EQ(CustomPlayerHealth::currentHealth, 1500);
  EXPECT_FLOAT_EQ(healthBar().fillAmount(), 1);
}
