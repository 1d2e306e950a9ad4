// The small scene behaviours (timed removal, hidden hero, scrolling textures, wheels, path
// riders, bounds logger) and road blocks swapping their modules in place.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "tests/gameplay/gameflow_fixture.h"
#include "world/DisableAfterTime.h"
#include "world/RoadBlockGenerator.h"
#include "world/RoadBlockWear.h"
#include "world/WaypointManager.h"
#include "world/WaypointRider.h"

namespace {

// Runs small scenes written as JSON text through an engine and checks what their components did to
// objects, materials, the log and road block modules. A test hands its objects to load(), moves
// game time on with advance(), step() or runFrames(), and looks results up by path with find().
// Road blocks are tested twice: first by calling the generator directly, then through the wear
// component, which breaks modules on simulated touches and mends them as time passes. The hidden
// hero test uses the gameplay scene of another fixture instead.
class SceneBehavioursTest : public ::testing::Test {
protected:
  void load(const std::string& objects) {
    const hc::Status s = hc::SceneManager::loadSceneFromText("Behaviours", R"({"objects": [)" + objects + "]}");
    ASSERT_TRUE(s) << s.error;
    engine.runFrames(2);   // the switch, then the scene's first frame
  }
  static hc::GameObject* find(const std::string& path) { return hc::SceneManager::findPath(path); }
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
};

// Smoke runs on the default wait, Spark on 1 s with destruction. Unpaused time adds up to 0.9,
// 1.1, 2.85 and 3.05 s: Spark exists at the first and is gone at the second, Smoke is active at
// the third and hidden at the fourth.
TEST_F(SceneBehavioursTest, DisableAfterTimeWaitsInGameTimeOnceAndThenHidesOrDestroys) {
  load(R"({"name": "Smoke", "components": [{"type": "DisableAfterTime"}]},
          {"name": "Spark", "components": [{"type": "DisableAfterTime", "time": 1, "destroy": true}]})");
  hc::Time::setTimeScale(0);
  // Five seconds is longer than either wait, so a timer that ignored the time scale would already
  // have hidden Smoke.
  engine.advance(5);
  EXPECT_TRUE(find("Smoke")->activeSelf()) << "a paused game does not count";
  hc::Time::setTimeScale(1);
  engine.advance(0.9);
  EXPECT_NE(find("Spark"), nullptr);
  engine.advance(0.2);
  EXPECT_EQ(find("Spark"), nullptr);
  engine.advance(1.75);
  EXPECT_TRUE(find("Smoke")->activeSelf());
  engine.advance(0.2);
  EXPECT_FALSE(find("Smoke")->activeSelf());
  find("Smoke")->setActive(true);
  engine.advance(4);
  EXPECT_TRUE(find("Smoke")->activeSelf()) << "once per component life";
}

TEST_F(SceneBehavioursTest, RotateOffsetScrollsItsOwnMaterialWithTheGameClock) {
  // Sign scrolls y on material 0 by default, Belt scrolls x on material 1. Both use Road, so their
  // different offsets also show that scrolling one object leaves the other's material alone.
  load(R"({"name": "Sign", "components": [{"type": "MeshFilter", "shape": "Quad"}, {"type": "MeshRenderer", "materials": ["Road"]},
            {"type": "RotateOffset"}]},
          {"name": "Belt", "components": [{"type": "MeshFilter", "shape": "Quad"}, {"type": "MeshRenderer", "materials": ["Glass", "Road"]},
            {"type": "RotateOffset", "xAxis": true, "scrollSpeed": 2, "materialIndexToRotate": 1}]})");
  // load() has already run frames, so only the rest up to 10 s is added. The offset is speed times
  // game time, not wrapped to 0..1: 0.5 * 10 = 5 for Sign and 2 * 10 = 20 for Belt.
  engine.advance(10 - hc::Time::time());
  const double t = hc::Time::time();
  const hc::Vector2 sign = find("Sign")->getComponent<hc::Renderer>()->material(0)->textureOffset("_MainTex");
  const hc::Vector2 belt = find("Belt")->getComponent<hc::Renderer>()->material(1)->textureOffset("_MainTex");
  EXPECT_NEAR(sign.x, 0, 1e-6);
  EXPECT_NEAR(sign.y, 0.5 * t, 0.02);
  EXPECT_NEAR(t, 10, 0.02);
  EXPECT_NEAR(belt.x, 2 * t, 0.05);
  EXPECT_NEAR(belt.y, 0, 1e-6);
}

