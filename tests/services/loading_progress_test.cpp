/*
 * Checks two pieces of loading feedback frame by frame: a progress bar with its words, and a
 * reward control that shows when its video is being loaded. The first case drives an overlay built
 * by hand through two openings. The second puts the shared ad service into a known state, requests
 * a video and compares the control's label, ring and icon before, during and after the load.
 */
#include "services/LoadingProgress.h"

#include <gtest/gtest.h>

#include "services/RewardedVideoButton.h"
#include "packages/ads/ad_service_control.h"

namespace {

// The bar fills over real time from each opening, also over a paused game, and the words follow.
TEST(LoadingProgressTest, FillsOverRealTimeFromEachOpeningAndThenSaysDone) {
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  hc::GameObject* overlay = hc::GameObject::create("Overlay");
  // Kept inactive until its fields are set, so nothing is shown with a missing bar or label.
  overlay->setActive(false);
  auto* bar = hc::GameObject::create("Bar", &overlay->transform())->addComponent<hc::Image>();
  auto* label = hc::GameObject::create("Label", &overlay->transform())->addComponent<hc::Text>();
  auto* progress = overlay->addComponent<LoadingProgress>();
  progress->seconds = 2;
  progress->bar = bar;
  progress->label = label;
  progress->doneText = "Ready!";

  hc::Time::setTimeScale(0);
  // The second pass finds a full bar and the done text left by the first, so it proves that
  // opening resets both.
  for (int opening = 0; opening < 2; ++opening) {
    overlay->setActive(true);
    EXPECT_EQ(bar->fillAmount(), 0) << "opening " << opening;
    EXPECT_EQ(label->text, "Loading...");
    engine.advance(1.0);
    // 1.0 s of 2 s is half the bar; the tolerance of 0.05 allows for 0.1 s of frame rounding.
    EXPECT_NEAR(bar->fillAmount(), 0.5f, 0.05f);
    engine.advance(1.1);
    EXPECT_EQ(bar->fillAmount(), 1);
    EXPECT_EQ(label->text, "Ready!");
    overlay->setActive(false);
  }
  hc::Time::setTimeScale(1);
}

// A reward control whose video is on its way says so and turns its ring, then looks ready again.
TEST(RewardedVideoButtonTest, ShowsLoadingWhileTheServiceLoadsItsVideo) {
  hc::AdServiceControl& ads = *hc::AdServiceControl::instance();
  ads.reset();
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  ads.init(true);
  ads.setDeterministic(true, 3);
  ads.setAvailable(false);
  hc::GameObject* control = hc::GameObject::create("Free Coins");
  auto* label = hc::GameObject::create("Label", &control->transform())->addComponent<hc::Text>();
  label->text = "+500 coins (video)";
  hc::GameObject* ring = hc::GameObject::create("Ring", &control->transform());
  auto* ringImage = ring->addComponent<hc::Image>();
  hc::GameObject* icon = hc::GameObject::create("Icon", &control->transform());
  auto* look = control->addComponent<RewardedVideoButton>();
  look->label = label;
  look->spinner = ringImage;
  look->readyIcon = icon;
  // Having no video is not the same as loading one: until a load is requested the control keeps
  // its ready look.
  engine.runFrames(1);
  EXPECT_FALSE(ring->activeSelf());
  EXPECT_TRUE(icon->activeSelf());

  ads.loadRewardedVideo(11);   // what a press without a video does
  engine.runFrames(1);
  EXPECT_TRUE(look->loading());
  EXPECT_EQ(label->text, "Loading video...");
  EXPECT_TRUE(ring->activeSelf());
  EXPECT_FALSE(icon->activeSelf());
  engine.runFrames(3);
  EXPECT_TRUE(ads.isRewardedVideoAvailable(11));
  // The label must get back the exact words it had before "Loading video..." replaced them.
  EXPECT_EQ(label->text, "+500 coins (video)");
  EXPECT_FALSE(ring->activeSelf());
  EXPECT_TRUE(icon->activeSelf());
  ads.reset();
}

}  // namespace
