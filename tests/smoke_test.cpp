/*
 * Checks that LogCapture records a line joined from several arguments.
 */
#include <gtest/gtest.h>
#include "platform/log.h"

TEST(Log, CaptureRecordsLines) {
  hc::LogCapture capture;
  hc::logInfo("hello ", 42);
  EXPECT_TRUE(capture.contains("hello 42"));
}
