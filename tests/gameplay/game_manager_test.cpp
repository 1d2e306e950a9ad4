// GameManager's level start, mission flow, completion sequences, wanted level and rewards, on a
// small scene built in the test (tests/gameplay/gameflow_fixture.h).
#include "gameplay/GameManager.h"

#include <gtest/gtest.h>

#include "gameplay/ObjectiveTriggerCheck.h"
#include "heroes/CustomPlayerHealth.h"
#include "tests/gameplay/gameflow_fixture.h"

namespace {

// Sets every caption but no cutscene field, so a level built here takes the paths without a
// cutscene; tests that need one write their own fields. The type is spliced in between two raw
// strings that already hold its quotes, so pass the bare name.
std::string plainLevel(const std::string& name, const char* type) {
  return levelTemplate(name, std::string(R"("levelType": ")") + type + R"(",
      "starting_Objective_Description": "start", "waiting_Description": "to the agent",
      "agent_Objective_Description": "agent says", "cutscene_Description": "watch",
      "waiting_Description_Cutscene": "to the second place", "final_Objective_Description": "final",
      "waiting_Description_Final": "do it")");
}

// The frames last 0.25 seconds, which a float holds exactly, so the frame counts do not drift.
// From 10 the first counted frame leaves 9.75 and shows 9, the 40th reaches 0 and shows 0, and the
// 41st opens the panel with an empty text.
TEST_F(GameflowTest, TheIncomingCallCountsDownFrameByFrame) {
  struct Case {
    float callTime;
    int countdownFrames;          // frames from the first countdown frame to the panel, included
    const char* firstText;
  };
  // Zero and a negative time take the same way: the first counted frame already opens the panel,
  // so no number is ever shown.
  for (Case c : {Case{10, 41, ""}, Case{0, 1, ""}, Case{-3, 1, ""}}) {
    SCOPED_TRACE(c.callTime);
    freshGame();
    load(gameplayScene(plainLevel("A", "PickUpMedicine"), templatePath("A"), templatePath("A"),
                       R"("incomingCallTime": )" + std::to_string(c.callTime)),
         0.25);
    EXPECT_TRUE(active("Canvas/Opening"));
    // The opening panel closes by itself, and the flag marks that moment. The wait is capped at 40
    // frames, 10 seconds of game time, so a flag that is never set fails the assertion below
    // instead of hanging the run.
    for (int i = 0; i < 40 && !gm().startInComingCalls; ++i) engine.runFrames(1, 0.25);
    ASSERT_TRUE(gm().startInComingCalls);
    EXPECT_FALSE(active("Canvas/Opening"));
    std::vector<std::string> texts;
    // The text is stored after each frame, so the list holds one entry per frame, the one that
    // opens the panel included. The cap of 100 is far above the longest case.
    while (!active("Canvas/Incoming") && texts.size() < 100) {
      engine.runFrames(1, 0.25);
      texts.push_back(text("Canvas/Top Corner/Text"));
    }
    // This has to be an ASSERT: back() and the index below need a filled list. With 41 entries the
    // last number is at index 39, just before the empty text.
    ASSERT_EQ(int(texts.size()), c.countdownFrames);
    EXPECT_EQ(texts.back(), "") << "the text ends empty in the frame the call comes in";
    if (c.countdownFrames > 1) {
      EXPECT_EQ(texts.front(), "Incoming Mission 9");
      EXPECT_EQ(texts[texts.size() - 2], "Incoming Mission 0") << "the last second shows 0";
    }
    EXPECT_FALSE(gm().startInComingCalls);
    EXPECT_FALSE(active("Canvas/Shooter Controls")) << "the controls hide while the phone rings";
  }
}

// Level indices count from 0 but the event names count from 1, so index 1 logs level 2. The
// starting weapon counts from 1: the value 2 leaves the second button showing.
TEST_F(GameflowTest, AStartLogsItsLevelAndArmsTheHero) {
  Constants::m_ChapterSelected = 0;
  load(gameplayScene(plainLevel("A", "PickUpMedicine") + ", " + plainLevel("B", "CleanTrash"),
                     templatePath("A") + ", " + templatePath("B"), templatePath("A"),
                     R"("startingLevel_Index": 1, "startingWeapon_CoverShooter": 2)"));
  EXPECT_EQ(eventCount("OpenWorld_LvL_2_Started"), 1);
  // The manager runs a copy of the template. The copy is a root object with "(Clone)" added to its
  // name, so paths to the running level start there and not under "Templates".
  EXPECT_TRUE(active("B(Clone)"));
  EXPECT_EQ(gm().activePlayer.get(), hc::SceneManager::findPath("Rig/Shooter Hero"));
  EXPECT_FALSE(active("Canvas/Weapon 1"));
  EXPECT_TRUE(active("Canvas/Weapon 2"));
  EXPECT_FALSE(active("Canvas/Weapon 3"));
  EXPECT_EQ(text("Canvas/Coins"), "50");
  EXPECT_FALSE(hc::SceneManager::findPath("Canvas/Rope")->getComponent<hc::Button>()->interactable);

  // Mission mode takes its level from m_CurrentLevel, not from the manager's startingLevel_Index.
  // The reset comes first because it would otherwise undo the two values set after it, and it also
  // clears the events logged by the first start.
  freshGame();
  Constants::m_ChapterSelected = 1;
  Constants::m_CurrentLevel = 0;
  load(gameplayScene(plainLevel("A", "PickUpMedicine"), templatePath("A"), templatePath("A")));
  EXPECT_EQ(eventCount("Mission_Mode_LvL_1_Started"), 1);
}

// A level with none of the optional references: every step that needs one is skipped.
TEST_F(GameflowTest, EveryPanelStepRunsWithTheOptionalReferencesUnset) {
  load(gameplayScene(plainLevel("A", "PickUpMedicine"), templatePath("A"), templatePath("A")));
  int secondEvents = 0;
  hc::Transform* second = level().gameObject().transform().find("Second Trigger");
  second->gameObject().getComponent<LevelsTriggerHandler>()->onTrigger_Event.addListener([&] { ++secondEvents; });

  // The steps are called directly, in the order a player meets them, so the test need not sit
  // through the call countdown first.
  gm().Open_Starting_Objective_Panel_After_IncomingMission_Panel();
  EXPECT_TRUE(active("Canvas/Starting"));
  EXPECT_EQ(text("Canvas/Starting/Text"), "start");
  gm().Disable_Starting_Objective_Panel_And_GamePlay_Objective_ShortDescription();
  EXPECT_FALSE(active("Canvas/Starting"));
  EXPECT_EQ(text("Canvas/Top Corner/Text"), "to the agent");
  // The template holds both triggers switched off. Closing the starting panel switches on the
  // agent's, and the second stays off until the talk is over, which keeps the places in order.
  EXPECT_TRUE(active("A(Clone)/Agent Trigger"));
  EXPECT_TRUE(active("Canvas/Shooter Controls"));

  enter("Agent Trigger", "Untagged");   // a civilian: no talk
  EXPECT_FALSE(active("Canvas/Agent"));
  // A hero on the bike carries another tag than one on foot, and both must start the talk.
  enter("Agent Trigger", "PlayerBike");
  EXPECT_TRUE(active("Canvas/Agent"));
  EXPECT_EQ(text("Canvas/Agent/Text"), "agent says");
  EXPECT_TRUE(active("A(Clone)/Agent Camera"));
  EXPECT_FALSE(active("Canvas/Top Corner"));
  EXPECT_FALSE(active("Canvas/Shooter Controls"));

  gm().Continue_Button_Agent_Objective_Panle();
  EXPECT_FALSE(active("A(Clone)/Agent Trigger"));
  EXPECT_TRUE(active("A(Clone)/Second Trigger"));
  // Checked before another frame runs: the triggers swap inside the call itself, while the top
  // corner text and the controls come back only with the next frame.
  EXPECT_FALSE(active("Canvas/Cutscene")) << "no first cutscene: no caption";
  engine.runFrames(1);   // no cutscene: the rest follows in the next frame
  EXPECT_TRUE(active("Canvas/Top Corner"));
  EXPECT_EQ(text("Canvas/Top Corner/Text"), "to the second place");
  EXPECT_TRUE(active("Canvas/Shooter Controls"));

  for (int visit = 1; visit <= 2; ++visit) {   // no second cutscene: the trigger stays and repeats
    enter("Second Trigger");
    engine.runFrames(2);
    EXPECT_TRUE(active("A(Clone)/Second Trigger"));
    EXPECT_FALSE(active("Canvas/Final"));
    EXPECT_EQ(secondEvents, visit);
  }
  // Without a second cutscene nothing leads to this step, so the test calls it. The top corner
  // then shows the last waiting text, not the final objective's own description.
  gm().Final_Objective_Description_After_Second_Cutscene();
  EXPECT_EQ(text("Canvas/Top Corner/Text"), "do it");
}

// Props starts switched on and Goal switched off, so the test sees the item lists work in both
// directions. The two cutscene times differ, which shows that each scene uses its own.
TEST_F(GameflowTest, CutscenesLastTheLevelsTimesAndTheSecondOpensTheFinalObjective) {
  const std::string level = levelTemplate("A", R"("levelType": "PickUpMedicine", "cutscene_Description": "watch",
      "final_Objective_Description": "final", "first_CutScene": "Templates/A/Cut 1", "first_CutSceneTime": 1.0,
      "second_CutScene": "Templates/A/Cut 2", "second_CutSceneTime": 0.5,
      "items_To_Enable_Disable_After_First_CutScene": "Templates/A/Props",
      "items_To_Enable_Disable_After_2nd_CutScene": "Templates/A/Goal")",
      R"({"name": "Cut 1", "active": false}, {"name": "Cut 2", "active": false}, {"name": "Props"},
         {"name": "Goal", "active": false})");
  load(gameplayScene(level, templatePath("A"), templatePath("A")));
  gm().Continue_Button_Agent_Objective_Panle();
  EXPECT_TRUE(active("A(Clone)/Cut 1"));
  EXPECT_TRUE(active("Canvas/Cutscene"));
  EXPECT_EQ(text("Canvas/Cutscene/Text"), "watch");
  // The checks lie on both sides of the first scene's 1.0 seconds: at 0.9 it still plays, at 1.1
  // it is over.
  engine.advance(0.9);
  EXPECT_TRUE(active("A(Clone)/Cut 1"));
  engine.advance(0.2);
  EXPECT_FALSE(active("A(Clone)/Cut 1"));
  EXPECT_FALSE(active("A(Clone)/Props"));
  EXPECT_FALSE(active("Canvas/Cutscene"));

  enter("Second Trigger");
  // Goal is already on while the second cutscene still plays. Despite the field's name, the switch
  // comes as the scene starts and not when it ends.
  EXPECT_TRUE(active("A(Clone)/Goal"));
  EXPECT_TRUE(active("A(Clone)/Cut 2"));
  EXPECT_FALSE(active("Canvas/Shooter Controls"));
  engine.advance(0.6);
  EXPECT_FALSE(active("A(Clone)/Cut 2"));
  EXPECT_TRUE(active("Canvas/Final"));
  EXPECT_EQ(text("Canvas/Final/Text"), "final");
  EXPECT_FALSE(active("A(Clone)/Second Trigger")) << "the trigger switches itself off after its cutscene";
}

// Each call to Check_If_Current_Level_Complete is one report. For CleanTrash, which needs 3, two
// reports leave the 50 starting coins, the third pays 1000 and makes 1050, and a fourth pays again
// and makes 2050.
TEST_F(GameflowTest, EachLevelTypeCompletesAtItsCount) {
  const std::pair<const char*, int> types[] = {
      {"CleanTrash", 3}, {"PickUpMedicine", 1}, {"PickUpFriend", 1}, {"DestroyGangsterCar", 4},
      {"DefuseBomb", 1}, {"BustDrugDeal", 3}, {"HospitalRescue", 4}, {"MoneyDeal", 6},
      {"SaveMayor", 1}, {"BankLoot", 5}, {"RescueChild", 1}, {"GangsterWreckingCity", 10}};
  for (auto [type, needed] : types) {
    SCOPED_TRACE(type);
    freshGame();
    Constants::m_ChapterSelected = 1;
    load(gameplayScene(plainLevel("A", type), templatePath("A"), templatePath("A"),
                       R"("childPickups": ["Canvas/Star 1"])"));
    // Stops one report short of the count. For types that need a single report the loop does not
    // run at all.
    for (int i = 1; i < needed; ++i) gm().Check_If_Current_Level_Complete();
    EXPECT_EQ(Constants::TotalCoins(), 50) << "not complete before report " << needed;
    gm().Check_If_Current_Level_Complete();
    EXPECT_EQ(Constants::TotalCoins(), 1050);
    EXPECT_EQ(text("Canvas/Coins"), "1050");
    gm().Check_If_Current_Level_Complete();   // a further report completes it again
    EXPECT_EQ(Constants::TotalCoins(), 2050);
    if (std::string(type) == "PickUpFriend") {
      EXPECT_TRUE(active("Canvas/Bike Convert"));
    }
  }
}

// The steps add up on one clock from the completing report: the level is swapped by 2.1 seconds,
// the banner shows at 4.1 and is gone at 9.1, the countdown reads 3, 2 and 1 at 9.1, 11.1 and
// 12.1, it is hidden at 12.7 and the continue button is there at 13.7. A changed wait in the
// sequence moves all later checks.
TEST_F(GameflowTest, OpenWorldWrapsToTheFirstLevelAfterTheLast) {
  Constants::m_ChapterSelected = 0;
  load(gameplayScene(plainLevel("A", "PickUpMedicine") + ", " + plainLevel("B", "PickUpMedicine"),
                     templatePath("A") + ", " + templatePath("B"), templatePath("A"),
                     R"("startingLevel_Index": 1, "incomingCallTime": 7)"));
  // Any value other than 7 would do: it lets the check below see that the swap puts the call time
  // back to incomingCallTime.
  gm().tempTime = 2;
  gm().Check_If_Current_Level_Complete();
  EXPECT_EQ(eventCount("OpenWorld_LvL_2_Won"), 1) << "named after the level just completed";
  EXPECT_EQ(text("Canvas/Coins"), "1050");
  engine.advance(2.1);
  // The finished level had index 1 in a list of two, so the next index would be 2, past the end,
  // and it goes back to 0.
  EXPECT_EQ(gm().startingLevel_Index, 0);
  EXPECT_TRUE(active("A(Clone)"));
  EXPECT_EQ(hc::SceneManager::findPath("B(Clone)"), nullptr);
  EXPECT_FLOAT_EQ(gm().tempTime, 7);
  EXPECT_EQ(gm().incrementalObjective, 1) << "the count goes back to 0 only when the next call starts";
  engine.advance(2.0);
  EXPECT_TRUE(active("Canvas/Completed"));
  engine.advance(5.0);
  EXPECT_FALSE(active("Canvas/Completed"));
  EXPECT_TRUE(active("Canvas/Countdown"));
  EXPECT_EQ(text("Canvas/Countdown/Text"), "Ad Coming In: 3  Seconds");
  engine.advance(2.0);
  EXPECT_EQ(text("Canvas/Countdown/Text"), "Ad Coming In: 2  Seconds");
  engine.advance(1.0);
  EXPECT_EQ(text("Canvas/Countdown/Text"), "Ad Coming In: 1  Seconds");
  engine.advance(0.6);
  EXPECT_FALSE(active("Canvas/Countdown"));
  EXPECT_FALSE(active("Canvas/Continue"));
  engine.advance(1.0);
  EXPECT_TRUE(active("Canvas/Continue"));
  gm().Start_Incoming_Calls();
  EXPECT_EQ(gm().incrementalObjective, 0);
  EXPECT_TRUE(gm().startInComingCalls);
  EXPECT_FALSE(active("Canvas/Continue"));
}

// The level played has index 2, so it is the third. A stored 3 means it is the newest one open,
// and finishing it stores 4. A stored 4 shows the next is already open and stays, and a stored 0
// does not match and stays too.
TEST_F(GameflowTest, CompletingTheNewestMissionLevelUnlocksTheNext) {
  struct Case {
    int stored, after;
  };
  for (Case c : {Case{3, 4}, Case{4, 4}, Case{0, 0}}) {
    SCOPED_TRACE(c.stored);
    freshGame();
    // Set after freshGame, which resets the prefs, and before the scene loads.
    hc::Prefs::setInt("LastLevelUnlocked1", c.stored);
    Constants::m_ChapterSelected = 1;
    Constants::m_CurrentLevel = 2;
    const std::string a = templatePath("A");
    // The mission list repeats one template three times, because index 2 needs three entries.
    load(gameplayScene(plainLevel("A", "PickUpMedicine"), a, a + ", " + a + ", " + a));
    gm().Check_If_Current_Level_Complete();
    engine.advance(2.1);
    EXPECT_TRUE(active("Canvas/Completed"));
    EXPECT_EQ(hc::Prefs::getInt("LastLevelUnlocked1"), c.stored) << "not before the banner is gone";
    engine.advance(2.0);
    EXPECT_FALSE(active("Canvas/Completed"));
    EXPECT_EQ(hc::Prefs::getInt("LastLevelUnlocked1"), c.after);
    EXPECT_TRUE(active("Canvas/Complete"));
    EXPECT_EQ(eventCount("Mission_Mode_LvL_3_Won"), 1);
  }
}

// The kill count is set by hand before each call, and Raise_Wanted_Level acts on even counts: kill
// 2 lights the first star and kill 3 changes nothing. Cars do not stop with the stars, so kill 8
// brings the fourth car while three stars are lit.
TEST_F(GameflowTest, EverySecondInnocentKillLightsAStarAndSendsAPoliceCar) {
  load(gameplayScene(plainLevel("A", "PickUpMedicine"), templatePath("A"), templatePath("A")));
  auto policeCars = [] {
    int n = 0;
    // Only copies are counted. The template is a root object too, but its name lacks "(Clone)".
    for (hc::GameObject* o : hc::SceneManager::rootObjects()) n += o->name() == "Police(Clone)";
    return n;
  };
  // Row 0 is padding, so that the kill number can index the table directly.
  const bool lit[9][3] = {{}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  for (int kill = 1; kill <= 8; ++kill) {
    SCOPED_TRACE(kill);
    gm().totalInnocentKills = kill;
    gm().Raise_Wanted_Level();
    for (int s = 0; s < 3; ++s) EXPECT_EQ(active("Canvas/Star " + std::to_string(s + 1)), lit[kill][s]) << "star " << s + 1;
    EXPECT_EQ(policeCars(), kill / 2);
  }
  // The field holds the index of a star and not how many are lit, so 2 is the last of three.
  EXPECT_EQ(gm().wantedLevelStar_Count, 2) << "never past the last star";
}

TEST_F(GameflowTest, RewardsAreGrantedOnlyWithAVideoReady) {
  load(gameplayScene(plainLevel("A", "PickUpMedicine"), templatePath("A"), templatePath("A")));
  hc::AdServiceControl& ads = *hc::AdServiceControl::instance();
  CustomPlayerHealth::currentHealth = 10;
  hc::SceneManager::findPath("Canvas/Health Popup")->setActive(true);
  // Stopped on purpose, as it would be behind an open popup, so the check for time scale 1 proves
  // that the reward starts the game again.
  hc::Time::setTimeScale(0);

  ads.setAvailable(false);
  gm().RewardedVideo_Health();
  EXPECT_FLOAT_EQ(CustomPlayerHealth::currentHealth, 10) << "no video: nothing granted";
  // A press with no video ready still asks for one to be loaded, and the popup stays open for
  // another try.
  EXPECT_EQ(ads.loadCalls(11), 1);
  EXPECT_TRUE(active("Canvas/Health Popup"));
  ads.setAvailable(true);
  gm().RewardedVideo_Health();
  EXPECT_EQ(ads.showCalls(11), 1);
  // The reward adds 375, a quarter of the 1500 that fills the bar: 10 becomes 385. The bar then
  // stands at about 0.257, and its colour is about 0.743 of the way from white to red.
  EXPECT_FLOAT_EQ(CustomPlayerHealth::currentHealth, 385);
  auto* bar = hc::SceneManager::findPath("Canvas/Health")->getComponent<hc::Image>();
  EXPECT_FLOAT_EQ(bar->fillAmount(), 385.0f / 1500);
  EXPECT_EQ(bar->color, hc::Color::lerp(hc::Color::white(), hc::Color::red(), 1 - 385.0f / 1500));
  EXPECT_FALSE(active("Canvas/Health Popup"));
  EXPECT_FALSE(active("Canvas/Health Video"));
  EXPECT_EQ(hc::Time::timeScale(), 1);

  const int before = Constants::TotalCoins();
  for (int press = 0; press < 2; ++press) {
    ads.closeShow();   // the video before is over; another is ready
    ads.setAvailable(true);
    gm().RewardedVideo_DoubleCoins();
  }
  EXPECT_EQ(Constants::TotalCoins(), before + 4000);
  // Two presses added 4000 coins, yet the text shows the 2000 of one reward, not a running sum.
  EXPECT_EQ(text("Canvas/Complete Coins"), "COINS:2000");
  ads.closeShow();
  ads.setAvailable(false);
  gm().RewardedVideo_DoubleCoins();
  EXPECT_EQ(Constants::TotalCoins(), before + 4000);
}

}  // namespace

namespace {

// The level is a MoneyDeal, which needs six reports, so the single report a trigger may send never
// completes it and no completion sequence disturbs the checks.
TEST_F(GameflowTest, ObjectiveTriggersActByTheirObjective) {
  struct Case {
    const char* objective;
    int reports;            // after the hero walked in twice
    bool staysActive;
    int events;             // onTriggerEnter_Event calls
  };
  const Case cases[] = {{"PickUpMedicine", 1, false, 0}, {"DropFriend", 1, false, 0}, {"DiffuseBomb", 0, true, 2},
                        {"RescueChild", 1, false, 1}, {"PickChild", 0, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.objective);
    freshGame();
    const std::string level = levelTemplate("A", R"("levelType": "MoneyDeal")",
        std::string(R"({"name": "Goal", "components": [{"type": "ObjectiveTriggerCheck", "objective": ")") + c.objective + R"("}]})");
    load(gameplayScene(level, templatePath("A"), templatePath("A")));
    int events = 0;
    auto* trigger = hc::SceneManager::findPath("A(Clone)/Goal")->getComponent<ObjectiveTriggerCheck>();
    trigger->onTriggerEnter_Event.addListener([&] { ++events; });
    enter("Goal", "Untagged");   // not the hero: nothing
    EXPECT_EQ(gm().incrementalObjective, 0);
    enter("Goal");
    // enter() calls the script directly and does not look at whether the object is active, so this
    // test does it: a trigger that switched itself off must not be entered twice. The second visit
    // uses the bike's tag to cover both kinds of hero.
    if (active("A(Clone)/Goal")) enter("Goal", "PlayerBike");
    EXPECT_EQ(gm().incrementalObjective, c.reports);
    EXPECT_EQ(active("A(Clone)/Goal"), c.staysActive);
    EXPECT_EQ(events, c.events);
    // PickChild alone takes away the tornado and bike buttons; the other objectives leave them as
    // the scene has them.
    const bool pickChild = std::string(c.objective) == "PickChild";
    EXPECT_EQ(active("Canvas/Tornado Button"), !pickChild);
    EXPECT_EQ(active("Canvas/Bike Button"), !pickChild);
  }
}

TEST_F(GameflowTest, TheSceneSwitchGoesOnWhileTheGameIsPaused) {
  load(gameplayScene(plainLevel("A", "PickUpMedicine"), templatePath("A"), templatePath("A")));
  hc::Time::setTimeScale(0);
  ASSERT_TRUE(ui().startSequence(ui().StartGamePlayScene("MainMenu")));
  EXPECT_TRUE(active("Canvas/Loading"));
  // Capped at 600 frames, so a switch that stands still fails the check below instead of looping
  // forever. TearDown sets the time scale back to 1 for the next test.
  for (int i = 0; i < 600 && hc::SceneManager::activeSceneName() != "MainMenu"; ++i) {
    hc::SceneManager::finishBackgroundWork();   // the file is read off the main thread
    engine.runFrames(1);
  }
  EXPECT_EQ(hc::SceneManager::activeSceneName(), "MainMenu") << "frame waits do not stand still at time scale 0";
}

}  // namespace
