/*
 * Runs RemoteValues against the remote config service, offline and with a local HTTP server, and
 * checks which values are seen before and after a fetch. A case sets the server address first if
 * it needs one, opens a LogCapture, and only then calls iniliaze, so that no log line is missed.
 * The fetch finishes in the background, so the cases step frames until an expected log line
 * appears and then read the values again.
 */
#include "services/RemoteValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/static_state.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "tests/packages/local_server.h"
#include "packages/remote_config/remote_config_service.h"

using namespace std::chrono_literals;

namespace {

const char* const kSwitches[] = {"MainMenu", "Mid1", "Success", "Fail"};

class RemoteValuesTest : public ::testing::Test {
protected:
  void SetUp() override {
    hc::RemoteConfigSettings settings;
    settings.timeout = 300ms;
    // A zero interval keeps throttling out of the way; the case on failed fetches raises it to
    // 3600 s to provoke it.
    settings.minimumFetchInterval = 0s;
    hc::RemoteConfigService::configure(settings);
  }
  void TearDown() override { hc::resetStaticState(); }   // ends a fetch still in flight
  // Frames until the fetch's completion has run on the main thread.
  void untilLogged(const hc::LogCapture& log, const char* fragment) {
    // Stepping runs the completion, while sleeping gives the fetch real time to finish. 300 rounds
    // of 5 ms are at least 1.5 s, well beyond the 300 ms timeout; after that the assertion fails
    // instead of hanging.
    for (int i = 0; i < 300 && !log.contains(fragment); ++i) {
      engine.step(1.0 / 60);
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(log.contains(fragment)) << fragment;
  }
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
};

TEST_F(RemoteValuesTest, DefaultsAreRegisteredInOrderAndEverySwitchIsOnOffline) {
  RemoteValues values;
  hc::LogCapture log;
  values.iniliaze();
  // Indexes 0 to 7 hold the named keys and 8 to 28 hold LvlFlag0 to LvlFlag20: 8 + 21 = 29.
  ASSERT_EQ(values.defaults.size(), 29u);
  EXPECT_EQ(values.defaults.front(), (std::pair<std::string, int>{"AdDelay", 60}));
  EXPECT_EQ(values.defaults[7].first, "Pause");
  EXPECT_EQ(values.defaults[8].first, "LvlFlag0");
  EXPECT_EQ(values.defaults.back().first, "LvlFlag20");
  for (const char* key : kSwitches) EXPECT_EQ(values.getRemoteValue(key).asLong(), 1) << key;   // before the fetch
  EXPECT_TRUE(log.contains("RemoteConfig::Fetching data..."));
  EXPECT_TRUE(log.contains("RemoteConfig::Getting Remote Value for Key: Fail Value:1"));

  untilLogged(log, "RemoteConfig::Remote data loaded and ready (last fetch time ");
  EXPECT_TRUE(log.contains("RemoteConfig::Fetch completed successfully!"));
  for (const char* key : kSwitches) EXPECT_EQ(values.getRemoteValue(key).asLong(), 1) << key;
  EXPECT_EQ(values.getRemoteValue("LvlFlag3").asLong(), 0);
  // An unknown key must not read as 1, the value of a switch that is on.
  EXPECT_NE(values.getRemoteValue("NoSuchKey").asLong(), 1);
}

TEST_F(RemoteValuesTest, AServerZeroTurnsTheSwitchOffOnceActivated) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/config", [](const httplib::Request&, httplib::Response& r) {
      // One value is a number and the other a string, and both must read as numbers. MainMenu is
      // left out on purpose, to check that its default survives.
      r.set_content(R"({"Fail": 0, "Success": "1"})", "application/json");
    });
  });
  ASSERT_TRUE(hc::RemoteConfigService::setAddress(server.address("/config")));
  RemoteValues values;
  hc::LogCapture log;
  values.iniliaze();
  // No frame has run since iniliaze, so the default still answers although the server may already
  // have sent its 0.
  EXPECT_EQ(values.getRemoteValue("Fail").asLong(), 1);
  untilLogged(log, "Remote data loaded and ready");
  EXPECT_EQ(values.getRemoteValue("Fail").asLong(), 0);
  EXPECT_EQ(values.getRemoteValue("Success").asLong(), 1);
  EXPECT_EQ(values.getRemoteValue("MainMenu").asLong(), 1) << "a key the server lacks keeps its default";
}

TEST_F(RemoteValuesTest, InitialisingTwiceFetchesOnce) {
  // Atomic because the server's handler runs on another thread than the test.
  std::atomic<int> hits{0};
  LocalServer server([&](httplib::Server& s) {
    s.Get("/config", [&](const httplib::Request&, httplib::Response& r) {
      ++hits;
      r.set_content("{}", "application/json");
    });
  });
  ASSERT_TRUE(hc::RemoteConfigService::setAddress(server.address("/config")));
  RemoteValues values;
  hc::LogCapture log;
  values.iniliaze();
  values.iniliaze();
  untilLogged(log, "Remote data loaded and ready");
  // A few more frames give a second completion the chance to show up before the counts are
  // checked.
  engine.runFrames(3);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(log.count("Fetching data..."), 1);
  // A repeated registration would have doubled the list to 58.
  EXPECT_EQ(values.defaults.size(), 29u);
}

TEST_F(RemoteValuesTest, FailedFetchesKeepTheDefaults) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/500", [](const httplib::Request&, httplib::Response& r) { r.status = 500; });
  });
  ASSERT_TRUE(hc::RemoteConfigService::setAddress(server.address("/500")));
  RemoteValues values;
  hc::LogCapture log;
  values.iniliaze();
  untilLogged(log, "RemoteConfig::Fetch failed for unknown reason");
  EXPECT_TRUE(log.contains("RemoteConfig::Fetch encountered an error."));
  EXPECT_EQ(values.getRemoteValue("Fail").asLong(), 1);

  // A second fetch inside the throttling period is refused with its end time.
  hc::RemoteConfigSettings settings;
  settings.minimumFetchInterval = 3600s;
  hc::RemoteConfigService::configure(settings);
  ASSERT_TRUE(hc::RemoteConfigService::setAddress(server.address("/500")));
  // Called directly, because a second iniliaze would not start another fetch.
  values.FetchDataAsync();
  untilLogged(log, "RemoteConfig::Fetch throttled until ");
}

// The default of 1 exists only once iniliaze has registered it, so an earlier question is answered
// with off.
TEST_F(RemoteValuesTest, BeforeInitialisingNoSwitchIsOn) {
  for (const char* key : kSwitches) EXPECT_FALSE(RemoteValues::IsSwitchOn(key)) << key;
}

}  // namespace