TEST_F(SceneBehavioursTest, WheelsTurnByTheirAmountEveryFrame) {
  load(R"({"name": "Wheel", "components": [{"type": "WheelRotation", "roatation": [3, 0, 0]}]})");
  // Read after load(), whose frames may already have turned the wheel, so only the difference
  // counts: 9 * 3 = 27 degrees. A turn scaled by time would give 3 * 9 / 30 = 0.9.
  const float before = find("Wheel")->transform().localEulerAngles().x;
  engine.runFrames(9, 1.0 / 30);   // the frame rate does not matter: per frame
  EXPECT_NEAR(find("Wheel")->transform().localEulerAngles().x - before, 27, 0.01);
}

TEST_F(SceneBehavioursTest, ARiderOnItsFirstWaypointAdvancesWithoutMovingAndGoesAtTheLast) {
  // The rider starts inactive so that the frames inside load() cannot move it before the steps are
  // counted. Without a position of its own it stands at the origin, on P0.
  load(R"({"name": "Waypoints", "children": [
            {"name": "P0", "position": [0, 0, 0], "components": [{"type": "Waypoint"}, {"type": "MeshFilter"}, {"type": "MeshRenderer"}]},
            {"name": "P1", "position": [0, 0, 2], "components": [{"type": "Waypoint"}]},
            {"name": "P2", "position": [2, 0, 2], "components": [{"type": "Waypoint"}]}]},
          {"name": "Manager", "components": [{"type": "WaypointManager"}]},
          {"name": "Rider", "active": false, "components": [{"type": "WaypointRider", "movementSpeed": 5}]})");
  EXPECT_FALSE(find("Waypoints/P0")->getComponent<hc::Renderer>()->enabled()) << "markers are hidden";
  EXPECT_EQ(find("Manager")->getComponent<WaypointManager>()->Waypoints.size(), 3u);
  hc::GameObject* rider = find("Rider");
  rider->setActive(true);
  engine.step(0.02);   // one physics step
  EXPECT_EQ(rider->getComponent<WaypointRider>()->_targetWaypoint, 1);
  EXPECT_NEAR(rider->transform().position().z, 0, 1e-6) << "no move in the advancing step";
  // This step moves it: 5 per second for 0.02 s is 0.1 along z towards P1. The whole path is 2 + 2
  // = 4 long and takes 0.8 s, so the 2 s that follow are ample.
  engine.step(0.02);
  EXPECT_NEAR(rider->transform().position().z, 0.1, 1e-4);
  engine.advance(2);
  EXPECT_EQ(find("Rider"), nullptr) << "gone at the last waypoint";
}

TEST_F(SceneBehavioursTest, ColliderBoundsLogsItsFourLines) {
  // The capture must exist before load(), because the lines are written while the scene loads and
  // runs its first frames. The bounds are the centre plus and minus half the size, on x 1 - 1 = 0
  // and 1 + 1 = 2.
  hc::LogCapture log;
  load(R"({"name": "Box", "position": [1, 2, 3], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}, {"type": "ColliderBounds"}]})");
  EXPECT_TRUE(log.contains("Collider Center : (1, 2, 3)"));
  EXPECT_TRUE(log.contains("Collider Size : (2, 2, 2)"));
  EXPECT_TRUE(log.contains("Collider bound Minimum : (0, 1, 2)"));
  EXPECT_TRUE(log.contains("Collider bound Maximum : (2, 3, 4)"));
}

