// Frame statistics: the quantiles of the histogram, the split by stage and both report forms.
#include "engine/core/frame_stats.h"

#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace hc;

TEST(FrameStats, QuantilesCountsAndRenderingFiguresOfKnownFrames) {
  FrameStats stats;
  // Durations go in as nanoseconds. With one frame at each of 1 to 100 ms, a percentile equals its
  // own number of milliseconds, and 50 frames of 10 draw calls plus 50 of 20 average 1500 / 100 =
  // 15.
  for (int ms = 1; ms <= 100; ++ms) stats.recordFrame(uint64_t(ms) * 1'000'000, ms % 2 ? 10 : 20, 1000, true);
  const FrameStatsReport r = stats.report(7);
  EXPECT_EQ(r.frames, 100u);
  EXPECT_NEAR(r.medianMs, 50, 0.2);
  EXPECT_NEAR(r.p90Ms, 90, 0.2);
  EXPECT_NEAR(r.p99Ms, 99, 0.2);
  EXPECT_DOUBLE_EQ(r.maxMs, 100);
  EXPECT_EQ(r.framesOver16_7Ms, 84u);   // 17 ms .. 100 ms
  EXPECT_TRUE(r.drawn);
  EXPECT_DOUBLE_EQ(r.drawCallsPerFrame, 15);
  EXPECT_EQ(r.maxDrawCalls, 20);
  EXPECT_EQ(r.objectsAtEnd, 7u);
  EXPECT_GT(r.peakResidentMb, 1);
  // The match ends at the decimal point, so a median of 49.9 would pass the tolerance above and
  // still fail here.
  EXPECT_NE(r.text().find("median 50."), std::string::npos) << r.text();
  EXPECT_NE(r.json().find("\"p99\": 99."), std::string::npos) << r.json();
  EXPECT_EQ(FrameStats().report(0).medianMs, 0);   // no frames: zeros, not garbage
}

namespace {
// Spins for at least 300 microseconds in its frame step, which gives the Scripts stage a known
// floor of 0.3 ms a frame.
class Busy : public Script {
  HC_COMPONENT(Busy, Script)
public:
  void onFrame() override {
    const auto until = FrameStats::Clock::now() + std::chrono::microseconds(300);
    while (FrameStats::Clock::now() < until) {
    }
  }
};
HC_REGISTER_COMPONENT(Busy);
}  // namespace

TEST(FrameStats, AnEngineCountsItsFramesAndPutsScriptTimeUnderScripts) {
  Engine engine(EngineSettings{.loadProject = false});
  EXPECT_EQ(frameStats(), nullptr);   // off unless asked for
  // Must come before the frames run, or the count of ten below would not hold.
  enableFrameStats();
  GameObject::create("Busy")->addComponent<Busy>();
  engine.runFrames(10);
  const FrameStatsReport r = frameStatsReport();
  EXPECT_EQ(r.frames, 10u);
  EXPECT_EQ(r.objectsAtEnd, 1u);
  EXPECT_FALSE(r.drawn);
  EXPECT_GE(r.stageMsPerFrame[size_t(FrameStage::Scripts)], 0.3);
  // Compared with the script time rather than a fixed limit, so a slow machine does not matter
  // much.
  EXPECT_LT(r.stageMsPerFrame[size_t(FrameStage::Physics)], r.stageMsPerFrame[size_t(FrameStage::Scripts)]);
  EXPECT_GE(r.medianMs, 0.3);
}
