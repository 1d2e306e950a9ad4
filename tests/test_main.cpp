#include <gtest/gtest.h>

#include "platform/analytics.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "packages/analytics/analytics_service.h"

int main(int argc, char** argv) {
  // Tests read log lines through LogCapture; keep the terminal and the player's log clean.
  hc::setLogToStderr(false);
  hc::setLogFile("");
  // Tests check what was logged and played, as scenario runs do; a player's game keeps neither.
  hc::AnalyticsService::keepRecord(true);
  hc::AudioLog::setRecording(true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
