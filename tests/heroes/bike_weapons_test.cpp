/*
 * Drives the bike's gun and missile in a scene built from text and checks timing, muzzle order,
 * flight and impact. Each test loads the scene first, then fires either through the button
 * handlers followed by engine steps, or through ShootBullet and ShootMissile, which launch within
 * the call. What was fired is read from the weapon component's body references and muzzle index;
 * fireFor watches these step by step to turn a held button into a list of shots.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heroes/Bike_Flying_Shooting.h"
#include "heroes/MissileExplosion.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace {

using hc::Vector3;

// A bike hovering at rest with three muzzles and a launch point, its gun's sound, and whatever
// else a case puts in front of it.
class BikeWeaponsTest : public ::testing::Test {
protected:
  // Muzzle i sits at x = -0.5 + 0.5 * i, so three give -0.5, 0 and 0.5, and a single one stays off
  // centre at -0.5. extraObjects is pasted in after the bike, so it must be comma-separated JSON
  // without a leading or trailing comma.
  void load(const std::string& extraObjects = "", int muzzles = 3) {
    std::string muzzleList, muzzleObjects;
    for (int i = 0; i < muzzles; ++i) {
      const std::string name = "Muzzle " + std::to_string(i);
      muzzleList += std::string(i ? ", " : "") + "\"Bike/" + name + "\"";
      muzzleObjects += std::string(i ? ", " : "") + R"({"name": ")" + name + R"(", "position": [)" +
                       std::to_string(-0.5 + 0.5 * i) + R"(, 0.6, 1.3]})";
    }
    const std::string text = R"({"objects": [
      {"name": "Bike", "tag": "PlayerBike", "position": [0, 5, 0], "components": [
        {"type": "BoxCollider", "size": [0.7, 1, 2], "center": [0, 0.5, 0]},
        {"type": "PhysicsBody", "isKinematic": true},
        {"type": "AudioSource", "clip": "gunfire", "playOnAwake": false},
        {"type": "Bike_Flying_Shooting", "enemyBullet": "BikeBullet", "bulletPosition": [)" + muzzleList + R"(],
         "missile": "BikeMissile", "missilePosition": "Bike/Launcher", "bulletAudioSource": "Bike"}],
       "children": [)" + muzzleObjects + R"(, {"name": "Launcher", "position": [0.6, 0.3, 0.2]}]})" +
                             (extraObjects.empty() ? "" : ", " + extraObjects) + "]}";
    const hc::Status loaded = hc::SceneManager::loadSceneFromText("BikeTest", text);
    ASSERT_TRUE(loaded) << loaded.error;
    engine.runFrames(1);
  }
  Bike_Flying_Shooting& weapons() const {
    return *hc::SceneManager::findPath("Bike")->getComponent<Bike_Flying_Shooting>();
  }
  // The muzzle index of each bullet fired during `seconds`, and when it left.
  struct Shot {
    int muzzle;
    double at;
  };
  // Counts a shot whenever the weapon's latest bullet body changes to another non-null one. A step
  // therefore yields at most one shot, and a bullet already out when the call begins is not
  // counted. The 1e-6 keeps rounding in the summed time from adding an extra step.
  std::vector<Shot> fireFor(double seconds) {
    std::vector<Shot> shots;
    const double end = hc::Time::time() + seconds;
    hc::PhysicsBody* last = weapons().enemyBulletRigidbody.get();
    while (hc::Time::time() < end - 1e-6) {
      engine.step(1.0 / 60);
      hc::PhysicsBody* now = weapons().enemyBulletRigidbody.get();
      if (now && now != last) shots.push_back({weapons().index, hc::Time::time()});
      last = now;
    }
    return shots;
  }

  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
};

TEST_F(BikeWeaponsTest, HoldingTheGunFiresAtOnceThenEveryIntervalFromTheMuzzlesInTurn) {
  load();
  const double pressed = hc::Time::time();
  weapons().OnButtonDown();
  // 3.2 s holds shots at about 0.02, 1.52 and 3.02 s; a fourth would come only near 4.5 s.
  const auto shots = fireFor(3.2);
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_NEAR(shots[0].at - pressed, 1.0 / 60, 1e-3);   // the first frame after the press
  EXPECT_NEAR(shots[1].at - shots[0].at, 1.5, 1.0 / 60 + 1e-3);
  EXPECT_NEAR(shots[2].at - shots[1].at, 1.5, 1.0 / 60 + 1e-3);
  EXPECT_EQ(shots[0].muzzle, 1);
  EXPECT_EQ(shots[1].muzzle, 2);
  EXPECT_EQ(shots[2].muzzle, 0);
  EXPECT_TRUE(hc::AudioLog::played("gunfire"));

  // The bullet leaves along its muzzle's forward at the bullet speed.
  hc::PhysicsBody* bullet = weapons().enemyBulletRigidbody.get();
  ASSERT_NE(bullet, nullptr);
  EXPECT_NEAR(bullet->velocity().z, 100, 0.5);
  EXPECT_TRUE(bullet->gameObject().compareTag("Bullet"));
}

TEST_F(BikeWeaponsTest, ReleasingKeepsThePartialIntervalForTheNextPress) {
  load();
  weapons().OnButtonDown();
  ASSERT_EQ(fireFor(0.1).size(), 1u);
  fireFor(0.9);                // one second after the bullet
  weapons().OnButtonUp();
  // The gun has waited about 1 s of its 1.5 s here. Were these 2 s added, the next press would
  // fire at once instead of after the remaining 0.5 s.
  EXPECT_TRUE(fireFor(2).empty());   // up: the time does not add up
  weapons().OnButtonDown();
  const double pressed = hc::Time::time();
  const auto shots = fireFor(0.7);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_NEAR(shots[0].at - pressed, 0.5, 0.1 / 6 + 0.03);
}

TEST_F(BikeWeaponsTest, ASingleMuzzleIsUsedForEveryBullet) {
  load("", 1);
  weapons().OnButtonDown();
  const auto shots = fireFor(1.6);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].muzzle, 0);
  EXPECT_EQ(shots[1].muzzle, 0);
}

TEST_F(BikeWeaponsTest, TheMissileFliesPastTheBikeAndExplodesAtTheFirstOtherThing) {
  // A thin wall 20 m ahead (a missile covers a metre a step); it leaves from inside the bike's box.
  load(R"({"name": "Wall", "position": [0.6, 5, 20], "components": [{"type": "BoxCollider", "size": [10, 10, 0.1]}]})");
  // The bike's box reaches 0.35 m to each side, from 0 to 1 m up and 1 m ahead, so the missile
  // starts inside its own bike.
  hc::SceneManager::findPath("Bike/Launcher")->transform().setLocalPosition({0.2f, 0.4f, 0.5f});
  weapons().OnButtonDown_Missile();
  engine.runFrames(1);
  weapons().OnButtonUp_Missile();
  hc::PhysicsBody* missile = weapons().missileRigidbody.get();
  ASSERT_NE(missile, nullptr);
  EXPECT_NEAR(missile->velocity().z, 50, 0.5);
  const hc::ObjectRef missileObject = &missile->gameObject();
  // At 50 m/s the missile is some 10 m out after 0.2 s, clear of the bike and short of the wall;
  // another 0.4 s would carry it to about 30 m.
  engine.advance(0.2);
  ASSERT_TRUE(missileObject);   // touching the bike does nothing
  engine.advance(0.4);
  EXPECT_FALSE(missileObject);
  hc::GameObject* explosion = hc::SceneManager::findPath("Explosion");
  ASSERT_NE(explosion, nullptr);   // left in the world, a root of its own
  EXPECT_TRUE(explosion->activeInHierarchy());
  EXPECT_NEAR(explosion->transform().position().z, 19.95, 0.05);   // on the wall's face
  EXPECT_TRUE(hc::AudioLog::played("explosion"));
}

TEST_F(BikeWeaponsTest, ATriggerVolumeSetsTheMissileOffTooAndTheBlastThrowsBodies) {
  // The crate sits below the missile's line (y 3.6 against 5.3) and beyond the zone, and has no
  // gravity, so its speed must come from the blast.
  load(R"({"name": "Zone", "position": [0.6, 5, 10], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 1]}]},
          {"name": "Crate", "position": [0.6, 3.6, 12], "components": [{"type": "BoxCollider"}, {"type": "PhysicsBody", "mass": 20, "useGravity": false}]})");
  weapons().ShootMissile();
  const hc::ObjectRef missileObject = &weapons().missileRigidbody->gameObject();
  engine.advance(0.4);
  EXPECT_FALSE(missileObject);
  hc::PhysicsBody* crate = hc::SceneManager::findPath("Crate")->getComponent<hc::PhysicsBody>();
  EXPECT_GT(crate->velocity().length(), 1);
}

TEST_F(BikeWeaponsTest, ABulletStrikesWhatItMeetsLeavingSparksAndPushingBodies) {
  load(R"({"name": "Crate", "position": [0, 5.6, 15], "components": [{"type": "BoxCollider", "size": [0.3, 0.3, 0.3]}, {"type": "PhysicsBody", "mass": 2, "useGravity": false}]})", 1);
  // Muzzle 0 moves from x = -0.5 to the middle, in line with the crate at height 5 + 0.6. At 100
  // m/s the bullet needs about 0.14 s to get there.
  hc::SceneManager::findPath("Bike/Muzzle 0")->transform().setLocalPosition({0, 0.6f, 1.3f});
  weapons().ShootBullet();
  const hc::ObjectRef bullet = &weapons().enemyBulletRigidbody->gameObject();
  engine.advance(0.3);
  EXPECT_FALSE(bullet);
  EXPECT_NE(hc::SceneManager::findPath("Bullet Impact(Clone)"), nullptr);
  EXPECT_GT(hc::SceneManager::findPath("Crate")->getComponent<hc::PhysicsBody>()->velocity().z, 0.5);
}

}  // namespace
