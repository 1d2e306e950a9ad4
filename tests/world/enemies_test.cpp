// Gangsters, police cars and damage receivers on a small walkable square, stepped frame by frame.
#include <gtest/gtest.h>

#include <string>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "tests/gameplay/gameflow_fixture.h"
#include "world/GangsterAI.h"
#include "world/MyDamageManager.h"
#include "world/PoliceCarChaser.h"

namespace {

// Builds small scenes from JSON text and checks gangsters, police cars and damage receivers
// against exact times, distances and hit counts. The helpers return scene objects as text,
// loadWith splices them into a gameplay scene with a ground and a hero, and the tests then step
// frames and read the components' public state. Where a test needs an exact moment, it calls the
// handler itself (detection, a shot, a hit) instead of waiting for physics to bring it about. Time
// is counted from the load, because gangsters and police cars both hold back at first: three
// seconds for a gangster, one frame for a car.
constexpr double kFrame = 1.0 / 60;

// The agent radius is the same 0.3 as the gangster's. The tests place things between z -60 and z
// 40, so a smaller plane could leave a car or the hero without mesh under it.
const char* kGround = R"({"name": "Ground", "components": [{"type": "MeshCollider", "primitive": "Plane", "primitiveSize": [160, 0, 160]},
    {"type": "NavigationSettings", "agentRadius": 0.3, "cellSize": 0.4}]})";

// Counts from the last clearing of the log, which loadWith does at its end, so sounds made while
// loading are not included.
int played(const std::string& clip, const char* kind = "play") {
  int n = 0;
  for (const hc::AudioEvent& e : hc::AudioLog::events()) n += e.clip == clip && e.kind == kind;
  return n;
}

// A gangster at the origin with a detection sphere, a gun sound and a bullet template.
std::string gangster(const std::string& fields) {
  // The extra fields land inside the GangsterAI component, after a comma added only when there are
  // some. The text is two objects, the gangster and an inactive Spawnables holding the bullet
  // template, with no comma at the end because loadWith adds it.
  return R"({"name": "Gangster", "components": [
      {"type": "AnimationController", "controller": "Gangster"},
      {"type": "SphereCollider", "isTrigger": true, "radius": 15},
      {"type": "CapsuleCollider", "center": [0, 0.9, 0], "radius": 0.3, "height": 1.8},
      {"type": "PhysicsBody", "isKinematic": true},
      {"type": "NavigationAgent", "radius": 0.3},
      {"type": "AudioSource", "clip": "gunfire", "playOnAwake": false},
      {"type": "MyDamageManager", "startingHealth": 100, "damageTaken": 25},
      {"type": "GangsterAI", "m_Animator": "Gangster", "agent": "Gangster", "bulletPosition": "Gangster/Muzzle",
       "enemyBullet": {"path": "Spawnables/Bullet"}, "moveSpeed": 4)" + (fields.empty() ? "" : ", " + fields) + R"(}],
    "children": [{"name": "Muzzle", "position": [0.2, 1.3, 0.5]}]},
    {"name": "Spawnables", "active": false, "children": [{"name": "Bullet", "tag": "EnemyBullet", "components": [
      {"type": "SphereCollider", "radius": 0.05, "isTrigger": true}, {"type": "PhysicsBody", "useGravity": false}]}]})";
}

