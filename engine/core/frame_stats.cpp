// Frame statistics: the histogram, the report and its two forms.
#include "engine/core/frame_stats.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "engine/core/internals.h"

namespace hc {

// These names are both the labels in text() and the keys in json(), so renaming one changes the
// output for whoever parses it. Leaving out a default case lets the compiler warn when a new stage
// has no name.
const char* frameStageName(FrameStage stage) {
  switch (stage) {
    case FrameStage::Scripts: return "scripts";
    case FrameStage::Physics: return "physics";
    case FrameStage::Navigation: return "navigation";
    case FrameStage::Animation: return "animation";
    case FrameStage::Rendering: return "rendering";
    case FrameStage::Interface: return "interface";
    case FrameStage::Other: return "other";
    case FrameStage::Count: break;
  }
  return "?";
}

// The match is exact and case-sensitive, and `systemName` must not be null because strcmp reads
// it. A system missing from the table is counted under Other.
FrameStage frameStageOfSystem(const char* systemName) {
  static const struct {
    const char* name;
    FrameStage stage;
  } known[] = {{"PhysicsSystem", FrameStage::Physics},     {"NavigationSystem", FrameStage::Navigation},
               {"AnimationSystem", FrameStage::Animation}, {"RenderSystem", FrameStage::Rendering},
               {"UiSystem", FrameStage::Interface}};
  for (const auto& k : known)
    if (std::strcmp(k.name, systemName) == 0) return k.stage;
  return FrameStage::Other;
}

// Bins are 1 us wide up to kFineBins and 100 us wide after that, and the last one collects
// everything longer. With 20000 fine bins, 16,700,500 ns lands in bin 16700 and 20,250,000 ns in
// bin 20002. The early return also keeps the unsigned subtraction from wrapping.
size_t FrameStats::binOf(uint64_t ns) {
  const uint64_t us = ns / 1000;
  if (us < kFineBins) return size_t(us);
  return std::min(kFineBins + size_t((us - kFineBins) / 100), kBins - 1);
}

// The inverse of binOf, giving a bin's upper edge: bin 16700 ends at 16.701 ms and bin 20002 at
// 20.3 ms. Bin widths must change in both functions together.
double FrameStats::binTopMs(size_t bin) {
  if (bin < kFineBins) return double(bin + 1) / 1000.0;
  return (double(kFineBins) + double(bin - kFineBins + 1) * 100.0) / 1000.0;
}

void FrameStats::recordFrame(uint64_t ns, int drawCalls, int triangles, bool drawn) {
  ++frames_;
  // Each frame adds one to a single bin, so the bins sum to `frames_`; the quantiles in report()
  // depend on that.
  ++histogram_[binOf(ns)];
  if (ns > 16'700'000) ++over_;
  if (ns > maxNs_) maxNs_ = ns;
  // Frames that drew nothing stay out of the totals and the divisor, so they do not pull the
  // per-frame averages down.
  if (drawn) {
    ++drawnFrames_;
    drawCalls_ += uint64_t(drawCalls);
    triangles_ += uint64_t(triangles);
    maxDrawCalls_ = std::max(maxDrawCalls_, drawCalls);
    maxTriangles_ = std::max(maxTriangles_, triangles);
  }
}

void FrameStats::sampleObjects(size_t objects) { objectsPeak_ = std::max(objectsPeak_, objects); }

FrameStatsReport FrameStats::report(size_t objectsAtEnd) const {
  FrameStatsReport r;
  r.frames = frames_;
  r.framesOver16_7Ms = over_;
  r.maxMs = double(maxNs_) / 1e6;
  // A quantile is the upper edge of the bin it falls in (1 us steps below 20 ms), never above
  // the maximum.
  auto quantile = [&](double q) {
    if (frames_ == 0) return 0.0;
    // A 1-based rank among the sorted frames. For 100 frames the median is rank 50 (49.5 cut to
    // 49, plus 1) and p99 is rank 99; a single frame gives rank 1 for every quantile.
    const uint64_t rank = uint64_t(q * double(frames_ - 1)) + 1;
    uint64_t seen = 0;
    for (size_t i = 0; i < kBins; ++i) {
      seen += histogram_[i];
      // The cap matters with few frames: one frame of 5.0002 ms falls in the bin ending at 5.001,
      // and the result is 5.0002. `r.maxMs` must therefore be set before the first quantile is
      // taken.
      if (seen >= rank) return std::min(binTopMs(i), r.maxMs);
    }
    return r.maxMs;
  };
  r.medianMs = quantile(0.5);
  r.p90Ms = quantile(0.9);
  r.p99Ms = quantile(0.99);
  // Stage times are spread over all frames, drawn or not, unlike the draw counts below.
  for (size_t i = 0; i < kFrameStageCount; ++i)
    r.stageMsPerFrame[i] = frames_ ? double(stageNs_[i]) / 1e6 / double(frames_) : 0;
  r.drawn = drawnFrames_ > 0;
  if (drawnFrames_) {
    r.drawCallsPerFrame = double(drawCalls_) / double(drawnFrames_);
    r.trianglesPerFrame = double(triangles_) / double(drawnFrames_);
  }
  r.maxDrawCalls = maxDrawCalls_;
  r.maxTriangles = maxTriangles_;
  r.objectsAtEnd = objectsAtEnd;
  // The end count takes part in the peak, so the peak is never below it even if no sample was
  // taken.
  r.objectsPeak = std::max(objectsPeak_, objectsAtEnd);
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) r.peakResidentMb = double(usage.ru_maxrss) / 1024.0;   // KiB on Linux
  return r;
}