// ---------------------------------------------------------------- road blocks

// A block of three modules; the intact and broken templates carry their own placement and scale,
// which a swap must not take over.
std::string roadBlock() {
  std::string parts;
  const char* names[] = {"LeftUp", "MiddleUp", "RightUp"};
  for (int i = 0; i < 3; ++i) {
    if (i) parts += ", ";
    parts += std::string(R"({"_targetPart": "Block/Modules/)") + names[i] + R"(", "_unbrokenTemplate": {"path": "Kit/Intact"},
        "_brokenTemplate": {"path": "Kit/Broken"}, "_parent": "Block/Modules", "_partName": ")" + names[i] + R"("})";
  }
  // Kit is inactive, so the templates themselves stay out of play. The modules differ from both
  // templates in position, and LeftUp and MiddleUp also in scale or rotation, so a swap that took
  // over the template's placement would show.
  return R"({"name": "Kit", "active": false, "children": [
      {"name": "Intact", "position": [9, 9, 9], "scale": [3, 3, 3]}, {"name": "Broken", "position": [-9, 0, 0], "rotation": [0, 45, 0]}]},
    {"name": "Block", "components": [{"type": "RoadBlockGenerator", "_blockParts": [)" + parts + R"(]}],
     "children": [{"name": "Modules", "children": [
       {"name": "LeftUp", "position": [-1, 1, 0], "scale": [1, 0.5, 1]},
       {"name": "MiddleUp", "position": [0, 1, 0], "rotation": [0, 10, 0]},
       {"name": "RightUp", "position": [1, 1, 0]}]}]})";
}

TEST_F(SceneBehavioursTest, RoadBlockSwapsKeepEachModulesPlacementAndHappenOnlyOnChange) {
  load(roadBlock());
  RoadBlockGenerator& block = *find("Block")->getComponent<RoadBlockGenerator>();
  block._blockParts.resize(3);
  block.Fracture();
  // Kept to compare identity after the second Fracture(): a replacement would be another object,
  // even with the same name and placement.
  hc::GameObject* left = block._blockParts[0]._targetPart.get();
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->name(), "Broken") << "keeps the template's name";
  EXPECT_EQ(left->transform().parent(), &find("Block/Modules")->transform());
  EXPECT_NEAR(hc::Vector3::distance(left->transform().localPosition(), {-1, 1, 0}), 0, 1e-5);
  EXPECT_NEAR(hc::Vector3::distance(left->transform().localScale(), {1, 0.5f, 1}), 0, 1e-5);
  EXPECT_NEAR(block._blockParts[1]._targetPart->transform().localEulerAngles().y, 10, 0.01);
  EXPECT_EQ(find("Block/Modules/LeftUp"), nullptr) << "the old module is gone at once";
  block.Fracture();
  EXPECT_EQ(block._blockParts[0]._targetPart.get(), left) << "a second fracture replaces nothing";
  EXPECT_TRUE(block._blockParts[0]._brokenToggle());
  // With an argument _brokenToggle() sets the state and swaps the module at once; without one it
  // reports the state. SetStayByPart() picks the module by name and leaves the others alone.
  block._blockParts[2]._brokenToggle(false);
  EXPECT_EQ(block._blockParts[2]._targetPart->name(), "Intact");
  block.SetStayByPart(false, RoadBLockPartsNames::MiddleUp);
  EXPECT_FALSE(block._blockParts[1]._broken);
  EXPECT_TRUE(block._blockParts[0]._broken);
  block.Repair();
  EXPECT_EQ(find("Block/Modules")->transform().childCount(), 3);
}

