// The bot's drivers on the real gameplay scene: they act through the look and movement axes
// only, so what is checked is where the camera and the hero end up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/bot/form_driver.h"
#include "tests/scene_fixtures.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/reflect.h"
#include "platform/render.h"
#include "platform/ui.h"

using namespace hc;

namespace {

class BotDriverTest : public test::RealSceneTest {
protected:
  void SetUp() override {
    loadRealScene("GamePlay");
    if (HasFatalFailure()) return;
    hero = SceneManager::findPath("Hero Rig/Shooter Hero");
    ASSERT_NE(hero, nullptr);
    driver = bot::driverFor(hero->name());
    ASSERT_NE(driver, nullptr);
  }
  GameObject* hero = nullptr;
  std::unique_ptr<bot::FormDriver> driver;
};

float degreesOff(const Camera& view, const Vector3& point) {
  const Vector3 wanted = (point - view.transform().position()).normalized();
  return std::acos(std::clamp(Vector3::dot(view.transform().forward(), wanted), -1.0f, 1.0f)) * 57.2957795f;
}

// A target behind and to the side of the hero: the driver turns the view onto it with the
// look axes, only then holds the trigger, and the hero's gun brings the target down.
TEST_F(BotDriverTest, ShootingTurnsTheViewOntoTheTargetThenFiresUntilItFalls) {
  GameObject* target = GameObject::create("Target");
  const Vector3 at = hero->transform().position();
  target->transform().setPosition(at + Vector3{-7, 0, -5});
  Component* box = target->addComponent("BoxCollider");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(writeField(*box, "size", "[1, 2, 1]"));
  ASSERT_TRUE(writeField(*box, "center", "[0, 1, 0]"));
  Component* damage = target->addComponent("MyDamageManager");
  ASSERT_NE(damage, nullptr);
  ASSERT_TRUE(writeField(*damage, "startingHealth", "30"));
  ASSERT_TRUE(writeField(*damage, "isAddForce", "true"));   // a prop: takes hits from the start
  engine->runFrames(1, kFrame);
  const Vector3 aimPoint = target->transform().position() + Vector3{0, 0.8f, 0};
  const Camera* view = Camera::current();
  ASSERT_NE(view, nullptr);
  ASSERT_GT(degreesOff(*view, aimPoint), 60);

  bool firedEarly = false, aimed = false;
  for (int frame = 0; frame < 60 * 8; ++frame) {
    ASSERT_TRUE(driver->shootAt(*hero, *target, kFrame, input));
    engine->runFrames(1, kFrame);
    const float off = degreesOff(*Camera::current(), aimPoint);
    if (Input::getButton("Fire") && off > 15) firedEarly = true;
    if (off < 8 && Input::getButton("Fire")) aimed = true;
    if (readField(*damage, "currentHealth") == "0" || readField(*damage, "currentHealth").starts_with("-")) break;
  }
  EXPECT_TRUE(aimed);
  EXPECT_FALSE(firedEarly);
  EXPECT_LE(std::stof(readField(*damage, "currentHealth")), 0.0f) << "the target did not fall";
  driver->release(input);
  engine->runFrames(1, kFrame);
  EXPECT_FALSE(Input::getButton("Fire"));
}

// A wall between the hero and its target would take every shot: the driver holds fire while
// the line is blocked, steps aside until it is clear, and then brings the target down. The
// tornado has no gun and says so, so the bot drives it into its target instead.
TEST_F(BotDriverTest, ShootingHoldsFireBehindCoverAndStepsAsideUntilTheLineIsClear) {
  const Vector3 at = hero->transform().position();
  auto box = [&](const char* name, Vector3 position, const char* size) {
    GameObject* o = GameObject::create(name);
    o->transform().setPosition(position);
    Component* c = o->addComponent("BoxCollider");
    EXPECT_TRUE(c && writeField(*c, "size", size) && writeField(*c, "center", "[0, 1.5, 0]"));
    return o;
  };
  GameObject* wall = box("Wall", at + Vector3{-4, 0, 0}, "[0.4, 3, 2.4]");
  GameObject* target = box("Target", at + Vector3{-9, 0, 0}, "[1, 3, 1]");
  Component* damage = target->addComponent("MyDamageManager");
  ASSERT_NE(damage, nullptr);
  ASSERT_TRUE(writeField(*damage, "startingHealth", "30"));
  ASSERT_TRUE(writeField(*damage, "isAddForce", "true"));
  engine->runFrames(1, kFrame);
  const Vector3 aimPoint = target->transform().position() + Vector3{0, 0.8f, 0};

  bool firedIntoTheWall = false, wasBlocked = false;
  for (int frame = 0; frame < 60 * 15; ++frame) {
    ASSERT_TRUE(driver->shootAt(*hero, *target, kFrame, input));
    engine->runFrames(1, kFrame);
    const Vector3 from = Camera::current()->transform().position();
    RaycastHit first;
    const bool intoWall = Physics::raycast(from, aimPoint - from, first, 30, Physics::defaultRaycastLayers(), QueryTriggers::Ignore) &&
                          first.collider.get() && &first.collider->gameObject() == wall;
    wasBlocked = wasBlocked || intoWall;
    // A frame's shot goes where the view looked before it moved: only a held trigger with the
    // wall squarely in the way counts.
    if (intoWall && Input::getButton("Fire") && degreesOff(*Camera::current(), aimPoint) < 2) firedIntoTheWall = true;
    if (std::stof(readField(*damage, "currentHealth")) <= 0) break;
  }
  EXPECT_TRUE(wasBlocked) << "the wall never stood in the way";
  EXPECT_FALSE(firedIntoTheWall);
  EXPECT_LE(std::stof(readField(*damage, "currentHealth")), 0.0f) << "the target did not fall";
  const Vector3 end = hero->transform().position();
  EXPECT_GT(std::fabs(end.z - at.z), 0.5f) << "the hero did not step aside";

  const std::unique_ptr<bot::FormDriver> tornado = bot::driverFor("Tornado Player");
  ASSERT_NE(tornado, nullptr);
  EXPECT_FALSE(tornado->shootAt(*hero, *target, kFrame, input));
}

// Moving to a point round the corner of the plaza goes along the navigation mesh on the stick.
TEST_F(BotDriverTest, MovingReachesAPointAndLetsGoOfTheStick) {
  const Vector3 start = hero->transform().position();
  const Vector3 goal = start + Vector3{6, 0, 8};
  bool there = false;
  for (int frame = 0; frame < 60 * 15 && !there; ++frame) {
    there = driver->moveTo(*hero, goal, 1.0f, kFrame, input);
    engine->runFrames(1, kFrame);
  }
  ASSERT_TRUE(there);
  const Vector3 end = hero->transform().position();
  EXPECT_LT(std::hypot(end.x - goal.x, end.z - goal.z), 1.5f);
  EXPECT_EQ(Input::getAxis("Horizontal"), 0);
  EXPECT_EQ(Input::getAxis("Vertical"), 0);
}

// The flying bike steers as a vehicle (turn, throttle, climb) and comes down at the goal.
TEST_F(BotDriverTest, TheBikeFliesToAPointBehindItAndComesDownThere) {
  GameObject* bike = SceneManager::findPath("Bike");
  ASSERT_NE(bike, nullptr);
  GameObject& body = bike->transform().child(0)->gameObject();
  const Vector3 start = hero->transform().position();
  body.transform().setPosition(start + Vector3{0, 1, 0});
  bike->setActive(true);
  engine->runFrames(2, kFrame);
  std::unique_ptr<bot::FormDriver> bikeDriver = bot::driverFor(body.name());
  ASSERT_NE(bikeDriver, nullptr);
  const Vector3 goal = start + Vector3{-12, 0, -14};   // behind it: it must turn round first
  bool there = false;
  for (int frame = 0; frame < 60 * 30 && !there; ++frame) {
    there = bikeDriver->moveTo(body, goal, 1.5f, kFrame, input);
    engine->runFrames(1, kFrame);
  }
  const Vector3 end = body.transform().position();
  EXPECT_TRUE(there) << "ended at " << end.x << " " << end.y << " " << end.z;
  EXPECT_LT(std::hypot(end.x - goal.x, end.z - goal.z), 2.5f);
  EXPECT_LT(std::fabs(end.y - goal.y), 2.5f);
}

// The flying hero flies where its view looks: up onto a point above and away from it.
TEST_F(BotDriverTest, TheFlyingHeroFliesUpToAPointThroughItsView) {
  GameObject* fly = SceneManager::findPath("Fly Player");
  ASSERT_NE(fly, nullptr);
  const Vector3 start = hero->transform().position() + Vector3{0, 2, 0};
  fly->transform().setPosition(start);
  fly->setActive(true);
  engine->runFrames(3, kFrame);
  std::unique_ptr<bot::FormDriver> flyDriver = bot::driverFor(fly->name());
  ASSERT_NE(flyDriver, nullptr);
  const Vector3 goal = start + Vector3{10, 8, -10};
  bool there = false;
  for (int frame = 0; frame < 60 * 20 && !there; ++frame) {
    there = flyDriver->moveTo(*fly, goal, 1.5f, kFrame, input);
    engine->runFrames(1, kFrame);
  }
  const Vector3 end = fly->transform().position();
  EXPECT_TRUE(there) << "ended at " << end.x << " " << end.y << " " << end.z;
  EXPECT_LT(std::fabs(end.y - goal.y), 2.5f);
}

// A place on the far side of a building (the hospital, from one patient in its grounds to
// another): the straight line ends in the wall, so the flying hero crosses over the roof and
// comes down beyond it instead of pressing into the wall.
TEST_F(BotDriverTest, TheFlyingHeroCrossesABuildingInTheWayAndComesDownBeyondIt) {
  GameObject* fly = SceneManager::findPath("Fly Player");
  ASSERT_NE(fly, nullptr);
  fly->transform().setPosition({234, 2.2f, 30});
  fly->setActive(true);
  engine->runFrames(3, kFrame);
  std::unique_ptr<bot::FormDriver> flyDriver = bot::driverFor(fly->name());
  const Vector3 goal{166, 0.15f, -32};
  ASSERT_TRUE(Physics::raycast(Vector3{234, 3, 30}, goal + Vector3{0, 1, 0} - Vector3{234, 3, 30}, 90.0f))
      << "the building is no longer between the two places";
  bool there = false;
  float highest = 0;
  for (int frame = 0; frame < 60 * 40 && !there; ++frame) {
    there = flyDriver->moveTo(*fly, goal, 0.8f, kFrame, input);
    engine->runFrames(1, kFrame);
    highest = std::max(highest, fly->transform().position().y);
  }
  const Vector3 end = fly->transform().position();
  EXPECT_TRUE(there) << "ended at " << end.x << " " << end.y << " " << end.z << ", highest " << highest;
  EXPECT_GT(highest, 20.0f) << "it went round or through, not over";
}

// After a long run along the avenue the bike comes in fast; it brakes in time and stops on its
// goal rather than overshooting and circling it.
TEST_F(BotDriverTest, TheBikeComesInFastAndStopsOnItsGoal) {
  GameObject* bike = SceneManager::findPath("Bike");
  ASSERT_NE(bike, nullptr);
  GameObject& body = bike->transform().child(0)->gameObject();
  body.transform().setPositionAndRotation({-20, 1.3f, -50}, Quaternion::euler(0, 90, 0));
  bike->setActive(true);
  engine->runFrames(2, kFrame);
  std::unique_ptr<bot::FormDriver> bikeDriver = bot::driverFor(body.name());
  const Vector3 goal{110, 0.15f, -50};
  bool there = false;
  float fastest = 0, furthest = -1e9f;
  Vector3 last = body.transform().position();
  int frame = 0;
  for (; frame < 60 * 25 && !there; ++frame) {
    there = bikeDriver->moveTo(body, goal, 1.5f, kFrame, input);
    engine->runFrames(1, kFrame);
    const Vector3 at = body.transform().position();
    fastest = std::max(fastest, std::hypot(at.x - last.x, at.z - last.z) / float(kFrame));
    furthest = std::max(furthest, at.x);
    last = at;
  }
  const Vector3 end = body.transform().position();
  EXPECT_TRUE(there) << "ended at " << end.x << " " << end.y << " " << end.z << " after " << frame << " frames";
  EXPECT_GT(fastest, 20.0f) << "it never came in fast";
  EXPECT_LT(furthest, goal.x + 8.0f) << "it overshot the goal";
}

}  // namespace
