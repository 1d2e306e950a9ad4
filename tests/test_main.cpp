#include <gtest/gtest.h>

#include "platform/log.h"

int main(int argc, char** argv) {
  // Tests read log lines through LogCapture; keep the terminal and the player's log clean.
  hc::setLogToStderr(false);
  hc::setLogFile("");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
