// The real splash, menu and gameplay scenes, driven headless through their controls the way a
// player's finger would, each test on a preference store of its own.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/static_state.h"
#include "frontend/MissionSelection.h"
#include "gameplay/Constants.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/remote_config.h"
#include "platform/ui.h"
#include "services/RemoteValues.h"
#include "engine/prefs/prefs_store.h"
#include "packages/remote_config/remote_config_service.h"
#include "packages/analytics/analytics_service.h"
#include "packages/ads/ad_service_control.h"

namespace {

constexpr double kFrame = 1.0 / 60;

// Reads the preference file with SQLite directly, past hc::Prefs, so a test sees what the file
// holds. A failed open is recorded as a test failure and gives an empty map.
std::map<std::string, int> storedEntries(const std::string& file) {
  std::map<std::string, int> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << file;
    // SQLite can hand back a handle even when the open fails, so it is closed on this path too.
    sqlite3_close(db);
    return out;
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &st, nullptr);
  // A failed prepare leaves st null, which skips the loop and returns an empty map.
  while (st && sqlite3_step(st) == SQLITE_ROW)
    out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] = sqlite3_column_int(st, 1);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// Keeps one engine at a time on a preference store in a directory named after the test. Helpers
// that run frames dereference the engine, so start has to come before them.
class FrontEnd : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("hc_e2e_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // An interrupted run never reaches TearDown, so whatever it left is cleared before the store
    // opens.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(hc::PrefsStore::openAt(dir.string()));
    newProcess();
    hc::App::setAddressOpener([this](const std::string& a) {
      opened.push_back(a);
      return true;
    });
  }
  void TearDown() override {
    // The order matters: the engine ends, the store moves to memory, and only then is the
    // directory deleted.
    engine.reset();
    hc::PrefsStore::useMemory();
    newProcess();
    std::filesystem::remove_all(dir);
  }
  // What a new start of the application begins with (the store stays).
  void newProcess() {
    // The old engine ends before the statics are reset, so its destruction still sees the state it
    // ran with.
    engine.reset();
    hc::resetStaticState();
    hc::AdServiceControl::instance()->setDeterministic(true, 1);
  }
  // Remote switches with these values, as if fetched (no fetch is started).
  void giveSwitches(const char* value) {
    // newProcess resets static state, so tests call this after it and before start.
    RemoteValues::Instance().is_initialized = true;
    hc::RemoteConfig::setDefaults({{"MainMenu", value}, {"Mid1", value}});
  }
  void start(const std::string& scene = "") {
    // The new engine is built before the assignment drops an old one, so a test that starts twice
    // calls newProcess in between to keep two from overlapping.
    engine = std::make_unique<hc::Engine>();
    const std::string first = scene.empty() ? hc::Project::scenes().front() : scene;
    const hc::Status loaded = hc::SceneManager::loadScene(first);
    ASSERT_TRUE(loaded) << loaded.error;
    frames(2);
  }
  void frames(int n) { engine->runFrames(n, kFrame); }
  // These seconds are made of kFrame steps, and they also count for delays that ignore the time
  // scale, such as the splash's and the overlay's.
  void wait(double seconds) { engine->advance(seconds, kFrame); }
  // Frames until `done`, with real time between them for the scene parsed off the main thread.
  bool until(const std::function<bool()>& done, double seconds = 10) {
    // The limit counts frames, not wall time: 10 seconds is about 600 steps, each followed by a
    // sleep of at least 1 ms.
    for (int i = 0; i < int(seconds / kFrame) && !done(); ++i) {
      engine->step(kFrame);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asked once more so that a condition met by the very last step still counts.
    return done();
  }
  bool inScene(const std::string& name) {
    return until([&] { return hc::SceneManager::activeSceneName() == name; });
  }
  // A failed ASSERT leaves only this helper: the failure is recorded and the calling test goes on.
  // The frame after the click lets the scene react before the next check.
  void click(const std::string& path) {
    const hc::Status s = hc::Ui::click(path);
    ASSERT_TRUE(s) << s.error;
    frames(1);
  }
  // A path that finds nothing counts as inactive, so expecting false passes for a missing object
  // as well as a hidden one.
  bool active(const std::string& path) {
    hc::GameObject* o = hc::SceneManager::findPath(path);
    return o && o->activeInHierarchy();
  }
  // A missing object or Text gives a string naming the path, so the comparison fails readably
  // instead of on a null pointer.
  std::string text(const std::string& path) {
    hc::GameObject* o = hc::SceneManager::findPath(path);
    hc::Text* t = o ? o->getComponent<hc::Text>() : nullptr;
    return t ? t->text : "<no text at " + path + ">";
  }
  // The loading overlay, if it is up: its continue button comes after its delay of real time.
  void closeOverlayIfOpen() {
    // Doing nothing when the overlay is down lets the same steps serve both values of the remote
    // switches.
    if (!active("Overlay Canvas/Fake Loading")) return;
    ASSERT_FALSE(active("Overlay Canvas/Fake Loading/Continue"));
    wait(2.05);
    click("Overlay Canvas/Fake Loading/Continue");
    ASSERT_FALSE(active("Overlay Canvas/Fake Loading"));
  }
  // Expects the main menu panel to be showing. The overlay can come up after Play and again after
  // the bike's Next, so it is dealt with at both points.
  void toMissionPanel() {
    click("Menu Canvas/Main Menu/Play");
    closeOverlayIfOpen();
    click("Menu Canvas/Hero Selection/Next");
    click("Menu Canvas/Bike Selection/Next");
    closeOverlayIfOpen();
    click("Menu Canvas/Mode Selection/Mission");
  }
  // Paths count levels from 1 but Constants::m_CurrentLevel counts from 0: clicking level(5) gives
  // 4.
  std::string level(int oneBased) { return "Menu Canvas/Mission Selection/Levels/Level " + std::to_string(oneBased); }
  int events(const std::string& name) {
    int n = 0;
    // Each match adds 1, as the comparison converts to an int.
    for (const hc::AnalyticsEvent& e : hc::AnalyticsService::events()) n += e.name == name;
    return n;
  }

  std::filesystem::path dir;
  std::unique_ptr<hc::Engine> engine;
  std::vector<std::string> opened;
};

