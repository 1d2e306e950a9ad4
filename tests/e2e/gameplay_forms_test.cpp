// The flying hero and the armed bike as the gameplay scene holds them: under the names the form
// switch looks for, hidden until it shows them, and in working order once shown.
#include <gtest/gtest.h>

#include <memory>

#include "tests/scene_fixtures.h"
#include "heroes/Bike_Flying_Shooting.h"
#include "heroes/fly/BasicBehaviour_Fly.h"
#include "heroes/fly/FlyBehaviour.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

using namespace hc;

namespace {

class GameplayFormsTest : public test::RealSceneTest {
protected:
  void SetUp() override { loadRealScene("GamePlay"); }
};

TEST_F(GameplayFormsTest, TheFlyingHeroIsHiddenUntilShownThenFliesUnderItsOwnCamera) {
  GameObject* fly = SceneManager::findPath("Fly Player");
  ASSERT_NE(fly, nullptr);
  EXPECT_FALSE(fly->activeInHierarchy());
  EXPECT_TRUE(fly->compareTag("Player"));

  fly->transform().setPosition({0, 30, 0});   // as the form switch places it, in the air
  fly->setActive(true);
  engine->runFrames(3, kFrame);
  EXPECT_TRUE(fly->getComponent<FlyBehaviour>()->fly);
  EXPECT_EQ(Camera::current(), SceneManager::findPath("Fly Player/Fly Camera")->getComponent<Camera>());
  input.setAxis("Vertical", 1);
  engine->advance(1, kFrame);
  EXPECT_GT(fly->getComponent<PhysicsBody>()->velocity().length(), 15);
  EXPECT_GT(fly->transform().position().y, 25);   // flies level: no gravity

  fly->setActive(false);
  engine->runFrames(1, kFrame);
  EXPECT_NE(Camera::current(), SceneManager::findPath("Fly Player/Fly Camera")->getComponent<Camera>());
}

TEST_F(GameplayFormsTest, TheBikeBodyCarriesTheWeaponsAndFiresOnceShown) {
  GameObject* bike = SceneManager::findPath("Bike");
  ASSERT_NE(bike, nullptr);
  ASSERT_GE(bike->transform().childCount(), 1);
  GameObject& body = bike->transform().child(0)->gameObject();
  EXPECT_EQ(body.name(), "Motorbike Hero");
  EXPECT_TRUE(body.compareTag("PlayerBike"));
  EXPECT_FALSE(body.activeInHierarchy());

  body.transform().setPosition({0, 20, 0});
  bike->setActive(true);
  engine->runFrames(2, kFrame);
  auto* weapons = body.getComponent<Bike_Flying_Shooting>();
  ASSERT_NE(weapons, nullptr);
  weapons->OnButtonDown();
  weapons->OnButtonDown_Missile();
  engine->runFrames(1, kFrame);
  weapons->OnButtonUp();
  weapons->OnButtonUp_Missile();
  EXPECT_TRUE(weapons->enemyBulletRigidbody);
  EXPECT_TRUE(weapons->missileRigidbody);
}

}  // namespace
