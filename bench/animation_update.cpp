// The animation step: what one controller costs per frame (parameters set by identifier, three
// layers, any-state transitions, a looping state with an event, an IK layer), against the same
// engine step without controllers, and how many allocations a frame makes.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/animation.h"

namespace {
// Covers the whole process, so allocations made on other threads during a frame count too; readers
// take the difference of two loads rather than reset it.
std::atomic<long> g_allocations{0};
}  // namespace

// Counting every allocation of the process; gcc cannot see that new and delete here pair up.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// The standard new[] and nothrow forms forward here by default, so they are counted as well;
// over-aligned new is not. A zero size asks malloc for one byte, because malloc(0) may return null
// and null must only mean failure here.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// Memory from the replaced new comes from malloc, so the sized form must also end in free.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

class Shooter : public hc::Script {
  HC_COMPONENT(Shooter, hc::Script)
public:
  long shots = 0;
  long ikPasses = 0;
  void Bang() { ++shots; }
  // Relies on the AnimationController that Fixture puts on the same object.
  void onIkPass(int) override {
    ++ikPasses;
    auto* a = getComponent<hc::AnimationController>();
    a->setIkPosition(hc::IkGoal::RightHand, hc::Vector3{0, 1, 0});
    a->setIkPositionWeight(hc::IkGoal::RightHand, 1);
  }
  // The controller's event names its operation as text, so this name and the "Bang" in kController
  // must stay the same.
  static void reflect(hc::Reflector<Shooter>& r) { r.HC_OP(Bang); }
};
HC_REGISTER_COMPONENT(Shooter);

// The frames loop sets Run and Shoot to opposite values, so the Idle transition, which needs both
// false, cannot fire while it drives; the controllers alternate between Run and Shoot.
const char* kController = R"({
  "parameters": [{"name": "Run", "type": "bool"}, {"name": "Shoot", "type": "bool"}, {"name": "Speed", "type": "float"}],
  "layers": [
    {"name": "Base", "states": [
       {"name": "Idle", "length": 2, "loop": true}, {"name": "Run", "length": 0.8, "loop": true},
       {"name": "Shoot", "length": 0.5, "loop": true, "events": [{"time": 0.2, "operation": "Bang"}]}],
     "transitions": [
       {"from": "*", "to": "Shoot", "conditions": [{"parameter": "Shoot", "is": "true"}], "duration": 0.1},
       {"from": "*", "to": "Run", "conditions": [{"parameter": "Run", "is": "true"}, {"parameter": "Speed", "is": "greater", "value": 0.1}], "duration": 0.2},
       {"from": "*", "to": "Idle", "conditions": [{"parameter": "Run", "is": "false"}, {"parameter": "Shoot", "is": "false"}], "duration": 0.2}]},
    {"name": "Upper", "weight": 0.5, "states": [{"name": "Aim", "length": 1, "loop": true}]},
    {"name": "Hands", "weight": 1, "ikPass": true, "states": [{"name": "Hold", "length": 1, "loop": true}]}
  ]
})";

struct Fixture {
  // Declared first, so the engine exists before the constructor creates objects and outlives the
  // vector of plain pointers, which owns nothing.
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  std::vector<hc::AnimationController*> controllers;

  explicit Fixture(int count) {
    hc::Status s;
    // Parsed once and shared by all controllers, so parsing stays out of the frame figures.
    std::shared_ptr<const hc::AnimationControllerAsset> asset = hc::AnimationControllerAsset::parse(kController, "bench", s);
    for (int i = 0; i < count; ++i) {
      hc::GameObject* o = hc::GameObject::create("Gangster");
      o->addComponent<Shooter>();
      auto* a = o->addComponent<hc::AnimationController>();
      a->setControllerAsset(asset);
      controllers.push_back(a);
    }
    engine.runFrames(2);   // first-frame steps are not what we measure
  }
};

using Clock = std::chrono::steady_clock;
// Baseline left by the run without controllers; 0 means none has run, and then ns_per_controller
// is not reported.
double g_emptyStepNs = 0;

const int kRunId = hc::AnimationController::parameterId("Run");
const int kShootId = hc::AnimationController::parameterId("Shoot");
const int kSpeedId = hc::AnimationController::parameterId("Speed");

// Runs frames, switching every controller between running and shooting now and then.
void frames(benchmark::State& state, Fixture& f, bool driveControllers) {
  long frame = 0;
  long allocations = 0;
  Clock::duration elapsed{};
  for (auto _ : state) {
    ++frame;
    // Switches every 30 frames: frames 1 to 29 run, 30 to 59 shoot (30 / 30 = 1, odd), 60 to 89
    // run again.
    bool shoot = (frame / 30) % 2 == 1;
    long before = g_allocations.load(std::memory_order_relaxed);
    Clock::time_point start = Clock::now();
    // The three setters fall inside the measured span, so their cost is part of ns_per_controller.
    if (driveControllers)
      for (hc::AnimationController* a : f.controllers) {
        a->setBool(kRunId, !shoot);
        a->setBool(kShootId, shoot);
        a->setFloat(kSpeedId, shoot ? 0.0f : 3.0f, 0.1f, 1.0f / 60.0f);
      }
    f.engine.step(1.0 / 60.0);
    elapsed += Clock::now() - start;
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
  }
  double ns = std::chrono::duration<double, std::nano>(elapsed).count() / double(state.iterations());
  state.counters["ns_per_frame"] = ns;
  state.counters["allocations_per_frame"] = double(allocations) / double(state.iterations());
  if (!driveControllers) {
    g_emptyStepNs = ns;
  } else if (g_emptyStepNs > 0) {
    // With 100 controllers, 1,050,000 ns a frame against a baseline of 50,000 gives 10,000 ns
    // each.
    state.counters["ns_per_controller"] = (ns - g_emptyStepNs) / double(f.controllers.size());
  }
}

void BM_EngineStepWithoutControllers(benchmark::State& state) {
  Fixture f(0);
  frames(state, f, false);
}
// Registered ahead of BM_AnimationStep because benchmarks run in registration order by default and
// that one subtracts this result.
BENCHMARK(BM_EngineStepWithoutControllers);

void BM_AnimationStep(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  frames(state, f, true);
}
BENCHMARK(BM_AnimationStep)->Arg(100)->Arg(1000);

void BM_ParseController(benchmark::State& state) {
  for (auto _ : state) {
    hc::Status s;
    // The parsed asset is a temporary, so the time includes destroying it.
    benchmark::DoNotOptimize(hc::AnimationControllerAsset::parse(kController, "bench", s));
  }
}
BENCHMARK(BM_ParseController);

}  // namespace

HC_BENCHMARK_MAIN();
