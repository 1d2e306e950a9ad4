/*
 * Switches an ad loading overlay on and off, steps the engine clock, and checks when its button
 * appears, what becomes of the time scale and which events are raised. The fixture builds the
 * overlay inactive, wires a 2 s wait and counts both events, so the first setActive(true) in a
 * case is its first opening.
 */
#include "services/FakeLoadingAdHandler.h"

#include <gtest/gtest.h>

namespace {

class LoadingOverlayTest : public ::testing::Test {
protected:
  LoadingOverlayTest() {
    overlay = hc::GameObject::create("LoadingOverlay");
    // Inactive while it is wired, so the first activation already finds the wait, the button and
    // both listeners in place.
    overlay->setActive(false);
    button = hc::GameObject::create("TapToContinue", &overlay->transform());
    handler = overlay->addComponent<FakeLoadingAdHandler>();
    handler->timeToEnable_Cross_BTN = 2;
    handler->tapToContinue_BTN = button;
    handler->onEnable.addListener([this] { ++opened; });
    handler->onDisable.addListener([this] { ++closed; });
  }
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  hc::GameObject* overlay;
  hc::GameObject* button;
  FakeLoadingAdHandler* handler;
  int opened = 0, closed = 0;
};

TEST_F(LoadingOverlayTest, OverAPausedGameTheButtonStillShowsAndClosingRestoresTheSpeed) {
  hc::Time::setTimeScale(0);   // the level-fail dialog paused the game
  overlay->setActive(true);
  EXPECT_FALSE(button->activeSelf());
  EXPECT_EQ(opened, 1);
  // With the scale at 0 the wait must count real time: 1.9 s is just short of the 2 s, and 0.2 s
  // more passes it.
  engine.advance(1.9);
  EXPECT_FALSE(button->activeSelf());
  engine.advance(0.2);
  EXPECT_TRUE(button->activeSelf());
  overlay->setActive(false);
  EXPECT_EQ(hc::Time::timeScale(), 1.0f);
  EXPECT_EQ(closed, 1);
}

TEST_F(LoadingOverlayTest, EachOpeningHidesTheButtonAndRestartsTheFullWait) {
  overlay->setActive(true);
  engine.advance(1.5);
  overlay->setActive(false);   // closed before the button showed: the wait is gone
  overlay->setActive(true);
  EXPECT_FALSE(button->activeSelf());
  engine.advance(1.5);
  EXPECT_FALSE(button->activeSelf());   // not 0.5 s after the second opening
  // 1.5 + 0.6 = 2.1 s since the second opening.
  engine.advance(0.6);
  EXPECT_TRUE(button->activeSelf());
  overlay->setActive(false);
  overlay->setActive(true);
  EXPECT_FALSE(button->activeSelf());
  EXPECT_EQ(opened, 3);
  EXPECT_EQ(closed, 2);
}

TEST_F(LoadingOverlayTest, AFollowUpRunsAtEveryLaterClosing) {
  int followUps = 0;
  overlay->setActive(true);
  overlay->setActive(false);
  EXPECT_EQ(followUps, 0);   // none set: closing only restores the speed and raises onDisable
  // Set once and run at both closings: a follow-up dropped after its first run would give 1.
  handler->previousAds_Function = [&] { ++followUps; };
  for (int i = 0; i < 2; ++i) {
    overlay->setActive(true);
    overlay->setActive(false);
  }
  EXPECT_EQ(followUps, 2);
}

}  // namespace
