/*
 * Checks what the analytics wrapper hands to the service: exact event names, their single
 * parameter, the accompanying log line, the treatment of an empty name and the keeping of the
 * consent value. The event tests call the wrapper, then read back the events the service recorded.
 * The consent test works through stored preferences instead, and its steps depend on their order.
 */
#include "services/CustomAnalytics.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/analytics.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "engine/prefs/prefs_store.h"
#include "packages/analytics/analytics_service.h"

namespace {

class CustomAnalyticsTest : public ::testing::Test {
protected:
  static std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : hc::AnalyticsService::events()) out.push_back(e.name);
    return out;
  }
};

TEST_F(CustomAnalyticsTest, EventNamesHaveTheirFixedShape) {
  struct Case {
    std::function<void()> call;
    const char* sent;
  };
  // Spaces become underscores, except in the last argument of logLevelCompleted, where "1 2" keeps
  // its space. The three-argument forms leave their first argument out of the name.
  const Case cases[] = {
      {[] { CustomAnalytics::logDesignEvent("Level 3 Done"); }, "Level_3_Done"},
      {[] { CustomAnalytics::logDesignEvent("OpenWorld_LvL_4_Won"); }, "OpenWorld_LvL_4_Won"},
      {[] { CustomAnalytics::logLevelStarted("Main City", "4"); }, "level_started_Main_City_4"},
      {[] { CustomAnalytics::logLevelStarted("Any World", "Main City", "4"); }, "level_started_Main_City_4"},
      {[] { CustomAnalytics::logLevelCompleted("A B", "1 2"); }, "level_completed_A_B_1 2"},
      {[] { CustomAnalytics::logLevelCompleted("W", "A B", "1 2"); }, "level_completed_A_B_1 2"},
      {[] { CustomAnalytics::logLevelFailed("Docks", "7"); }, "level_failed_Docks_7"},
      {[] { CustomAnalytics::logLevelFailed("W", "Docks", "7"); }, "level_failed_Docks_7"},
  };
  for (const Case& c : cases) {
    // Recorded events pile up across cases, so without clearing, names() would also return those
    // of earlier cases.
    hc::AnalyticsService::clearEvents();
    hc::LogCapture log;
    c.call();
    EXPECT_EQ(names(), std::vector<std::string>{c.sent});
    EXPECT_TRUE(log.contains(std::string("Analytics: ") + c.sent)) << c.sent;
  }
}

TEST_F(CustomAnalyticsTest, CurrencyAndUpgradeEventsCarryOneParameter) {
  CustomAnalytics::spent_virtual_currency("coins", 200);
  CustomAnalytics::earn_virtual_currency("gems", -5);
  CustomAnalytics::upgrade_item("Bike", "red paint");
  const auto events = hc::AnalyticsService::events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "spend_virtual_currency");
  EXPECT_EQ(events[0].parameter, "coins");
  // The amount travels as a number beside the parameter name; a negative one, as in the next
  // event, keeps its sign.
  EXPECT_EQ(events[0].number, 200);
  EXPECT_EQ(events[1].name, "earn_virtual_currency");
  EXPECT_EQ(events[1].number, -5);
  EXPECT_EQ(events[2].name, "item_updrade");
  EXPECT_EQ(events[2].parameter, "Bike");
  EXPECT_EQ(events[2].text, "red paint");
}

TEST_F(CustomAnalyticsTest, AMissingNameLogsTheErrorAndSendsNothing) {
  hc::LogCapture log;
  CustomAnalytics::logDesignEvent("");
  CustomAnalytics::spent_virtual_currency("", 10);
  EXPECT_TRUE(names().empty());
  // Each empty name gives one error line and no event, and neither call throws to the caller.
  EXPECT_EQ(log.count("Analytics: Error in Analytics: "), 2);
  CustomAnalytics::logDesignEvent("After");   // the caller goes on
  EXPECT_EQ(names(), std::vector<std::string>{"After"});
}

TEST_F(CustomAnalyticsTest, ConsentIsReadAgainWhileAtMostOne) {
  EXPECT_EQ(CustomAnalytics::getConsentValue(), 0);   // nothing stored
  hc::Prefs::setInt("ConsentValue", 1);
  EXPECT_EQ(CustomAnalytics::getConsentValue(), 1);   // read again
  hc::Prefs::setInt("ConsentValue", 2);
  // Reading 2 ends the rereading: from here the kept value is returned, so the stored 0 below goes
  // unnoticed.
  EXPECT_EQ(CustomAnalytics::getConsentValue(), 2);
  hc::Prefs::setInt("ConsentValue", 0);
  EXPECT_EQ(CustomAnalytics::getConsentValue(), 2);   // two or more is kept
}

}  // namespace