class EnemiesTest : public GameflowTest {
protected:
  // The objects must be a comma-separated list of JSON objects. They go in right after the first
  // '[' of the scene text, so that bracket has to open the scene's object list, and the closing
  // comma relies on another object following.
  void loadWith(const std::string& objects) {
    std::string scene = gameplayScene(levelTemplate("A", R"("levelType": "PickUpMedicine")"), templatePath("A"), templatePath("A"));
    // At z 30 the hero is outside the gangster's sphere of radius 15, so nothing is detected until
    // a test calls detect or moves the hero.
    scene.insert(scene.find('[') + 1, std::string(kGround) + R"(, {"name": "Hero", "tag": "Player", "position": [0, 0, 30],
        "components": [{"type": "SphereCollider", "radius": 0.4}]}, )" + objects + ", ");
    load(scene);
    hc::Navigation::rebuild();   // at once, rather than on the loader's worker
    hc::AudioLog::clear();
  }
  static hc::GameObject& obj(const std::string& path) {
    hc::GameObject* o = hc::SceneManager::findPath(path);
    if (!o) ADD_FAILURE() << path;
    return *o;
  }
  static GangsterAI& ai() { return *obj("Gangster").getComponent<GangsterAI>(); }
  static hc::NavigationAgent& agentOf(const char* path) { return *obj(path).getComponent<hc::NavigationAgent>(); }
  // The hero stepping into the gangster's detection sphere.
  static void detect() { ai().onTriggerEnter(*obj("Hero").getComponent<hc::Collider>()); }
  static void placeHero(hc::Vector3 at) { obj("Hero").transform().setPosition(at); }
  void seconds(double s) { engine.advance(s, kFrame); }
};

// ---------------------------------------------------------------- gangsters

TEST_F(EnemiesTest, AGangsterReactsThreeSecondsAfterItsFirstFrameNotAtDetection) {
  loadWith(gangster(R"("followDistance": 12, "attackDistance": 8)"));
  ASSERT_TRUE(agentOf("Gangster").isOnNavMesh());
  EXPECT_TRUE(ai().m_Animator->getBool("Idle"));
  seconds(1);
  // Detection comes one second in, and the checks below fall at 2.8 s and 3.1 s. Were the three
  // seconds counted from here, the gangster would not run before 4 s and the check at 3.1 s would
  // fail.
  detect();
  EXPECT_TRUE(ai().isPlayerDetected);
  EXPECT_FALSE(obj("Gangster").getComponent<hc::SphereCollider>()->enabled()) << "the sphere has done its work";
  EXPECT_TRUE(obj("Gangster").getComponent<MyDamageManager>()->enabled()) << "shots hurt it from now on";
  seconds(1.8);
  EXPECT_FALSE(ai().m_Animator->getBool("Run"));
  EXPECT_LT(obj("Gangster").transform().position().z, 0.1f) << "still standing";
  seconds(0.3);
  EXPECT_TRUE(ai().m_Animator->getBool("Run"));
  EXPECT_NEAR(agentOf("Gangster").destination().z, 30, 0.5f);
  // At a moveSpeed of 4 it could cover 12 m in this time; asking for 5 leaves room for getting up
  // to speed.
  seconds(3);
  EXPECT_GT(obj("Gangster").transform().position().z, 5) << "runs over the mesh towards the hero";
}

