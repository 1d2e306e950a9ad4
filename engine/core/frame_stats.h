// Where the main thread's frames go: the distribution of frame times, their split by stage,
// what rendering drew, the objects in the scene and the peak resident memory (herocity --stats).
//
// Off by default. Once on, each frame costs a few clock reads and no allocation: frame times go
// into a fixed histogram, stage times into fixed sums.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace hc {

enum class FrameStage : uint8_t { Scripts, Physics, Navigation, Animation, Rendering, Interface, Other, Count };
inline constexpr size_t kFrameStageCount = size_t(FrameStage::Count);
const char* frameStageName(FrameStage stage);   // "scripts", "physics", ...
// The stage a registered system's time counts to, by its registered name ("PhysicsSystem").
FrameStage frameStageOfSystem(const char* systemName);

struct FrameStatsReport {
  uint64_t frames = 0;
  double medianMs = 0, p90Ms = 0, p99Ms = 0, maxMs = 0;
  uint64_t framesOver16_7Ms = 0;
  std::array<double, kFrameStageCount> stageMsPerFrame{};   // mean
  bool drawn = false;                                       // false: headless, nothing was drawn
  double drawCallsPerFrame = 0, trianglesPerFrame = 0;      // mean over drawn frames
  int maxDrawCalls = 0, maxTriangles = 0;
  size_t objectsAtEnd = 0, objectsPeak = 0;
  double peakResidentMb = 0;

  std::string text() const;   // a few lines for people
  std::string json() const;   // one object for tools
};

class FrameStats {
public:
  using Clock = std::chrono::steady_clock;

  // One frame: begin, the laps of its stages in order (each counts the time since the previous
  // lap, or the beginning, to its stage), end.
  void beginFrame() { start_ = last_ = Clock::now(); }
  void lap(FrameStage stage) {
    const Clock::time_point now = Clock::now();
    stageNs_[size_t(stage)] += uint64_t((now - last_).count());
    last_ = now;
  }
  void endFrame(int drawCalls, int triangles, bool drawn) {
    recordFrame(uint64_t((Clock::now() - start_).count()), drawCalls, triangles, drawn);
  }
  void recordFrame(uint64_t nanoseconds, int drawCalls, int triangles, bool drawn);
  // Sampled now and then by the engine: counting walks the whole scene.
  void sampleObjects(size_t objects);
  bool wantsObjectSample() const { return frames_ % 60 == 0; }

  FrameStatsReport report(size_t objectsAtEnd) const;

private:
  // Frame times in 1 us bins up to 20 ms, then 0.1 ms bins up to 2 s; longer ones share the last.
  static constexpr size_t kFineBins = 20'000;
  static constexpr size_t kBins = kFineBins + 19'800 + 1;
  static size_t binOf(uint64_t ns);
  static double binTopMs(size_t bin);
  std::array<uint32_t, kBins> histogram_{};
  std::array<uint64_t, kFrameStageCount> stageNs_{};
  Clock::time_point start_, last_;
  uint64_t frames_ = 0, over_ = 0, maxNs_ = 0;
  uint64_t drawnFrames_ = 0, drawCalls_ = 0, triangles_ = 0;
  int maxDrawCalls_ = 0, maxTriangles_ = 0;
  size_t objectsPeak_ = 0;
};

// The engine in use's statistics: started by enableFrameStats, nullptr while off.
FrameStats* frameStats();
FrameStats& enableFrameStats();
// The report of the engine in use (objects counted now), or an empty one while off.
FrameStatsReport frameStatsReport();

}  // namespace hc
