/*
 * Tests how a rewarded video request meets the ad service. With no video ready the request asks
 * for a load and grants nothing; with one ready it shows the video and runs the grant callback
 * before returning. The fixture starts each test from an initialised service with nothing
 * available, and the tests then change availability and end shows by hand. The scene test counts
 * log lines instead, to follow which managers hear the service's events.
 */
#include "services/AdsManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ads.h"
#include "platform/log.h"
#include "packages/ads/ad_service_control.h"

namespace {

class AdsManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The engine member is built before SetUp runs, so this setup comes after engine start.
    ads().init(true);
    ads().setDeterministic(true, 1);
    ads().setAvailable(false);   // the video initialise starts loading has not arrived
  }
  hc::AdServiceControl& ads() { return *hc::AdServiceControl::instance(); }

  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
};

TEST_F(AdsManagerTest, NoVideoGrantsNothingAndAsksForOneLoad) {
  int grants = 0;
  EXPECT_FALSE(RequestRewardedVideo([&] { ++grants; }));
  EXPECT_EQ(grants, 0);
  EXPECT_EQ(ads().loadCalls(kRewardedVideoPlacement), 1);
  EXPECT_EQ(ads().showCalls(kRewardedVideoPlacement), 0);
}

TEST_F(AdsManagerTest, AReadyVideoIsShownAndGrantedInTheSameCall) {
  ads().setAvailable(true);
  std::vector<std::string> order;
  const bool granted = RequestRewardedVideo([&] {
    // The callback runs inside the request, so the show count it reads tells which of the two came
    // first.
    order.push_back(ads().showCalls(kRewardedVideoPlacement) == 1 ? "grant after show" : "grant before show");
  });
  EXPECT_TRUE(granted);
  EXPECT_EQ(order, std::vector<std::string>{"grant after show"});
  EXPECT_EQ(ads().loadCalls(kRewardedVideoPlacement), 0);

  // The completed event later changes nothing.
  ads().completeShow();
  ads().closeShow();
  engine.runFrames(2);
  EXPECT_EQ(order.size(), 1u);
}

TEST_F(AdsManagerTest, TwoQuickPressesGrantTwiceWhenTheServiceSaysReadyBothTimes) {
  int grants = 0;
  ads().setAvailable(true);
  RequestRewardedVideo([&] { ++grants; });
  ads().closeShow();
  // Another video is made ready after the first closes; each request is then granted on its own.
  ads().setAvailable(true);
  RequestRewardedVideo([&] { ++grants; });
  EXPECT_EQ(grants, 2);
  EXPECT_EQ(ads().showCalls(kRewardedVideoPlacement), 2);
}

TEST_F(AdsManagerTest, WithoutTheServiceNothingHappens) {
  hc::AdServiceControl::setPresent(false);
  int grants = 0;
  EXPECT_FALSE(RequestRewardedVideo([&] { ++grants; }));
  auto* o = hc::GameObject::create("Ads");
  auto* manager = o->addComponent<AdsManager>();
  EXPECT_TRUE(AdsManager::Instance == manager);
  ASSERT_TRUE(hc::callOperation(*manager, "ShowRewarded"));
  EXPECT_EQ(grants, 0);
  // Presence is static state, so it is restored before the load count is read and before later
  // tests run.
  hc::AdServiceControl::setPresent(true);
  EXPECT_EQ(ads().loadCalls(kRewardedVideoPlacement), 0);
}

// Created from a scene by name; ShowRewarded is bound by name; each manager logs every event
// for as long as it lives, and no longer.
TEST_F(AdsManagerTest, PlacedInASceneItLogsTheServiceEvents) {
  ASSERT_TRUE(hc::SceneManager::loadSceneFromText("Ads", R"({"objects": [
    {"name": "First", "components": [{"type": "AdsManager"}]},
    {"name": "Second", "components": [{"type": "AdsManager"}]}]})"));
  engine.runFrames(1);
  auto* second = hc::GameObject::find("Second")->getComponent<AdsManager>();
  // Both managers set Instance, and the one created last holds it.
  EXPECT_TRUE(AdsManager::Instance == second);

  hc::LogCapture log;
  ASSERT_TRUE(hc::callOperation(*second, "ShowRewarded"));   // nothing ready: a load
  engine.runFrames(1);
  // One load was asked for, but both managers log its event, hence 2.
  EXPECT_EQ(log.count("rewarded video loaded"), 2);
  ASSERT_TRUE(hc::callOperation(*second, "ShowRewarded"));   // ready now: shown
  ads().clickOverlay();
  ads().completeShow();
  ads().closeShow();
  engine.runFrames(1);
  EXPECT_EQ(log.count("rewarded video shown"), 2);
  EXPECT_EQ(log.count("rewarded video completed"), 2);
  // Two managers each log the clicked and the closed event: 2 * 2 = 4.
  EXPECT_EQ(log.count("rewarded video closed"), 4) << "clicked goes to the closed handler too";
  EXPECT_EQ(ads().showCalls(kRewardedVideoPlacement), 1);
  EXPECT_EQ(ads().loadCalls(kRewardedVideoPlacement), 1);

  ASSERT_TRUE(hc::SceneManager::loadSceneFromText("Next", R"({"objects": []})"));
  engine.runFrames(1);   // the managers went with their scene, and their subscriptions with them
  hc::LogCapture after;
  ads().showRewardedVideo(kRewardedVideoPlacement);   // nothing loaded: fails to show
  engine.runFrames(1);
  // A surviving subscription would log this failure, so 0 shows that both are gone.
  EXPECT_EQ(after.count("rewarded video failed to show"), 0);
}

}  // namespace