TEST_F(EnemiesTest, AGangsterStopsWithinAttackDistanceFacesTheHeroAndFiresAtItsRate) {
  loadWith(gangster(R"("followDistance": 12, "attackDistance": 8, "rotationSpeed": 50)"));
  placeHero({5, 0, 0});
  detect();
  // Shot decisions: the fire timer going back to 0 (the gun's sound also plays for each bullet).
  int decisions = 0;
  // Steps one frame at a time because a reset of the timer shows only when its value is compared
  // across a single frame.
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      const float before = ai().fireRate;
      engine.runFrames(1);
      decisions += ai().fireRate < before;
    }
  };
  // 180 - 2 = 178 frames. The three that follow reach frame 181, so the first decision is pinned
  // to a window of three frames around the three-second mark.
  frames(int(3.0 / kFrame) - 2);   // up to just before detection starts
  EXPECT_EQ(decisions, 0);
  EXPECT_EQ(played("gunfire"), 0);
  frames(3);
  EXPECT_EQ(decisions, 1) << "the first shot decision comes on the first aiming frame";
  EXPECT_GE(played("gunfire"), 1);
  EXPECT_TRUE(ai().m_Animator->getBool("Shoot"));
  EXPECT_TRUE(agentOf("Gangster").isStopped());
  // Four more decisions fall 1.5, 3, 4.5 and 6 s after the first, which makes five. The ten spare
  // frames keep rounding from losing the last one, and the next is not due until 7.5 s.
  frames(int(6.0 / kFrame) + 10);
  EXPECT_EQ(decisions, 5) << "every 1.5 s";
  EXPECT_NEAR(obj("Gangster").transform().eulerAngles().y, 90, 2) << "turned to the hero";
  EXPECT_NEAR(obj("Gangster").transform().eulerAngles().x, 0, 0.01) << "upright";
  placeHero({0, 0, 40});   // the hero gets away: the gangster runs again
  engine.runFrames(1);
  EXPECT_FALSE(ai().isStartShooting);
  EXPECT_TRUE(ai().m_Animator->getBool("Run"));
  // Back in range, so that a living gangster would fire again within the four seconds below and
  // the unchanged count really comes from its death.
  placeHero({5, 0, 0});
  MyDamageManager& damage = *obj("Gangster").getComponent<MyDamageManager>();
  // More than the starting health of 100, so one hit kills. The hit counts only because detect
  // switched the receiver on earlier.
  damage.damageTaken = 1000;
  damage.ApplyDamage();    // a tornado kill: the object stays active, the gangster is dead
  frames(int(4.0 / kFrame));
  EXPECT_EQ(decisions, 5) << "the dead do not fire";
}

// Beyond the attack distance the gangster chases, and within both distances it shoots; exactly 8
// with an attack distance of 8 still counts as within. When the follow distance is the smaller
// one, the band between them keeps the current state: with 5 and 9 at 7 m, a shooting gangster
// goes on shooting and a running one does not start.
TEST_F(EnemiesTest, TheChaseOrShootChoiceFollowsBothDistances) {
  struct Case { float follow, attack, distance; bool shootingBefore, shootingAfter; };
  for (const Case& c : {Case{12, 8, 10, true, false}, Case{12, 8, 8, false, true}, Case{12, 8, 20, true, false},
                        Case{5, 9, 7, true, true}, Case{5, 9, 7, false, false}, Case{5, 9, 4, false, true},
                        Case{5, 9, 10, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.follow << " " << c.attack << " at " << c.distance);
    freshGame();
    loadWith(gangster(R"("followDistance": )" + std::to_string(c.follow) + R"(, "attackDistance": )" + std::to_string(c.attack)));
    placeHero({0, 0, c.distance});
    detect();
    seconds(3.1);
    // Sets the earlier state by hand after the three-second wait, so that a single frame's choice
    // is judged from a known start, whatever the gangster chose before.
    ai().isStartShooting = c.shootingBefore;
    ai().fireRate = 0;
    engine.runFrames(1);
    EXPECT_EQ(ai().isStartShooting, c.shootingAfter);
  }
}

TEST_F(EnemiesTest, AGangsterFollowsTheFormInControlAndItsBulletsFlyAtTheHero) {
  loadWith(gangster(R"("followDistance": 12, "attackDistance": 8, "bulletSpeed": 50)") +
           R"(, {"name": "Fly Hero", "position": [6, 0, 0]})");
  placeHero({0, 0, 5});
  detect();
  seconds(3.1);
  // Both forms stand within the attack distance of 8, at 5 m and 6 m, so the change of target is
  // tested without a new chase.
  obj("Hero").setActive(false);   // the hero changes form
  gm().activePlayer = &obj("Fly Hero");
  engine.runFrames(1);
  EXPECT_EQ(ai().target.get(), &obj("Fly Hero").transform());
  // Read from the live transform because the muzzle is a child of the gangster and has moved with
  // its turning, so the template's offset would no longer be its place in the world.
  const hc::Vector3 muzzle = obj("Gangster/Muzzle").transform().position();
  ai().ShootBullet();
  hc::PhysicsBody* bullet = ai().enemyBulletRigidbody.get();
  ASSERT_NE(bullet, nullptr);
  EXPECT_TRUE(bullet->gameObject().compareTag("EnemyBullet"));
  const hc::Vector3 toHero = (hc::Vector3{6, 0, 0} - muzzle).normalized();
  // The velocity must point from the muzzle to the new form at a bulletSpeed of 50, so the bullet
  // is aimed at the target's position. The template has gravity off, which keeps the direction
  // from bending.
  EXPECT_NEAR(hc::Vector3::distance(bullet->velocity(), toHero * 50), 0, 0.5f);
}

TEST_F(EnemiesTest, TheShootingAnimationFiresTheBullets) {
  loadWith(gangster(R"("followDistance": 12, "attackDistance": 8)"));
  placeHero({4, 0, 0});
  detect();
  // Two seconds beyond the initial wait. The test never calls ShootBullet, so a bullet can only
  // come from the gangster's own shooting.
  seconds(5);
  EXPECT_GE(int(hc::GameObject::findAllWithTag("EnemyBullet").size()), 1);
}

// ---------------------------------------------------------------- police cars

std::string policeCar(hc::Vector3 at, const std::string& fields = "") {
  // Only x and z of the position are used. The officer template is a bare named object under an
  // inactive parent, enough to count and locate its clones.
  return R"({"name": "Car", "position": [)" + std::to_string(at.x) + ", 0, " + std::to_string(at.z) + R"(], "components": [
      {"type": "NavigationAgent", "radius": 1, "acceleration": 30},
      {"type": "AudioSource", "clip": "siren", "loop": true, "playOnAwake": false},
      {"type": "PoliceCarChaser", "agent": "Car", "moveSpeed": 12, "stopDistance": 8, "sirenAudioSource": "Car",
       "police_Shooter": {"path": "Spawnables/Officer"}, "police_Shooter_SpawnPoint": "Car/Door", "target": "Hero")" +
         (fields.empty() ? "" : ", " + fields) + R"(}],
    "children": [{"name": "Door", "position": [1.5, 0, 0]}]},
    {"name": "Spawnables", "active": false, "children": [{"name": "Officer"}]})";
}

