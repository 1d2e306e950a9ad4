/*
 * Runs ad and analytics commands as scenario text against a live engine, checking that met
 * expectations pass and that failed ones report what was found and on which line.
 */
#include <gtest/gtest.h>

#include "engine/scenario/scenario_runner.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "services/AdsManager.h"
#include "packages/analytics/analytics_service.h"
#include "packages/ads/ad_service_control.h"

namespace {

TEST(ServicesScenario, AdsAndAnalyticsCommands) {
  hc::Engine engine(hc::EngineSettings{.loadProject = false});
  hc::ScenarioRunner runner(engine);
  hc::AnalyticsLog::logEvent("HomePage");

  int grants = 0;
  hc::ScenarioResult r = runner.runText("ads available\nexpect event HomePage\n");
  ASSERT_TRUE(r.ok) << r.message();
  RequestRewardedVideo([&] { ++grants; });
  // The video was already ready when requested, so placement 11 counts one show and no load.
  r = runner.runText("expect ad-calls show 11 1\nexpect ad-calls load 11 0\nads complete\nads close\nframes 1\n");
  ASSERT_TRUE(r.ok) << r.message();
  EXPECT_EQ(grants, 1);
  EXPECT_FALSE(hc::AdServiceControl::instance()->overlay().showing);

  r = runner.runText("expect event Level_Selection\n");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.found.find("the last event was HomePage"), std::string::npos) << r.found;
  r = runner.runText("ads unavailable\nads available maybe\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.line, 2);
  EXPECT_FALSE(hc::AdServiceControl::instance()->isRewardedVideoAvailable(11));
}

}  // namespace