namespace {
// snprintf cuts a piece at 255 characters, so long output is built from several calls. Arguments
// pass through C varargs, which is why 64-bit counters are cast to match %llu.
template <class... A> void append(std::string& out, const char* format, A... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, args...);
  out += buffer;
}
}  // namespace

std::string FrameStatsReport::text() const {
  std::string out;
  append(out, "frames: %llu\n", (unsigned long long)frames);
  append(out, "frame time (ms): median %.3f, p90 %.3f, p99 %.3f, max %.3f; over 16.7 ms: %llu\n", medianMs, p90Ms,
         p99Ms, maxMs, (unsigned long long)framesOver16_7Ms);
  out += "by stage (ms per frame):";
  for (size_t i = 0; i < kFrameStageCount; ++i)
    append(out, "%s %s %.3f", i ? "," : "", frameStageName(FrameStage(i)), stageMsPerFrame[i]);
  out += "\n";
  if (drawn)
    append(out, "rendering per frame: %.1f draw calls (max %d), %.0f triangles (max %d)\n", drawCallsPerFrame,
           maxDrawCalls, trianglesPerFrame, maxTriangles);
  else
    out += "rendering per frame: nothing drawn (headless)\n";
  append(out, "objects in the scene: %zu at the end (peak %zu)\n", objectsAtEnd, objectsPeak);
  append(out, "peak resident memory: %.1f MB\n", peakResidentMb);
  return out;
}

// Assembled by hand, so each piece carries its own separator, and names go in unescaped: a stage
// name must not contain quotes or backslashes.
std::string FrameStatsReport::json() const {
  std::string out = "{";
  append(out, "\"frames\": %llu, ", (unsigned long long)frames);
  append(out, "\"frameMs\": {\"median\": %.3f, \"p90\": %.3f, \"p99\": %.3f, \"max\": %.3f}, ", medianMs, p90Ms,
         p99Ms, maxMs);
  append(out, "\"framesOver16_7Ms\": %llu, ", (unsigned long long)framesOver16_7Ms);
  out += "\"stageMsPerFrame\": {";
  for (size_t i = 0; i < kFrameStageCount; ++i)
    append(out, "%s\"%s\": %.4f", i ? ", " : "", frameStageName(FrameStage(i)), stageMsPerFrame[i]);
  out += "}, ";
  append(out, "\"drawn\": %s, ", drawn ? "true" : "false");
  append(out, "\"drawCallsPerFrame\": %.2f, \"maxDrawCalls\": %d, ", drawCallsPerFrame, maxDrawCalls);
  append(out, "\"trianglesPerFrame\": %.1f, \"maxTriangles\": %d, ", trianglesPerFrame, maxTriangles);
  append(out, "\"objectsAtEnd\": %zu, \"objectsPeak\": %zu, ", objectsAtEnd, objectsPeak);
  append(out, "\"peakResidentMb\": %.1f}\n", peakResidentMb);
  return out;
}

// Null both when no engine is alive and when statistics were never enabled; engineAlive is asked
// before the state is touched.
FrameStats* frameStats() { return engineAlive() ? engineState().stats.get() : nullptr; }

// Calling it again keeps the numbers gathered so far. The engine state owns the object, so the
// reference must not outlive it.
FrameStats& enableFrameStats() {
  EngineInternals& e = engineState();
  if (!e.stats) e.stats = std::make_unique<FrameStats>();
  return *e.stats;
}

FrameStatsReport frameStatsReport() {
  FrameStats* s = frameStats();
  // A non-null `s` also proves that the engine is alive, so reading the object count comes after
  // that test. Otherwise the caller gets a default report.
  return s ? s->report(engineState().object->objectCount()) : FrameStatsReport{};
}

}  // namespace hc