// Looks at scene roots only: the template under Spawnables is not counted, and neither would a
// clone be that was given a parent.
int officers() {
  int n = 0;
  for (hc::GameObject* root : hc::SceneManager::rootObjects()) n += root->name() == "Officer(Clone)";
  return n;
}

TEST_F(EnemiesTest, APoliceCarChasesWithItsSirenAndDropsOneOfficerOnArrival) {
  loadWith(policeCar({0, 0, -40}));
  engine.runFrames(1);
  EXPECT_EQ(officers(), 0);
  engine.runFrames(1);
  EXPECT_TRUE(obj("Car").getComponent<hc::AudioSource>()->isPlaying());
  EXPECT_NEAR(agentOf("Car").destination().z, 30, 0.5f);
  // The car has 70 m to the hero and stops 8 m short, so 62 m at speed 12 takes a little over five
  // seconds; the rest is margin, in which a second officer would show up.
  seconds(15);
  EXPECT_EQ(officers(), 1);
  EXPECT_FALSE(agentOf("Car").enabled());
  EXPECT_FALSE(obj("Car").getComponent<PoliceCarChaser>()->startDetecting);
  const hc::Vector3 parked = obj("Car").transform().position();
  EXPECT_LT(hc::Vector3::distance(parked, {0, 0, 30}), 8.5f);
  placeHero({0, 0, -40});   // the hero leaves: the car stays and sends nobody else
  seconds(3);
  EXPECT_EQ(officers(), 1);
  EXPECT_NEAR(hc::Vector3::distance(obj("Car").transform().position(), parked), 0, 0.01f);
}

