/*
 * Loads a mission panel with three levels into the shared menu scene and checks which levels are
 * open, how a video opens one for the current run, and what starting a level records and launches.
 * The stored count and the unlocks of the run together decide which buttons respond. Tests call
 * the panel's handlers directly, after load() has built the scene and run its first frames.
 */
#include "frontend/MissionSelection.h"

#include <gtest/gtest.h>

#include "tests/frontend/menu_fixture.h"
#include "packages/analytics/analytics_service.h"
#include "packages/ads/ad_service_control.h"

namespace {

// A mission panel with three level buttons, each with its lock.
std::string missions(int chapter) {
  return R"({"name": "Missions", "components": [{"type": "MissionSelection", "m_ChapterIndex": )" +
         std::to_string(chapter) + R"(,
      "m_LevelsButton": ["Missions/L0", "Missions/L1", "Missions/L2"],
      "m_LevelsLocks": ["Missions/L0/Lock", "Missions/L1/Lock", "Missions/L2/Lock"]}],
     "children": [
       {"name": "L0", "components": [{"type": "Button"}], "children": [{"name": "Lock"}]},
       {"name": "L1", "components": [{"type": "Button"}], "children": [{"name": "Lock"}]},
       {"name": "L2", "components": [{"type": "Button"}], "children": [{"name": "Lock"}]}]},
    {"name": "Modes", "active": false})";
}

class MissionSelectionTest : public ::testing::Test {
protected:
  void SetUp() override { freshRun(); }
  void TearDown() override { freshRun(); }
  void load(int chapter = 1) {
    const hc::Status loaded = hc::SceneManager::loadSceneFromText("MainMenu", menuScene(missions(chapter)));
    ASSERT_TRUE(loaded) << loaded.error;
    engine.runFrames(2);
  }
  MissionSelection& panel() { return *MissionSelection::instance; }
  // Reads a level's state from its button and also requires the lock to show the opposite. The
  // lock is checked through the whole hierarchy, so the panel itself must be active when this is
  // called.
  bool open(int level) {
    const std::string path = "Missions/L" + std::to_string(level);
    const bool interactable = hc::SceneManager::findPath(path)->getComponent<hc::Button>()->interactable;
    EXPECT_NE(interactable, isActive(path + "/Lock")) << "button and lock of level " << level << " disagree";
    return interactable;
  }
  hc::AdServiceControl& ads() { return *hc::AdServiceControl::instance(); }
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
};

TEST_F(MissionSelectionTest, LocksFollowTheStoredCount) {
  struct Case {
    int stored;
    int open;
  };
  // The count opens levels from the first one up: 2 opens levels 0 and 1, and 7 simply opens all
  // three buttons.
  for (Case c : {Case{0, 0}, Case{2, 2}, Case{7, 3}}) {
    SCOPED_TRACE(c.stored);
    freshRun();
    // Without this key the first start would raise a stored 0 to 1 and level 0 would be open in
    // the first case.
    hc::Prefs::setInt("LevelOnce", 1);   // keep the first-start rule out of it
    hc::Prefs::setInt("LastLevelUnlocked1", c.stored);
    load();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(open(i), i < c.open) << "level " << i;
  }
  // Three loads but one event, because freshRun() resets the services at the start of each round
  // and only the last load is counted.
  EXPECT_EQ(eventCount("Level_Selection"), 1);
}

TEST_F(MissionSelectionTest, AVideoUnlockLastsUntilTheProcessEnds) {
  load();   // first start: level 0 is open
  ASSERT_TRUE(open(0));
  ASSERT_FALSE(open(2));

  panel().Unlock_For_One_Session(2);   // no video ready
  // With no video ready the press only asks for one to be loaded, and the level stays locked.
  EXPECT_EQ(ads().loadCalls(11), 1);
  EXPECT_EQ(ads().showCalls(11), 0);
  EXPECT_FALSE(open(2));

  ads().setAvailable(true);
  panel().Unlock_For_One_Session(2);
  EXPECT_EQ(ads().showCalls(11), 1);
  EXPECT_TRUE(open(2)) << "granted in the same call, without waiting for the video";
  // The first start may already have stored 1 here, so only a larger count would mean that the
  // video unlock was saved.
  EXPECT_FALSE(hc::Prefs::has("LastLevelUnlocked1") && hc::Prefs::getInt("LastLevelUnlocked1") > 1)
      << "nothing is stored";

  // Back to the menus later in the same run: still open.
  load();
  // The scene has been built anew, so the unlock must live outside the panel object, in state that
  // resetRunState() clears.
  EXPECT_TRUE(open(2));
  EXPECT_FALSE(open(1));
  // A new run: locked again.
  Constants::resetRunState();
  load();
  EXPECT_FALSE(open(2));
}

TEST_F(MissionSelectionTest, PlayingALevelRecordsItAndLoadsTheGameplayScene) {
  load();
  hc::LogCapture log;
  panel().Play_Level(2);
  EXPECT_EQ(Constants::m_CurrentLevel, 2);
  EXPECT_TRUE(isActive("Loading"));
  EXPECT_EQ(panel().runningSequences(), 1) << "the load runs on the mission panel";
  const auto events = hc::AnalyticsService::events();
  ASSERT_GE(events.size(), 2u);
  // Levels are counted from 0 in calls and from 1 in event names, so Play_Level(2) reports
  // Level_3_Selected, followed by the event of the loading screen.
  EXPECT_EQ(events[events.size() - 2].name, "Level_3_Selected");
  EXPECT_EQ(events.back().name, "Loading_HomePage");
}

TEST_F(MissionSelectionTest, AModeOutsideTheGridNeitherCrashesNorLoads) {
  load(5);   // three buttons, so a 3 x 3 grid: mode 5 has no row
  ads().setAvailable(true);
  panel().Unlock_For_One_Session(1);
  EXPECT_TRUE(open(1));
  panel().Play_Level(1);
  EXPECT_EQ(panel().runningSequences(), 0) << "only modes 0 and 1 load the gameplay scene";
  panel().Unlock_With_Watch_Video(9);   // no such button: nothing to show, nothing breaks
}

TEST_F(MissionSelectionTest, BackReturnsToModeSelection) {
  load();
  panel().Back();
  EXPECT_FALSE(isActive("Missions"));
  EXPECT_TRUE(isActive("Modes"));
}

}  // namespace
