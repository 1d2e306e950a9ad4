// Gangsters and the police in the real GamePlay city: a gangster sees the hero through its own
// detection sphere, runs to it over the city's mesh and fires; a police car sent by the wanted
// level starts out of sight and drives to the hero.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gameplay/GameManager.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "world/GangsterAI.h"
#include "world/PoliceCarChaser.h"

namespace {

// Steps the loaded GamePlay scene in sixtieths of a second and reads the results from the enemies'
// own components. The fixture builds a new engine and loads the scene for each test, so a test
// starts from a newly loaded city. The gangster test only moves the hero and leaves seeing,
// running and firing to the gangster. The police tests set the kill count on GameManager, raise
// the wanted level themselves and then look for the spawned cars among the scene's root objects.
constexpr double kFrame = 1.0 / 60;

class CityEnemies : public ::testing::Test {
protected:
  void SetUp() override {
    engine = std::make_unique<hc::Engine>();
    hc::Screen::setSize(1280, 720);
    const hc::Status loaded = hc::SceneManager::loadScene("GamePlay");
    ASSERT_TRUE(loaded) << loaded.error;
    engine->runFrames(2, kFrame);
  }
  void TearDown() override { engine.reset(); }
  static hc::GameObject* find(const std::string& path) { return hc::SceneManager::findPath(path); }
  std::unique_ptr<hc::Engine> engine;
};

TEST_F(CityEnemies, AGangsterSeesTheHeroRunsToItAndFires) {
  hc::GameObject* gangster = find("Gangsters/Gangster 1");
  ASSERT_NE(gangster, nullptr);
  GangsterAI& ai = *gangster->getComponent<GangsterAI>();
  ASSERT_TRUE(ai.agent->isOnNavMesh());
  EXPECT_TRUE(ai.m_Animator->getBool("Idle")) << "gun lowered";
  // Longer than the three seconds a gangster waits after its first frame before it reacts, so once
  // the hero is seen the chase need not wait.
  engine->advance(3.2, kFrame);
  EXPECT_FALSE(ai.isPlayerDetected) << "the hero is far away";
  const hc::Vector3 start = gangster->transform().position();
  hc::Transform& hero = find("Hero Rig/Shooter Hero")->transform();
  hero.setPosition(start + hc::Vector3{12, 0.05f, 0});
  engine->advance(0.5, kFrame);
  ASSERT_TRUE(ai.isPlayerDetected) << "its detection sphere saw the hero";
  EXPECT_EQ(ai.target.get(), &hero);
  // About 8.5 m from the gangster's starting point (the root of 6² + 6²). The hero has been seen
  // already, so this move tests the chase and the aim, not the detection.
  hero.setPosition(start + hc::Vector3{6, 0.05f, 6});
  engine->advance(4, kFrame);
  EXPECT_TRUE(ai.isStartShooting);
  EXPECT_GE(hc::GameObject::findAllWithTag("EnemyBullet").size(), 1u) << "the shooting animation fires";
}

TEST_F(CityEnemies, EverySecondInnocentKillSendsAPoliceCarFromOutOfSight) {
  GameManager& gm = *GameManager::instance;
  hc::GameObject* hero = gm.activePlayer.get();
  ASSERT_NE(hero, nullptr);
  // Raise_Wanted_Level works from this total, so the test writes an even count directly instead of
  // staging two kills.
  gm.totalInnocentKills = 2;
  gm.Raise_Wanted_Level();
  hc::GameObject* car = nullptr;
  for (hc::GameObject* root : hc::SceneManager::rootObjects())
    if (root->name() == "Police Car(Clone)") car = root;
  ASSERT_NE(car, nullptr);
  engine->runFrames(2, kFrame);
  const hc::Camera* camera = hc::Camera::current() ? hc::Camera::current() : hc::Camera::main();
  ASSERT_NE(camera, nullptr);
  const hc::Vector3 toCar = car->transform().position() - camera->transform().position();
  EXPECT_GE(toCar.length(), 69);
  // A dot product of 0.21 is an angle of about 78 degrees, so the car must lie at least that far
  // off the camera's forward direction.
  EXPECT_LT(hc::Vector3::dot(camera->transform().forward(), toCar.normalized()), 0.21f) << "not in front of the camera";
  PoliceCarChaser& chaser = *car->getComponent<PoliceCarChaser>();
  EXPECT_EQ(chaser.target.get(), hero);
  ASSERT_TRUE(chaser.agent->isOnNavMesh());
  const float before = hc::Vector3::distance(car->transform().position(), hero->transform().position());
  engine->advance(3, kFrame);
  EXPECT_LT(hc::Vector3::distance(car->transform().position(), hero->transform().position()), before - 10)
      << "drives towards the hero";
  EXPECT_TRUE(car->getComponent<hc::AudioSource>()->isPlaying()) << "with its siren";
}

}  // namespace

TEST_F(CityEnemies, EachNewPoliceCarStartsOutOfSightAndApartFromTheOnesBefore) {
  GameManager& gm = *GameManager::instance;
  std::vector<hc::GameObject*> cars;
  // Even totals again: three raises must leave exactly three cars.
  for (int kills : {2, 4, 6}) {
    gm.totalInnocentKills = kills;
    gm.Raise_Wanted_Level();
    engine->runFrames(1, kFrame);   // each arrives in its own frame, as kills do
  }
  for (hc::GameObject* root : hc::SceneManager::rootObjects())
    if (root->name() == "Police Car(Clone)") cars.push_back(root);
  ASSERT_EQ(cars.size(), 3u);
  engine->runFrames(1, kFrame);
  const hc::Camera* camera = hc::Camera::current();
  ASSERT_NE(camera, nullptr);
  for (size_t i = 0; i < cars.size(); ++i) {
    const hc::Vector3 toCar = cars[i]->transform().position() - camera->transform().position();
    EXPECT_GE(toCar.length(), 69) << "car " << i;
    EXPECT_LT(hc::Vector3::dot(camera->transform().forward(), toCar.normalized()), 0.21f) << "car " << i;
    // Compares a car only with those spawned before it, which covers the pairs 1-0, 2-0 and 2-1
    // once each.
    for (size_t j = 0; j < i; ++j)
      EXPECT_GE(hc::Vector3::distance(cars[i]->transform().position(), cars[j]->transform().position()), 11.9f)
          << "cars " << j << " and " << i << " start on top of each other";
  }
}