TEST_F(EnemiesTest, ACarSpawnedWithinStopDistanceDropsItsOfficerOnTheFirstChasingFrame) {
  // Five metres from the hero at z 30, inside the stopDistance of 8, so arrival is already true
  // when the chase begins.
  loadWith(policeCar({0, 0, 25}));
  const hc::Vector3 start = obj("Car").transform().position();
  engine.runFrames(1);
  EXPECT_EQ(officers(), 0) << "the first frame only waits";
  engine.runFrames(1);
  EXPECT_EQ(officers(), 1);
  hc::GameObject* officer = nullptr;
  for (hc::GameObject* root : hc::SceneManager::rootObjects())
    if (root->name() == "Officer(Clone)") officer = root;
  EXPECT_NEAR(hc::Vector3::distance(officer->transform().position(), obj("Car/Door").transform().position()), 0, 1e-3);
  seconds(2);
  EXPECT_EQ(officers(), 1);
  EXPECT_NEAR(hc::Vector3::distance(obj("Car").transform().position(), start), 0, 0.3f) << "never moves";
}

// Scale 0 pauses the siren and scale 1 starts it again, while 0.5 leaves it as it was, so half
// speed is tried once with the siren on and once with it off. The car starts 90 m away, so it
// cannot arrive during these few frames and change the siren's state for another reason.
TEST_F(EnemiesTest, TheSirenPausesWithTheGameAndOnlyThen) {
  loadWith(policeCar({0, 0, -60}));
  engine.runFrames(2);
  hc::AudioSource& siren = *obj("Car").getComponent<hc::AudioSource>();
  ASSERT_TRUE(siren.isPlaying());
  hc::Time::setTimeScale(0.5f);
  engine.runFrames(2);
  EXPECT_TRUE(siren.isPlaying()) << "half speed leaves it on";
  hc::Time::setTimeScale(0);
  engine.runFrames(2);
  EXPECT_FALSE(siren.isPlaying());
  hc::Time::setTimeScale(0.5f);
  engine.runFrames(2);
  EXPECT_FALSE(siren.isPlaying()) << "half speed does not start it either";
  hc::Time::setTimeScale(1);
  engine.runFrames(1);
  EXPECT_TRUE(siren.isPlaying());
}

// ---------------------------------------------------------------- damage receivers

std::string prop(const std::string& fields, int health = 100) {
  // "Died" starts inactive and is switched on by the death event, so its active state tells a test
  // whether the event was raised. "Dead" and "Loot" start as inactive children of the prop.
  return R"({"name": "Prop", "position": [3, 0.5, 3], "components": [
      {"type": "AnimationController", "controller": "Gangster"}, {"type": "BoxCollider"},
      {"type": "PhysicsBody", "isKinematic": true},
      {"type": "MyDamageManager", "startingHealth": )" + std::to_string(health) + R"(, "damageTaken": 30, "enemyHealthImage": "Bar",
       "enemyDead": "Prop/Dead", "drop_Loot": "Prop/Loot",
       "onDie_Event": [{"target": "Died", "op": "setActive", "arg": true}])" + (fields.empty() ? "" : ", " + fields) + R"(}],
    "children": [{"name": "Dead", "active": false}, {"name": "Loot", "active": false}]},
    {"name": "Bar", "components": [{"type": "Image"}]}, {"name": "Died", "active": false})";
}

