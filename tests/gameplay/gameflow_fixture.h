// A small "GamePlay"-like scene for GameManager, the level triggers and UIManager: the registry
// with plain panel objects, a shooter hero with a health component, and level templates held
// inside the scene file, so that each test reads as the steps of one level.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gameplay/Constants.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelsTriggerHandler.h"
#include "heroes/CustomPlayerHealth.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/prefs.h"
#include "platform/remote_config.h"
#include "services/RemoteValues.h"
#include "ui/UIManager.h"
#include "engine/prefs/prefs_store.h"
#include "packages/ads/ad_service_control.h"
#include "packages/analytics/analytics_service.h"
#include "packages/remote_config/remote_config_service.h"

// A level template: the given LevelHandler fields go after the required ones; `children` are
// added after the two triggers and the agent camera.
inline std::string levelTemplate(const std::string& name, const std::string& fields, const std::string& children = "") {
  // References are written as full paths to the template's own children. In the spawned copy they
  // point to the copy's children, which is why tests look under "A(Clone)/" and the template stays
  // as it was.
  const std::string root = "Templates/" + name;
  // The name, fields and children go into the JSON unescaped, so each must be valid JSON text.
  // Commas in front of the optional parts are added only when they are not empty: pass them
  // without a leading or trailing comma.
  return R"({"name": ")" + name + R"(", "active": false, "components": [{"type": "LevelHandler",
      "agentTrigger_Object": ")" + root + R"(/Agent Trigger", "secondTrigger_Object": ")" + root + R"(/Second Trigger",
      "camera_Facing_Agent": ")" + root + R"(/Agent Camera")" + (fields.empty() ? "" : ", " + fields) + R"(}],
     "children": [
       {"name": "Agent Trigger", "tag": "Agent Trigger", "active": false, "components": [{"type": "LevelsTriggerHandler"}]},
       {"name": "Second Trigger", "tag": "Second Trigger", "active": false, "components": [{"type": "LevelsTriggerHandler"}]},
       {"name": "Agent Camera", "active": false})" + (children.empty() ? "" : ", " + children) + "]}";
}

