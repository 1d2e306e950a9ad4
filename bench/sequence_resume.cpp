// Resuming waiting sequences: the step cost per `co_await NextFrame()` loop, less the cost of
// the same step with the sequences stopped (same engine, same scripts, same memory).
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/engine.h"

namespace {

class Looper : public hc::Script {
  HC_COMPONENT(Looper, hc::Script)
public:
  hc::Sequence loop() {
    for (;;) {
      co_await hc::NextFrame();
      ++resumes;
    }
  }
  void onFrame() override { ++frames; }
  long resumes = 0;
  long frames = 0;
};

using Clock = std::chrono::steady_clock;

double nsPerStep(Clock::duration elapsed, long steps) {
  return std::chrono::duration<double, std::nano>(elapsed).count() / double(steps);
}

void BM_ResumeNextFrame(benchmark::State& state) {
  const int count = int(state.range(0));
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  std::vector<hc::GameObject*> objects;
  std::vector<Looper*> loopers;
  for (int i = 0; i < count; ++i) {
    objects.push_back(hc::GameObject::create("Looper"));
    loopers.push_back(objects.back()->addComponent<Looper>());
    loopers.back()->startSequence(loopers.back()->loop());
  }
  engine.step(1 / 60.0);   // before-first-frame steps and the first resume are not measured

  auto totalResumes = [&] {
    long n = 0;
    for (const Looper* l : loopers) n += l->resumes;
    return n;
  };
  long before = totalResumes();
  Clock::time_point start = Clock::now();
  for (auto _ : state) engine.step(1 / 60.0);
  double withSequences = nsPerStep(Clock::now() - start, long(state.iterations()));
  if (totalResumes() - before != long(state.iterations()) * count) {
    state.SkipWithError("not every sequence resumed once per frame");
    return;
  }

  // Deactivating stops the sequences for good; the scripts stay and keep their frame steps.
  for (hc::GameObject* o : objects) o->setActive(false);
  for (hc::GameObject* o : objects) o->setActive(true);
  engine.step(1 / 60.0);   // the stopped sequences' frames are freed here
  long idleSteps = std::max<long>(long(state.iterations()), 50);
  start = Clock::now();
  for (long i = 0; i < idleSteps; ++i) engine.step(1 / 60.0);
  double idle = nsPerStep(Clock::now() - start, idleSteps);
  if (totalResumes() != before + long(state.iterations()) * count) {
    state.SkipWithError("a sequence went on after its object was deactivated");
    return;
  }

  state.counters["idle_step_us"] = idle / 1e3;
  state.counters["ns_per_resume"] = (withSequences - idle) / count;
}

}  // namespace

BENCHMARK(BM_ResumeNextFrame)->ArgName("sequences")->Arg(10'000)->Arg(1'000)->Unit(benchmark::kMicrosecond);

HC_BENCHMARK_MAIN()