TEST_F(SceneBehavioursTest, RandomModulesBreaksAboutHalfAndRandomBoolHonoursItsEnds) {
  load(roadBlock());
  RoadBlockGenerator& block = *find("Block")->getComponent<RoadBlockGenerator>();
  block._blockParts.resize(3);
  int broken = 0, rounds = 200;
  // 200 rounds of 3 modules give 600 results, so the tolerance of 0.08 accepts about 252 to 348
  // broken ones and still catches a clear bias.
  for (int i = 0; i < rounds; ++i) {
    block.RandomModules();
    for (const RoadBlockPart& p : block._blockParts) broken += p._broken;
  }
  EXPECT_NEAR(double(broken) / (3 * rounds), 0.5, 0.08);
  for (int i = 0; i < 500; ++i) {
    EXPECT_FALSE(block.RandomBool(0));
    EXPECT_TRUE(block.RandomBool(100.001f));
  }
}

// ---------------------------------------------------------------- the hidden hero

class HiddenHeroTest : public GameflowTest {};

TEST_F(HiddenHeroTest, TheHeroIsHiddenExactlyWhileSuchAnObjectIsActiveTheLastOneShowingItAgain) {
  std::string scene = gameplayScene(levelTemplate("A", R"("levelType": "PickUpMedicine")"), templatePath("A"), templatePath("A"));
  // The text goes in right after the first '[', at the head of the object list, so it has to end
  // with a comma before the scene's own objects.
  scene.insert(scene.find('[') + 1, R"({"name": "Interior A", "active": false, "components": [{"type": "OnEnableDisable",
      "onEnable_Event": [{"target": "Marker", "op": "setActive", "arg": true}]}]},
    {"name": "Interior B", "active": false, "components": [{"type": "OnEnableDisable"}]}, {"name": "Marker", "active": false}, )");
  load(scene);
  hc::GameObject* hero = gm().activePlayer.get();
  ASSERT_NE(hero, nullptr);
  hc::SceneManager::findPath("Interior A")->setActive(true);
  EXPECT_TRUE(active("Marker"));
  EXPECT_FALSE(hero->activeSelf());
  hc::SceneManager::findPath("Interior B")->setActive(true);
  hc::SceneManager::findPath("Interior A")->setActive(false);
  EXPECT_TRUE(hero->activeSelf()) << "no count of the others";
}

}  // namespace

// A road block from the game's template, with the wear that breaks and mends it one module at a time.
class RoadBlockWearTest : public SceneBehavioursTest {
protected:
  // The overrides fix the timing the tests count on: 5 s of quiet, then one module per second. The
  // block is moved and turned so that local and world placement differ when a swapped module is
  // checked.
  void SetUp() override {
    load(R"({"template": "world/RoadBlock", "name": "Road Block", "position": [4, 0, 2], "rotation": [0, 90, 0],
             "overrides": {"Hit Box": {"RoadBlockWear": {"repairDelay": 5, "repairInterval": 1}}}})");
    wear = find("Road Block/Hit Box")->getComponent<RoadBlockWear>();
    ASSERT_NE(wear, nullptr);
    block = find("Road Block")->getComponent<RoadBlockGenerator>();
  }
  // Something tagged entering the hit box, as the physics step reports it.
  void touch(const char* tag) {
    // The handler is called directly, so no physics step is needed. Destroying the toucher before
    // another step runs keeps the engine from reporting the same contact again.
    hc::GameObject* other = hc::GameObject::create(std::string("Toucher ") + tag);
    other->setTag(tag);
    auto* collider = other->addComponent<hc::SphereCollider>();
    collider->setTrigger(true);
    wear->onTriggerEnter(*collider);
    hc::destroyImmediate(other);
  }
  bool broken(RoadBLockPartsNames name) const {
    for (const RoadBlockPart& p : block->_blockParts)
      if (p._partName == name) return p._broken;
    ADD_FAILURE() << "no module " << int(name);
    return false;
  }
  RoadBlockWear* wear = nullptr;
  RoadBlockGenerator* block = nullptr;
};