// The scene: `levels` are template objects under "Templates"; the lists name them by path.
inline std::string gameplayScene(const std::string& levels, const std::string& openWorld, const std::string& mission,
                                 const std::string& managerFields = "") {
  // The start states are chosen so that a change can be seen: panels and stars begin hidden, all
  // three weapon buttons begin visible, and the health bar begins at 0.1. The parent of the
  // templates is inactive, so they do not run as levels themselves. Both level lists are
  // comma-separated templatePath() results and may name a template more than once. A new panel
  // needs its object under "Canvas" and its path in the UIManager fields, spelled alike.
  return R"({"objects": [
    {"name": "Templates", "active": false, "children": [)" + levels + R"(]},
    {"name": "Rig", "children": [{"name": "Shooter Hero", "tag": "Player", "components": [
       {"type": "CharacterHealth", "maxHealth": 100}]}]},
    {"name": "Police", "active": false, "children": [{"name": "Car"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Shooter Controls"}, {"name": "Fly Controls", "active": false}, {"name": "Bike Controls", "active": false},
      {"name": "Weapon 1"}, {"name": "Weapon 2"}, {"name": "Weapon 3"},
      {"name": "Rope", "components": [{"type": "Button"}]},
      {"name": "Tornado Button", "components": [{"type": "Button"}]}, {"name": "Bike Button", "components": [{"type": "Button"}]},
      {"name": "Bike Convert", "active": false}, {"name": "Continue", "active": false},
      {"name": "Health Video"}, {"name": "Health", "components": [{"type": "Image", "fillAmount": 0.1}]},
      {"name": "Star 1", "active": false}, {"name": "Star 2", "active": false}, {"name": "Star 3", "active": false},
      {"name": "Top Corner", "children": [{"name": "Text", "components": [{"type": "Text"}]}]},
      {"name": "Incoming", "active": false}, {"name": "Starting", "active": false, "children": [{"name": "Text", "components": [{"type": "Text"}]}]},
      {"name": "Agent", "active": false, "children": [{"name": "Text", "components": [{"type": "Text"}]}]},
      {"name": "Cutscene", "active": false, "children": [{"name": "Text", "components": [{"type": "Text"}]}]},
      {"name": "Final", "active": false, "children": [{"name": "Text", "components": [{"type": "Text"}]}]},
      {"name": "Opening", "active": false}, {"name": "Completed", "active": false},
      {"name": "Countdown", "active": false, "children": [{"name": "Text", "components": [{"type": "Text"}]}]},
      {"name": "Health Popup", "active": false}, {"name": "Pause", "active": false}, {"name": "Complete", "active": false},
      {"name": "Fail", "active": false}, {"name": "Fail Mission", "active": false}, {"name": "Overlay", "active": false},
      {"name": "Loading", "active": false, "children": [{"name": "Bar", "components": [{"type": "Image", "fillAmount": 0}]}]},
      {"name": "Coins", "components": [{"type": "Text"}]}, {"name": "Complete Coins", "components": [{"type": "Text"}]}]},
    {"name": "UI", "components": [{"type": "UIManager",
      "coverShooter_Canvas": "Canvas/Shooter Controls", "fly_TornadoCanvas": "Canvas/Fly Controls", "bikeCanvas": "Canvas/Bike Controls",
      "weaponChange_Btns": ["Canvas/Weapon 1", "Canvas/Weapon 2", "Canvas/Weapon 3"], "throwRope_Btn": "Canvas/Rope",
      "change_To_Tornado_Mode_Button": "Canvas/Tornado Button", "change_To_Bike_Mode_Button": "Canvas/Bike Button",
      "bikeConvert_Buttons": "Canvas/Bike Convert", "continue_Button": "Canvas/Continue",
      "health_Rewarded_Video": "Canvas/Health Video", "playerHealthImage": "Canvas/Health",
      "loadingBar_Fill_Image": "Canvas/Loading/Bar", "wantedStarImages": ["Canvas/Star 1", "Canvas/Star 2", "Canvas/Star 3"],
      "waiting_Description_Top_Corner_Panel": "Canvas/Top Corner", "incomingMission_Panel": "Canvas/Incoming",
      "startingObjective_Panel": "Canvas/Starting", "agentObjective_Panel": "Canvas/Agent", "cutsceneObjective_Panel": "Canvas/Cutscene",
      "finalObjective_Panel": "Canvas/Final", "begining_Objective_Panel_At_Game_Start": "Canvas/Opening",
      "missionCompleted_Panel": "Canvas/Completed", "ad_Showing_After_Complete": "Canvas/Countdown",
      "waiting_Description_Text_Top_Corner": "Canvas/Top Corner/Text", "startingObjective_Text": "Canvas/Starting/Text",
      "agentObjective_Text": "Canvas/Agent/Text", "cutsceneObjective_Text": "Canvas/Cutscene/Text",
      "finalObjective_Text": "Canvas/Final/Text", "ad_Incoming_Text": "Canvas/Countdown/Text",
      "healthRewardedVideo_Dialogue": "Canvas/Health Popup", "pauseDialogue": "Canvas/Pause",
      "levelCompleteDialogue": "Canvas/Complete", "levelFailDialogue": "Canvas/Fail",
      "levelFailDialogue_MissionMode": "Canvas/Fail Mission", "loading": "Canvas/Loading",
      "m_FakeLoading_For_Ad": "Canvas/Overlay", "playerCoinText": "Canvas/Coins",
      "playerCoinText_LevelComplete": "Canvas/Complete Coins"}]},
    {"name": "Manager", "components": [{"type": "GameManager", "coverShooterPlayer": "Rig/Shooter Hero",
      "policeCar": {"path": "Police"}, "levelHandlers_For_OpenWorld": [)" + openWorld + R"(],
      "levelHandlers_For_Mission": [)" + mission + "]" + (managerFields.empty() ? "" : ", " + managerFields) + "}]}]}";
}

// An entry of the level lists is an object with a "path" key, unlike the plain strings used for
// most other references. Join several with ", ".
inline std::string templatePath(const std::string& name) { return R"({"path": "Templates/)" + name + R"("})"; }

