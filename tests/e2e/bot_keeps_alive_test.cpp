// The bot keeps the hero alive the way a player does: it takes the health offer on the
// heads-up display, watches the video to its end and closes it.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "engine/bot/player_bot.h"
#include "engine/input/input_system.h"
#include "heroes/CustomPlayerHealth.h"
#include "packages/ads/ad_service_control.h"
#include "platform/engine.h"
#include "platform/ui.h"

using namespace hc;

TEST(BotKeepsAlive, TakesTheHealthOfferWatchesTheVideoAndClosesIt) {
  Screen::setSize(1280, 720);
  auto engine = std::make_unique<Engine>();
  ASSERT_TRUE(SceneManager::loadScene("GamePlay"));
  ScenarioRunner runner(*engine);
  runner.frames(2);
  AdServiceControl& ads = *AdServiceControl::instance();
  ads.setAvailable(true);
  const int showsBefore = ads.showCalls(11);
  // Hurt, with the offer shown, as the health does under three quarters.
  CustomPlayerHealth::currentHealth = 300;
  SceneManager::findPath("Gameplay HUD Canvas/Health Video")->setActive(true);

  std::ostringstream out;
  bot::BotTask task;
  task.mode = bot::BotTask::Mode::OpenWorld;
  bot::PlayerBot player(runner, task, out);
  int frames = 0;
  bool videoSeen = false;
  player.setStopCheck([&] {
    if (SceneManager::findPath("RewardedVideoOverlay") && !videoSeen) {
      videoSeen = true;
      ads.completeShow();   // watched to the end
    }
    return ++frames > 120;
  });
  const bot::BotResult result = player.run();
  EXPECT_EQ(result.problem, "stopped by a signal");
  EXPECT_TRUE(videoSeen);
  EXPECT_EQ(ads.showCalls(11), showsBefore + 1);
  EXPECT_GT(CustomPlayerHealth::currentHealth, 300);
  EXPECT_FALSE(SceneManager::findPath("Gameplay HUD Canvas/Health Video")->activeInHierarchy());
  EXPECT_EQ(SceneManager::findPath("RewardedVideoOverlay"), nullptr) << "the bot closes the video once it may";
  ads.reset();
}
