// The bike reveals the pickups of the level it is sent to: the friend two seconds after the
// second trigger of a pick-up-friend level, the children at the objective of a rescue level.
#include <gtest/gtest.h>

#include "gameplay/GameManager.h"
#include "gameplay/LevelHandler.h"
#include "heroes/Bike_Flying_Shooting.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace {

// The friend and both children start inactive, so one found active later has been revealed during
// the test. The level's type is left out because load sets it.
const char* kScene = R"({"objects": [
  {"name": "Bike", "children": [{"name": "Motorbike Hero", "tag": "PlayerBike", "components": [
    {"type": "Bike_Flying_Shooting", "friendPickup": "Friend"}]}]},
  {"name": "Friend", "active": false},
  {"name": "Child 1", "active": false}, {"name": "Child 2", "active": false},
  {"name": "Level", "components": [{"type": "LevelHandler"}]},
  {"name": "Manager", "components": [{"type": "GameManager", "bikePlayer": "Bike",
    "childPickups": ["Child 1", "Child 2"]}]}
]})";

class BikePickupsTest : public ::testing::Test {
protected:
  // Every call loads the scene afresh, which hides the pickups again while the same engine runs
  // on. The level is handed to GameManager::instance only after the first frame, so call this
  // before enter.
  void load(LevelType type) {
    const hc::Status loaded = hc::SceneManager::loadSceneFromText("BikePickups", kScene);
    ASSERT_TRUE(loaded) << loaded.error;
    engine.runFrames(1, kFrame);
    LevelHandler* level = hc::SceneManager::findPath("Level")->getComponent<LevelHandler>();
    level->levelType = type;
    GameManager::instance->activeLevelHandler = level;
  }
  // The bike entering a level trigger volume with that tag.
  void enter(const char* tag) {
    // The handler is called directly, so no physics step is involved. The volume lives only for
    // that call: a reveal that comes two seconds later cannot depend on it.
    hc::GameObject* trigger = hc::GameObject::create("Trigger");
    trigger->setTag(tag);
    auto* volume = trigger->addComponent<hc::BoxCollider>();
    volume->setTrigger(true);
    hc::SceneManager::findPath("Bike/Motorbike Hero")->getComponent<Bike_Flying_Shooting>()->onTriggerEnter(*volume);
    hc::destroyImmediate(trigger);
  }
  static bool shown(const char* path) { return hc::SceneManager::findPath(path)->activeSelf(); }
  static constexpr double kFrame = 1.0 / 50;
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
};

}  // namespace

TEST_F(BikePickupsTest, EachPickupShowsOnlyInItsKindOfLevel) {
  struct Case {
    LevelType type;
    const char* tag;
    bool friendShown, childrenShown;
  };
  const Case cases[] = {
      {LevelType::PickUpFriend, "Second Trigger", true, false},
      {LevelType::PickUpMedicine, "Second Trigger", false, false},
      {LevelType::PickUpFriend, "Objective Trigger", false, false},
      {LevelType::RescueChild, "Objective Trigger", false, true},
      {LevelType::RescueChild, "Second Trigger", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " in level type " + std::to_string(int(c.type)));
    load(c.type);
    enter(c.tag);
    // No frame runs between enter and this check, so the children have to appear within the
    // trigger call itself.
    EXPECT_EQ(shown("Child 1") && shown("Child 2"), c.childrenShown);
    engine.runFrames(95, kFrame);   // 1.9 s
    EXPECT_FALSE(shown("Friend"));
    // 95 frames of 0.02 s end at 1.9 s and six more at 2.02 s, so the two checks stand on either
    // side of the two-second delay.
    engine.runFrames(6, kFrame);
    EXPECT_EQ(shown("Friend"), c.friendShown);
  }
}

TEST_F(BikePickupsTest, TheFriendGoesAgainWhenTheLevelIsDone) {
  load(LevelType::PickUpFriend);
  enter("Second Trigger");
  enter("Second Trigger");   // twice: two reveals, the second harmless
  // 110 frames make 2.2 s, past the delay of both reveals, so neither is left to show the friend
  // again after the level is done.
  engine.runFrames(110, kFrame);
  ASSERT_TRUE(shown("Friend"));
  GameManager::instance->Check_If_Current_Level_Complete();
  EXPECT_FALSE(shown("Friend"));
}