// GoogleTest makes a new fixture object for each test, but much of the state used here is global:
// coins, prefs, events, ads and the time scale. It is therefore reset both before and after each
// test, and tests that loop over cases call freshGame() again for each one.
class GameflowTest : public ::testing::Test {
protected:
  void SetUp() override { freshGame(); }
  void TearDown() override { freshGame(); }
  // Chapter, level and prefs values must be set after this call and before load(), or the reset
  // wipes them. The argument becomes the value of both the "Fail" and the "Success" remote switch.
  static void freshGame(const char* switches = "0") {
    // Prefs are kept in memory, so tests neither read nor change saved progress on disk.
    hc::PrefsStore::useMemory();
    Constants::resetRunState();
    hc::AdServiceControl::instance()->reset();
    // Comes after reset(), so that the reset cannot undo the deterministic mode.
    hc::AdServiceControl::instance()->setDeterministic(true, 1);
    hc::AnalyticsService::clearEvents();
    hc::RemoteConfigService::reset();
    RemoteValues::Instance().is_initialized = true;
    hc::RemoteConfig::setDefaults({{"Fail", switches}, {"Success", switches}});
    // Tests that pause the game leave the scale at 0, and sequences that wait in game time would
    // then never go on in the next test.
    hc::Time::setTimeScale(1);
    CustomPlayerHealth::ResetForNewProcess();
  }
  // Loads the scene and runs its first frame (the level is spawned in it).
  void load(const std::string& scene, double frameSeconds = 1.0 / 60.0) {
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves load() only, not
    // the test that called it.
    const hc::Status loaded = hc::SceneManager::loadSceneFromText("GamePlay", scene);
    ASSERT_TRUE(loaded) << loaded.error;
    // Two frames run, so with frames of 0.25 seconds half a second of game time has passed when
    // load() returns.
    engine.runFrames(2, frameSeconds);
  }
  // Valid only after load(), as the manager comes with the scene. A test that loads again should
  // call gm() anew and not keep the reference.
  GameManager& gm() { return *GameManager::instance; }
  UIManager& ui() { return *UIManager::instance; }
  // In the open world the running level is replaced after a completion, so fetch it again after
  // that.
  LevelHandler& level() { return *gm().activeLevelHandler; }
  // A missing object counts as not active, and so does one under a hidden parent. A misspelled
  // path therefore passes an EXPECT_FALSE, so check the spelling there with care.
  static bool active(const std::string& path) {
    hc::GameObject* o = hc::SceneManager::findPath(path);
    return o && o->activeInHierarchy();
  }
  // Unlike active(), this needs the path to exist and to hold a Text. The panel itself may be
  // hidden.
  static std::string text(const std::string& path) { return hc::SceneManager::findPath(path)->getComponent<hc::Text>()->text; }
  // Names must match in full. The count covers the events since the last freshGame(), which clears
  // them.
  static int eventCount(const std::string& name) {
    int n = 0;
    for (const hc::AnalyticsEvent& e : hc::AnalyticsService::events()) n += e.name == name;
    return n;
  }
  // The hero stepping into a level trigger of the running level.
  void enter(const std::string& trigger, const char* tag = "Player") {
    // No physics is involved: a throwaway object with the wanted tag is handed straight to the
    // trigger's handler, so its position does not matter and no frame has to pass.
    hc::GameObject* hero = hc::GameObject::create("Visitor");
    hero->setTag(tag);
    auto* collider = hero->addComponent<hc::SphereCollider>();
    hc::GameObject* t = level().gameObject().transform().find(trigger) ? &level().gameObject().transform().find(trigger)->gameObject() : nullptr;
    ASSERT_NE(t, nullptr) << trigger;
    // Asking for the Script base class lets one helper serve both LevelsTriggerHandler and
    // ObjectiveTriggerCheck. It relies on each trigger having a single script.
    t->getComponent<hc::Script>()->onTriggerEnter(*collider);
    // Removed at once, so that no visitor is left in the scene when later frames run.
    hc::destroyImmediate(hero);
  }
  // As a member, the engine is built before SetUp and destroyed after TearDown, so both resets run
  // while it exists.
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
};