TEST_F(RoadBlockWearTest, EachHitBreaksTheNextModuleInOrderAndTheTornadoBreaksThemAll) {
  touch("Bullet");
  EXPECT_TRUE(broken(RoadBLockPartsNames::MiddleUp));
  EXPECT_EQ(wear->brokenModules, 1);
  touch("WebShoot");
  touch("PlayerBike");
  EXPECT_TRUE(broken(RoadBLockPartsNames::LeftUp));
  EXPECT_TRUE(broken(RoadBLockPartsNames::RightUp));
  EXPECT_FALSE(broken(RoadBLockPartsNames::MiddleDownFront)) << "the lower rows still stand";
  for (const char* harmless : {"EnemyBullet", "Player", "Untagged"}) touch(harmless);
  EXPECT_EQ(wear->brokenModules, 3) << "enemy fire and the hero walking into it do nothing";
  // The broken module stands where the intact one stood, inside the turned road block.
  const RoadBlockPart& middle = block->_blockParts[1];
  ASSERT_EQ(middle._partName, RoadBLockPartsNames::MiddleUp);
  EXPECT_EQ(middle._targetPart->name(), "Barrier");
  EXPECT_NEAR(hc::Vector3::distance(middle._targetPart->transform().localPosition(), {0, 0.88f, 0}), 0, 1e-4);
  touch("TornadoOuter");
  EXPECT_EQ(wear->brokenModules, 9);
  touch("Bullet");
  EXPECT_EQ(wear->brokenModules, 9) << "nothing left to break";
}

// Hits at 0, 0 and 4 s put the first repair at 4 + 5 = 9 s, checked at 8.9 and 9.1 s, and the
// second at 10 s. The hit at 10.1 s moves the next one to 15.1 s, checked at 15.0 and 15.3 s, and
// the last to 16.1 s, before the end at 16.3 s.
TEST_F(RoadBlockWearTest, RepairWaitsForAQuietSpellThenPutsModulesBackLastBrokenFirst) {
  touch("Bullet");
  touch("Bullet");
  engine.advance(4);
  touch("Bullet");   // breaks RightUp and pushes the repair back
  engine.advance(4.9);
  EXPECT_EQ(wear->brokenModules, 3) << "5 s of quiet have not passed since the last hit";
  engine.advance(0.2);
  EXPECT_EQ(wear->brokenModules, 2);
  EXPECT_FALSE(broken(RoadBLockPartsNames::RightUp)) << "the last to break comes back first";
  EXPECT_TRUE(broken(RoadBLockPartsNames::LeftUp));
  EXPECT_FLOAT_EQ(block->_blockParts[2]._targetPart->transform().localPosition().x, 1.25f);
  engine.advance(1);
  EXPECT_FALSE(broken(RoadBLockPartsNames::LeftUp));
  EXPECT_TRUE(broken(RoadBLockPartsNames::MiddleUp));
  touch("Bullet");   // a hit during the repair breaks LeftUp again and starts a new quiet spell
  engine.advance(4.9);
  EXPECT_EQ(wear->brokenModules, 2);
  engine.advance(0.3);
  EXPECT_EQ(wear->brokenModules, 1);
  engine.advance(1);
  EXPECT_EQ(wear->brokenModules, 0);
  EXPECT_EQ(find("Road Block/Modules")->transform().childCount(), 9);
}

TEST_F(RoadBlockWearTest, ARoadBlockHiddenWhileBrokenMendsWhenItComesBack) {
  touch("TornadoInner");
  find("Road Block")->setActive(false);
  engine.advance(10);
  EXPECT_EQ(wear->brokenModules, 9) << "its repair stopped with it";
  find("Road Block")->setActive(true);
  // Leaves room for a whole new quiet spell and nine repairs: the first at 5 s and eight more 1 s
  // apart end at 13 s, within the 13.3 s advanced.
  engine.advance(5.1 + 8 * 1 + 0.2);
  EXPECT_EQ(wear->brokenModules, 0);
}