TEST_F(EnemiesTest, TheFourthHitKillsAndDeathTurnsTheThingOffAndShowsWhatItLeaves) {
  // The props given isAddForce take hits from the start, while the one without it in the next test
  // starts switched off.
  loadWith(prop(R"("isAddForce": true, "isObjective_Count": true)"));
  MyDamageManager& d = *obj("Prop").getComponent<MyDamageManager>();
  hc::Image& bar = *obj("Bar").getComponent<hc::Image>();
  const int reports = gm().incrementalObjective;
  // Hits of 30 from 100 leave 70, 40 and 10. The fourth would go to -20, and the bar must then
  // show 0 rather than a negative fill.
  for (float fill : {0.7f, 0.4f, 0.1f}) {
    d.ApplyDamage();
    EXPECT_NEAR(bar.fillAmount(), fill, 1e-5);
    EXPECT_FALSE(active("Died"));
  }
  d.ApplyDamage();
  EXPECT_FLOAT_EQ(bar.fillAmount(), 0);
  EXPECT_TRUE(active("Died"));
  EXPECT_FALSE(obj("Prop").getComponent<hc::BoxCollider>()->enabled());
  EXPECT_FALSE(obj("Prop").getComponent<hc::AnimationController>()->enabled());
  for (const char* shown : {"Dead", "Loot"}) {
    hc::GameObject* o = nullptr;
    // Searching the roots is itself the check: while the two are still children of the prop, they
    // cannot be found here.
    for (hc::GameObject* root : hc::SceneManager::rootObjects())
      if (root->name() == shown) o = root;
    ASSERT_NE(o, nullptr) << shown << " detached to the scene root";
    EXPECT_TRUE(o->activeSelf());
  }
  EXPECT_EQ(gm().incrementalObjective, reports + 1);
  // Resets the marker, since otherwise it would still be on from the first death and could not
  // show a second event.
  obj("Died").setActive(false);
  d.ApplyDamage();   // a dead thing still takes damage, but reports only once
  EXPECT_EQ(gm().incrementalObjective, reports + 1);
  EXPECT_TRUE(active("Died")) << "its event is raised again";
}

TEST_F(EnemiesTest, AReceiverNotYetSwitchedOnIgnoresHitsAndBulletsAndWebsHurt) {
  loadWith(prop(""));
  MyDamageManager& d = *obj("Prop").getComponent<MyDamageManager>();
  EXPECT_FALSE(d.enabled()) << "inert until its gangster sees the hero";
  d.damageTaken = 1000;
  d.ApplyDamage();
  EXPECT_FLOAT_EQ(d.currentHealth, 100);
  d.setEnabled(true);
  d.damageTaken = 10;
  // Two of the three tags hurt, so 100 - 2 × 10 = 80; a total of 70 would mean that an untagged
  // object hurts as well.
  for (const char* tag : {"Bullet", "WebShoot", "Untagged"}) {
    hc::GameObject* shot = hc::GameObject::create("Shot");
    shot->setTag(tag);
    d.onTriggerEnter(*shot->addComponent<hc::SphereCollider>());
    hc::destroyImmediate(shot);
  }
  EXPECT_FLOAT_EQ(d.currentHealth, 80);
}

TEST_F(EnemiesTest, TheKnockAwayPointsUpAndNeverTowardsPositiveXOrZ) {
  bool sawNegativeX = false, sawNegativeZ = false;
  // The push is random, so one death could miss a direction. If -1 and 0 are equally likely,
  // twelve draws miss -1 on a given axis about once in 4096 runs.
  for (int i = 0; i < 12; ++i) {
    freshGame();
    // With a health of 1, a single hit of 30 kills, and the velocity is read before a frame can
    // change it.
    loadWith(prop(R"("isAddForce": true)", 1));
    MyDamageManager& d = *obj("Prop").getComponent<MyDamageManager>();
    d.ApplyDamage();
    const hc::Vector3 v = obj("Prop").getComponent<hc::PhysicsBody>()->velocity();
    EXPECT_GT(v.y, 0);
    EXPECT_LE(v.x, 1e-4f);
    EXPECT_LE(v.z, 1e-4f);
    sawNegativeX |= v.x < -0.01f;
    sawNegativeZ |= v.z < -0.01f;
  }
  EXPECT_TRUE(sawNegativeX && sawNegativeZ) << "both integers -1 and 0 are drawn";
}

}  // namespace
