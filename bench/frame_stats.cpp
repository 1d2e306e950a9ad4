// What measuring frames (herocity --stats) adds to an empty frame: the engine's step with the
// statistics off and on, on an engine with every registered system.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include "engine/core/frame_stats.h"
#include "platform/engine.h"

namespace {

void BM_EmptyFrame(benchmark::State& state) {
  hc::Engine engine(hc::EngineSettings{.loadProject = false});
  const bool measure = state.range(0) != 0;
  if (measure) hc::enableFrameStats();
  engine.step(1 / 60.0);
  for (auto _ : state) engine.step(1 / 60.0);   // one physics step most frames
  state.SetLabel(measure ? "stats on" : "stats off");
}

}  // namespace

BENCHMARK(BM_EmptyFrame)->Arg(0)->Arg(1);
HC_BENCHMARK_MAIN();
