// The rewarded video's overlay: over the game while it plays, closable once allowed, gone after.
#include <gtest/gtest.h>

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "packages/ads/ad_service_control.h"

namespace {

TEST(AdOverlay, CoversTheGameWhilePlayingAndClosesThroughItsButton) {
  hc::AdServiceControl& ads = *hc::AdServiceControl::instance();
  ads.reset();
  hc::Engine engine(hc::EngineSettings{.loadProject = false});
  ads.init(true);
  ads.setDeterministic(true);
  ads.setAvailable(true);
  int closed = 0;
  ads.subscribe(hc::AdEvent::RewardedClosed, [&] { ++closed; });

  ads.showRewardedVideo(11);
  engine.step(1.0 / 60);
  hc::GameObject* overlay = hc::SceneManager::findPath("RewardedVideoOverlay");
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(hc::Ui::hitTest({640, 360}), hc::SceneManager::findPath("RewardedVideoOverlay/Backdrop"));
  // Opaque: nothing of the popup under the video shows through.
  EXPECT_EQ(hc::SceneManager::findPath("RewardedVideoOverlay/Backdrop")->getComponent<hc::Image>()->color.a, 1.0f);
  if (!ads.overlay().closable) {
    EXPECT_FALSE(hc::Ui::click("RewardedVideoOverlay/Close"));   // not yet
    ads.completeShow();
    engine.step(1.0 / 60);
  }
  ASSERT_TRUE(hc::Ui::click("RewardedVideoOverlay/Close")) << hc::Ui::click("RewardedVideoOverlay/Close").error;
  engine.runFrames(2);
  EXPECT_EQ(hc::SceneManager::findPath("RewardedVideoOverlay"), nullptr);
  EXPECT_EQ(closed, 1);
  ads.reset();
}

}  // namespace