// One continuous story, in which each step relies on the state left by the one before: the
// starting 50 coins buy the hero that is later played, and the final store reflects all of it.
TEST_F(FrontEnd, AFreshInstallationPlaysAMissionLevelAndComesBack) {
  start();
  ASSERT_EQ(hc::SceneManager::activeSceneName(), "Splash");
  const std::string popup = "Splash Canvas/Consent Popup";
  // The fallback of -1 tells a stored 0 from a missing key, so this shows that the key was
  // written.
  EXPECT_EQ(hc::Prefs::getInt("GDRPEnable", -1), 0);
  // Longer than the roughly 4 seconds the splash lasts once consent is given, so only the popup
  // can be holding it.
  wait(6);
  EXPECT_EQ(hc::SceneManager::activeSceneName(), "Splash") << "the popup waits for the player";
  // Calls hc::Ui::click directly because refusal is the expected result; the click helper would
  // fail the test.
  EXPECT_FALSE(hc::Ui::click(popup + "/OK Waiting")) << "the OK shown before acceptance does nothing";
  click(popup + "/Privacy Policy");
  EXPECT_EQ(opened.size(), 1u);

  click(popup + "/I Accept");
  EXPECT_TRUE(active(popup + "/I Accepted"));
  click(popup + "/OK");
  EXPECT_FALSE(active(popup));
  EXPECT_TRUE(active("Splash Canvas/Loading"));
  EXPECT_EQ(hc::Prefs::getInt("GDRPEnable"), 1);
  EXPECT_TRUE(hc::AdServiceControl::instance()->initialised() && hc::AdServiceControl::instance()->consent());
  EXPECT_TRUE(RemoteValues::Instance().is_initialized);
  hc::Time::setTimeScale(0);   // real time: the pause does not hold the splash
  // The two waits bracket the change of scene: still the splash at 3.9 seconds, the menu by 4.1.
  wait(3.9);
  EXPECT_EQ(hc::SceneManager::activeSceneName(), "Splash");
  wait(0.2);
  ASSERT_EQ(hc::SceneManager::activeSceneName(), "MainMenu");
  frames(2);
  // The test left the scale at 0, so it was set back to 1 on the way into the menu.
  EXPECT_EQ(hc::Time::timeScale(), 1);
  EXPECT_EQ(text("Top Bar Canvas/Coins/Count"), "50");
  EXPECT_TRUE(active("Menu Canvas/Main Menu"));

  // Hero selection: buy the 50-coin hero with exactly 50 coins, then fail on a dearer one.
  click("Menu Canvas/Main Menu/Play");
  EXPECT_TRUE(active("Menu Canvas/Hero Selection"));
  closeOverlayIfOpen();
  click("Menu Canvas/Hero Selection/Right");
  EXPECT_EQ(text("Menu Canvas/Hero Selection/Price/Value"), "50");
  click("Menu Canvas/Hero Selection/Buy");
  EXPECT_EQ(text("Top Bar Canvas/Coins/Count"), "50") << "nothing is spent before the player confirms";
  click("Dialog Canvas/Confirm Purchase/Panel/Yes");
  EXPECT_EQ(text("Top Bar Canvas/Coins/Count"), "0");
  EXPECT_TRUE(active("Menu Canvas/Hero Selection/Next"));
  EXPECT_EQ(text("Menu Canvas/Hero Selection/Price/Value"), "Owned");
  click("Menu Canvas/Hero Selection/Right");
  click("Menu Canvas/Hero Selection/Buy");
  EXPECT_TRUE(active("Dialog Canvas/Insufficient Balance"));
  EXPECT_EQ(text("Top Bar Canvas/Coins/Count"), "0");
  click("Dialog Canvas/Insufficient Balance/Panel/Close");
  // Returns to the hero just bought, so Next carries on with that one; m_CurrentPlayer is checked
  // to be 1 below.
  click("Menu Canvas/Hero Selection/Left");
  click("Menu Canvas/Hero Selection/Next");

  // Bikes, then modes, then the first mission.
  EXPECT_TRUE(active("Menu Canvas/Bike Selection"));
  click("Menu Canvas/Bike Selection/Next");
  EXPECT_TRUE(active("Menu Canvas/Mode Selection"));
  closeOverlayIfOpen();
  click("Menu Canvas/Mode Selection/Mission");
  EXPECT_TRUE(hc::Ui::checkInteractable(level(1)));
  EXPECT_FALSE(hc::Ui::checkInteractable(level(2)));
  click(level(1));
  EXPECT_TRUE(active("Loading Canvas/Loading"));
  // The scene is parsed off the main thread, so its name is polled rather than read straight after
  // the click.
  ASSERT_TRUE(inScene("GamePlay"));
  frames(2);
  EXPECT_EQ(Constants::m_ChapterSelected, 1);
  EXPECT_EQ(Constants::m_CurrentLevel, 0);
  EXPECT_EQ(Constants::m_CurrentPlayer, 1);
  EXPECT_EQ(Constants::m_CurrentBike, 0);
  EXPECT_TRUE(active("Mission Level 1(Clone)"));
  // Either track is accepted, so the test does not depend on which one is chosen.
  EXPECT_TRUE(hc::AudioLog::played("music_gameplay_1") || hc::AudioLog::played("music_gameplay_2"));

  click("Gameplay HUD Canvas/Pause");
  click("Dialog Canvas/Pause/Panel/Home");
  ASSERT_TRUE(inScene("MainMenu"));
  frames(1);
  EXPECT_TRUE(active("Menu Canvas/Main Menu"));
  EXPECT_FALSE(active("Menu Canvas/Mission Selection"));
  // Once for each load of the menu scene: after the splash and after Home.
  EXPECT_EQ(events("HomePage"), 2);
  EXPECT_EQ(events("Level_1_Selected"), 1);
  EXPECT_EQ(Constants::m_CurrentPlayer, 1) << "the choices outlive the scenes";

  // storedEntries reads the file, so pending values have to be written out first.
  hc::Prefs::save();
  const std::map<std::string, int> expected = {
      {"GDRPEnable", 1}, {"Once_1", 1}, {"TotalCoins", 0}, {"LevelOnce", 1}, {"LastLevelUnlocked1", 1},
      {"TotalPlayersUnlocked", 1}, {"TotalBikesUnlocked", 1}, {"IndividualPlayer1", 1}};
  // Comparing whole maps makes an unexpected extra key fail just as a missing key or wrong value
  // does.
  EXPECT_EQ(storedEntries((dir / "prefs.db").string()), expected);
}

