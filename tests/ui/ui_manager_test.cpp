// UIManager's registry test and game-state controls on the small gameplay scene of
// tests/gameplay/gameflow_fixture.h.
#include "ui/UIManager.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/gameplay/gameflow_fixture.h"

namespace {

// Adds to the shared gameplay fixture a way to load the scene in a chosen mode and level, to
// switch its panels and to wait out a scene change.
class UIManagerTest : public GameflowTest {
protected:
  void loadMode(int mode, int level = 0) {
    // Both selections are static and are made before the load, so the scene starts in the wanted
    // mode and level.
    Constants::m_ChapterSelected = mode;
    Constants::m_CurrentLevel = level;
    const std::string a = templatePath("A");
    load(gameplayScene(levelTemplate("A", R"("levelType": "PickUpMedicine")"), a, a + ", " + a + ", " + a));
  }
  static void open(const std::string& path, bool on = true) { hc::SceneManager::findPath(path)->setActive(on); }
  // A control that switched scenes leaves a load running: let it land before the next case.
  void settle() {
    hc::SceneManager::finishBackgroundWork();
    engine.runFrames(3);
  }
};

TEST_F(UIManagerTest, TheTimeScaleFollowsEachDialog) {
  struct Case {
    const char* what;
    float before;
    std::function<void(UIManager&)> act;
    float after;
  };
  // The starting scales are picked so that a wrong change shows. Closing the health popup takes 0
  // to 1, but the same call with no popup open must leave 0 alone. Mission complete starts from
  // 0.5, which would expose both a pause to 0 and a reset to 1.
  const Case cases[] = {
      {"pause", 1, [](UIManager& u) { u.OnPause(); }, 0},
      {"resume", 0, [](UIManager& u) { u.OnPause(); u.OnResume(); }, 1},
      {"level fail", 1, [](UIManager& u) { u.LevelFail(); }, 0},
      {"health popup closed", 0, [](UIManager& u) { open("Canvas/Health Popup"); u.Disbale_Watch_Video_Health_PopUp(); }, 1},
      {"close with no popup", 0, [](UIManager& u) { u.Disbale_Watch_Video_Health_PopUp(); }, 0},
      {"mission complete", 0.5f, [](UIManager& u) { u.LevelComplete_MissionMode(); }, 0.5f},
      {"restart from pause", 0, [](UIManager& u) { u.OnRestart(); }, 1},
      {"home", 0, [](UIManager& u) { u.OnHome(); }, 1},
      {"next in Mission", 0, [](UIManager& u) { u.OnNext(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshGame();
    loadMode(1);
    // Set after the load and just before the action, so the scale compared below is the result of
    // that action alone.
    hc::Time::setTimeScale(c.before);
    c.act(ui());
    EXPECT_FLOAT_EQ(hc::Time::timeScale(), c.after);
    // Comes after the check, because restart, home and next change scenes and the frames run here
    // belong to the new one.
    settle();
  }
}

TEST_F(UIManagerTest, PauseLogsByModeAndIsNoObjectivePanel) {
  loadMode(0);
  // The opening panel is shut first, so it cannot count as an active objective panel in the check
  // below.
  open("Canvas/Opening", false);
  ui().OnPause();
  EXPECT_TRUE(active("Canvas/Pause"));
  EXPECT_EQ(eventCount("OpenWorld_Pause_Pressed"), 1);
  EXPECT_FALSE(ui().is_Any_Objective_Panel_Active()) << "a dialog is not an objective panel";
  ui().OnResume();
  EXPECT_FALSE(active("Canvas/Pause"));
  open("Canvas/Countdown");
  EXPECT_TRUE(ui().is_Any_Objective_Panel_Active());
}

TEST_F(UIManagerTest, LevelFailOpensTheDialogOfTheModeEveryTime) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    freshGame("1");
    loadMode(mode, 2);
    ui().LevelFail();
    ui().LevelFail();
    // Two calls must log two events. Mission names the level by its index plus one, so index 2
    // gives LvL_3, while the open world event reads LvL_1 with the same index.
    EXPECT_EQ(eventCount(mode == 0 ? "OpenWorld_LvL_1_Fail" : "Mission_Mode_LvL_3_Fail"), 2);
    EXPECT_EQ(active("Canvas/Fail"), mode == 0);
    EXPECT_EQ(active("Canvas/Fail Mission"), mode == 1);
    EXPECT_TRUE(active("Canvas/Overlay")) << "the remote switch Fail opens the loading screen";
  }
}

TEST_F(UIManagerTest, SkippingTheNewestLevelUnlocksTheNextAndReloads) {
  struct Case {
    int stored, after;
  };
  // Index 2 is the third level. With 3 stored it is the newest one, so skipping raises the record
  // to 4; with 5 stored later levels are already open and the record must stay.
  for (Case c : {Case{3, 4}, Case{5, 5}}) {
    SCOPED_TRACE(c.stored);
    freshGame();
    hc::Prefs::setInt("LastLevelUnlocked1", c.stored);
    loadMode(1, 2);
    // The skip is paid for with a video, so the first press, with none available, must change
    // nothing. The second press then moves the index from 2 to 3.
    hc::AdServiceControl::instance()->setAvailable(false);
    ui().OnSkipLevel();
    EXPECT_EQ(Constants::m_CurrentLevel, 2) << "no video: nothing skipped";
    hc::AdServiceControl::instance()->setAvailable(true);
    ui().OnSkipLevel();
    EXPECT_EQ(Constants::m_CurrentLevel, 3);
    EXPECT_EQ(hc::Prefs::getInt("LastLevelUnlocked1"), c.after);
    EXPECT_TRUE(active("Canvas/Loading"));
    settle();
  }
}

TEST_F(UIManagerTest, NextDoesNothingButLogInOpenWorld) {
  // Mode 0 is the open world, which has no next level: the press is logged, but neither the
  // loading screen nor the level index may change.
  loadMode(0);
  ui().OnNext();
  EXPECT_EQ(eventCount("OpenWorld_Next_Pressed"), 1);
  EXPECT_FALSE(active("Canvas/Loading"));
  EXPECT_EQ(Constants::m_CurrentLevel, 0);
}

}  // namespace
