#include <gtest/gtest.h>

#include "engine/core/static_state.h"
#include "platform/analytics.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "engine/prefs/prefs_store.h"
#include "packages/analytics/analytics_service.h"

namespace {
// Every case starts as a fresh process would: no case depends on the ones run before it.
class FreshProcess : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    hc::PrefsStore::useMemory();
    hc::resetStaticState();
  }
};
}  // namespace

int main(int argc, char** argv) {
  // Tests read log lines through LogCapture; keep the terminal and the player's log clean.
  hc::setLogToStderr(false);
  hc::setLogFile("");
  // Tests check what was logged and played, as scenario runs do; a player's game keeps neither.
  hc::AnalyticsService::keepRecord(true);
  hc::AudioLog::setRecording(true);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcess);
  return RUN_ALL_TESTS();
}