TEST_F(FrontEnd, ALaterStartSkipsThePopupAndStillStartsTheServices) {
  // Set before start so that the splash already finds consent given on its first frame.
  hc::Prefs::setInt("GDRPEnable", 1);
  start();
  EXPECT_FALSE(active("Splash Canvas/Consent Popup"));
  EXPECT_TRUE(active("Splash Canvas/Loading"));
  EXPECT_TRUE(hc::AdServiceControl::instance()->initialised() && hc::AdServiceControl::instance()->consent());
  EXPECT_TRUE(RemoteValues::Instance().is_initialized);
  wait(3.9);
  EXPECT_EQ(hc::SceneManager::activeSceneName(), "Splash");
  wait(0.2);
  EXPECT_EQ(hc::SceneManager::activeSceneName(), "MainMenu");
}

TEST_F(FrontEnd, RemoteSwitchesDecideTheLoadingOverlay) {
  // Each value gets a fresh process, so the event counts below begin again from zero.
  for (const char* value : {"1", "0"}) {
    SCOPED_TRACE(value);
    newProcess();
    giveSwitches(value);
    start("MainMenu");
    const bool on = std::string(value) == "1";
    click("Menu Canvas/Main Menu/Play");
    EXPECT_EQ(active("Overlay Canvas/Fake Loading"), on) << "after Play";
    closeOverlayIfOpen();
    click("Menu Canvas/Hero Selection/Next");
    click("Menu Canvas/Bike Selection/Next");
    EXPECT_EQ(active("Overlay Canvas/Fake Loading"), on) << "after the bike";
    closeOverlayIfOpen();
    EXPECT_EQ(events("Mode_Selection"), 1);
    // Going back and forward opens the mode panel a second time within one scene load, which must
    // not log the event again.
    click("Menu Canvas/Mode Selection/Back");
    click("Menu Canvas/Bike Selection/Next");
    closeOverlayIfOpen();
    EXPECT_EQ(events("Mode_Selection"), 1) << "once per load of the menu scene";
  }
}

