/*
 * Exercises the shared menu handler on a scene whose four selection panels are plain inactive
 * objects: the first start rules, rewarded coins, dialogs, outgoing links and the gameplay load.
 * Tests call the handler's operations and read the results from stored values, scene objects, the
 * ad service's call counts and a recording address opener. Setup and teardown both reset the
 * shared state, because preferences, services and the opener outlive a single test.
 */
#include "frontend/SharedContentHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "frontend/LinkSettings.h"
#include "platform/app.h"
#include "tests/frontend/menu_fixture.h"
#include "packages/ads/ad_service_control.h"

namespace {

// An empty script that only serves as a component for the load sequence to run on.
class LoadHost : public hc::Script {
  HC_COMPONENT(LoadHost, hc::Script)
};

class SharedContentTest : public ::testing::Test {
protected:
  void SetUp() override {
    freshRun();
    hc::App::setAddressOpener([this](const std::string& a) {
      opened.push_back(a);
      return true;
    });
  }
  void TearDown() override {
    hc::App::setAddressOpener(nullptr);
    hc::App::setStoreIdentifier("");
    freshRun();
  }
  void load() {
    const hc::Status loaded = hc::SceneManager::loadSceneFromText("MainMenu", menuScene(""));
    ASSERT_TRUE(loaded) << loaded.error;
    engine.runFrames(2);
  }
  SharedContentHandler& shared() { return *SharedContentHandler::instance; }
  std::string coinText() { return hc::SceneManager::findPath("Coins")->getComponent<hc::Text>()->text; }
  std::vector<std::string> opened;
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
};

TEST_F(SharedContentTest, TheFirstStartOpensTheFirstMissionOnceAndNeverLowersACount) {
  struct Case {
    bool levelOnce;
    int stored;     // -1: absent
    int expected;
  };
  // A first start raises an absent count to 1 but leaves 3 alone. Once LevelOnce is set nothing is
  // granted, so a stored 0 stays 0 and an absent count reads as 0.
  for (Case c : {Case{false, -1, 1}, Case{false, 3, 3}, Case{true, 0, 0}, Case{true, -1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.levelOnce << " " << c.stored);
    freshRun();
    if (c.levelOnce) hc::Prefs::setInt("LevelOnce", 1);
    if (c.stored >= 0) hc::Prefs::setInt("LastLevelUnlocked1", c.stored);
    // Set after freshRun(), which restores 1, so that the normal speed checked below can only come
    // from loading the menu.
    hc::Time::setTimeScale(0);
    load();
    EXPECT_EQ(hc::Prefs::getInt("LastLevelUnlocked1"), c.expected);
    EXPECT_EQ(hc::Prefs::getInt("LevelOnce"), 1);
    EXPECT_EQ(hc::Time::timeScale(), 1) << "the menu always starts at normal speed";
    EXPECT_EQ(coinText(), "50");
    EXPECT_EQ(eventCount("HomePage"), 1);
  }
}

TEST_F(SharedContentTest, RewardedCoinsNeedAReadyVideoAndAddFiveHundredEachTime) {
  load();
  shared().RewardedVideo_Coins();
  EXPECT_EQ(coinText(), "50");
  EXPECT_FALSE(isActive("Reward"));
  // The refused press still asks for one video to be loaded, so that a later press can succeed.
  EXPECT_EQ(hc::AdServiceControl::instance()->loadCalls(11), 1);

  hc::AdServiceControl::instance()->setAvailable(true);
  shared().RewardedVideo_Coins();
  // The first show is closed and a video made available again before the second press. The balance
  // then goes from 50 to 550 to 1050.
  hc::AdServiceControl::instance()->closeShow();
  hc::AdServiceControl::instance()->setAvailable(true);
  shared().RewardedVideo_Coins();
  EXPECT_EQ(coinText(), "1050");
  EXPECT_EQ(Constants::TotalCoins(), 1050);
  EXPECT_TRUE(isActive("Reward"));

  // With the ad service absent the press must change nothing. Presence is set on the class, not on
  // this fixture, so it is restored at once for later tests.
  hc::AdServiceControl::setPresent(false);
  shared().RewardedVideo_Coins();
  hc::AdServiceControl::setPresent(true);
  EXPECT_EQ(coinText(), "1050");
}

TEST_F(SharedContentTest, DialogsOpenAndCloseIndependently) {
  load();
  shared().Open_Setting_Dialogue();
  shared().Open_Exit_Dialogue();
  EXPECT_TRUE(isActive("Settings") && isActive("Exit"));
  shared().Exit_No();
  EXPECT_TRUE(isActive("Settings"));
  EXPECT_FALSE(isActive("Exit"));
  shared().Disbale_Setting_Dialogue();
  EXPECT_FALSE(isActive("Settings"));
  EXPECT_FALSE(hc::App::quitRequested());
  shared().Exit_Yes();
  EXPECT_TRUE(hc::App::quitRequested());
  // The quit request is not tied to the fixture, so it is cleared here or later tests would see
  // it.
  hc::App::clearQuitRequest();
}

TEST_F(SharedContentTest, LinksOpenTheirAddressesAndTheStorePageCarriesTheIdentifier) {
  hc::App::setStoreIdentifier("city.hero.game");
  load();
  shared().Open_More_Games();
  shared().Open_Privacy_Policy();
  shared().Open_Rate_Us();
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0], "https://games.example/more");
  EXPECT_EQ(opened[1], "https://games.example/privacy");
  // The first two addresses come from the scene's own fields, while the store host comes from the
  // link settings and the identifier from the app.
  EXPECT_EQ(opened[2], "https://" + LinkSettings::address("storeHost") + "/store/apps/details?id=city.hero.game");
}

TEST_F(SharedContentTest, TheGameplayLoadRunsOnAnotherComponentUntilTheSceneIsReplaced) {
  load();
  // The sequence runs on another component, as mode and mission selection start it.
  auto* host = hc::SceneManager::findPath("Main")->addComponent<LoadHost>();
  ASSERT_TRUE(host->startSequence(shared().StartGamePlayScene()));
  EXPECT_TRUE(isActive("Loading"));
  float last = 0;
  // The file is parsed on a worker thread: give it real time between frames.
  for (int i = 0; i < 2000 && hc::SceneManager::activeSceneName() == "MainMenu"; ++i) {
    // 2000 rounds of at least 2 ms give the worker four seconds or more before the test gives up.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (hc::GameObject* bar = hc::SceneManager::findPath("Loading/Bar")) {
      const float fill = bar->getComponent<hc::Image>()->fillAmount();
      // Equal values are allowed, since a frame may pass without progress, but the bar must never
      // move back.
      EXPECT_GE(fill, last);
      last = fill;
    }
    engine.step(1.0 / 60);
  }
  EXPECT_EQ(hc::SceneManager::activeSceneName(), "GamePlay");
}

}  // namespace
