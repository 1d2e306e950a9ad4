// Every-frame dispatch: what one Engine::step costs per script component, against the same
// number of virtual calls through a plain vector of pointers.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <chrono>
#include <map>
#include <vector>

#include "platform/engine.h"

namespace {

constexpr int kPerObject = 10;

class Ticker : public hc::Script {
  HC_COMPONENT(Ticker, hc::Script)
public:
  void onFrame() override { ++ticks; }
  int ticks = 0;
};

struct Fixture {
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  std::vector<Ticker*> tickers;

  explicit Fixture(int objects) {
    tickers.reserve(size_t(objects) * kPerObject);
    for (int i = 0; i < objects; ++i) {
      hc::GameObject* o = hc::GameObject::create("Object");
      for (int k = 0; k < kPerObject; ++k) tickers.push_back(o->addComponent<Ticker>());
    }
    engine.step(1 / 60.0);   // before-first-frame steps are not what we measure
  }
  long totalTicks() const {
    long n = 0;
    for (const Ticker* t : tickers) n += t->ticks;
    return n;
  }
};

using Clock = std::chrono::steady_clock;

// Set by the baseline (registered first) so the engine figure is a ratio within one run;
// keyed by the object count.
std::map<int64_t, double> g_rawNsPerCall;

double nsPerComponent(const benchmark::State& state, Clock::duration elapsed, size_t components) {
  return std::chrono::duration<double, std::nano>(elapsed).count() / (double(state.iterations()) * double(components));
}

void BM_RawVirtualLoop(benchmark::State& state) {
  // The engine's own components, so both loops walk the same memory.
  Fixture f(int(state.range(0)));
  std::vector<hc::Script*> scripts(f.tickers.begin(), f.tickers.end());
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    for (hc::Script* s : scripts) s->onFrame();
    benchmark::ClobberMemory();
  }
  double ns = nsPerComponent(state, Clock::now() - start, scripts.size());
  g_rawNsPerCall[state.range(0)] = ns;
  state.counters["ns_per_component"] = ns;
}

void BM_EngineStep(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  long before = f.totalTicks();
  Clock::time_point start = Clock::now();
  for (auto _ : state) f.engine.step(1 / 60.0);
  double ns = nsPerComponent(state, Clock::now() - start, f.tickers.size());
  if (f.totalTicks() - before != long(state.iterations()) * long(f.tickers.size())) {
    state.SkipWithError("not every component got its every-frame step");
    return;
  }
  state.counters["ns_per_component"] = ns;
  if (auto raw = g_rawNsPerCall.find(state.range(0)); raw != g_rawNsPerCall.end())
    state.counters["vs_raw_loop"] = ns / raw->second;
}

}  // namespace

// 10,000 objects (100,000 components) is the target case; 1,000 objects fit in the caches
// and show the loop's own overhead.
BENCHMARK(BM_RawVirtualLoop)->ArgName("objects")->Arg(10'000)->Arg(1'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineStep)->ArgName("objects")->Arg(10'000)->Arg(1'000)->Unit(benchmark::kMicrosecond);

HC_BENCHMARK_MAIN()