TEST_F(FrontEnd, MissionLocksComeFromTheStoreAndVideoUnlocksLastForTheRun) {
  hc::Prefs::setInt("LevelOnce", 1);
  // With 3 stored, levels 1 to 3 are open and 4 to 12 locked, as the loop below checks.
  hc::Prefs::setInt("LastLevelUnlocked1", 3);
  giveSwitches("0");
  start("MainMenu");
  toMissionPanel();
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(bool(hc::Ui::checkInteractable(level(i))), i <= 3) << "level " << i;

  click(level(5) + "/Lock");   // no video yet: one is asked for
  EXPECT_TRUE(active(level(5) + "/Lock"));
  EXPECT_EQ(hc::AdServiceControl::instance()->loadCalls(11), 1);
  // From here a video is ready, so the same click that only requested one before now plays it.
  hc::AdServiceControl::instance()->setAvailable(true);
  click(level(5) + "/Lock");
  EXPECT_FALSE(active(level(5) + "/Lock")) << "unlocked at once, while the video plays";
  hc::AdServiceControl::instance()->closeShow();   // the player closes the video over the menu
  frames(2);
  click(level(5));
  ASSERT_TRUE(inScene("GamePlay"));
  EXPECT_EQ(Constants::m_CurrentLevel, 4);
  click("Gameplay HUD Canvas/Pause");
  click("Dialog Canvas/Pause/Panel/Home");
  ASSERT_TRUE(inScene("MainMenu"));
  frames(1);
  toMissionPanel();
  EXPECT_TRUE(hc::Ui::checkInteractable(level(5))) << "still unlocked in this run";
  // The video opened level 5 alone; the locked level before it stays locked.
  EXPECT_FALSE(hc::Ui::checkInteractable(level(4)));

  // Statics are reset but the store's directory stays, which separates what was saved from what
  // lasted only for the run.
  newProcess();
  giveSwitches("0");
  start("MainMenu");
  toMissionPanel();
  EXPECT_FALSE(hc::Ui::checkInteractable(level(5))) << "a new run forgets video unlocks";
  EXPECT_TRUE(hc::Ui::checkInteractable(level(3)));
  EXPECT_EQ(hc::Prefs::getInt("LastLevelUnlocked1"), 3);
}

// The menus at phone and desktop shapes: every control of the main menu and the hero panel is
// on screen, uncovered and usable.
TEST_F(FrontEnd, TheMenusWorkAtPhoneAndDesktopShapes) {
  // With the switches off no overlay covers the hero panel, as this test never closes one.
  giveSwitches("0");
  start("MainMenu");
  const char* mainControls[] = {"Play", "Free Coins", "Exit", "Settings", "More Games", "Rate Us", "Privacy Policy", "Quit"};
  const char* heroControls[] = {"Right", "Next", "Back"};
  // The size changes on the running scene without a reload, and each pass ends with Back so the
  // next shape starts from the main menu.
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{2400, 1080}, std::pair{1024, 768}, std::pair{1920, 1200}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    hc::Screen::setSize(w, h);
    frames(1);
    for (const char* c : mainControls) {
      // Controls are queried rather than clicked, so Exit and Quit can be in the list.
      const hc::Status s = hc::Ui::checkInteractable(std::string("Menu Canvas/Main Menu/") + c);
      EXPECT_TRUE(s) << s.error;
    }
    click("Menu Canvas/Main Menu/Play");
    for (const char* c : heroControls) {
      const hc::Status s = hc::Ui::checkInteractable(std::string("Menu Canvas/Hero Selection/") + c);
      EXPECT_TRUE(s) << s.error;
    }
    click("Menu Canvas/Hero Selection/Back");
  }
}

}  // namespace
