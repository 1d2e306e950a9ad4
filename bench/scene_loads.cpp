// Loading the game's three scenes from their files and switching them in (the load, the switch
// at the end of that frame and the scene's first frame), with a raw parse of the same file by
// the loader's JSON library as the baseline. Target: "MainMenu" in at most 300 ms.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <simdjson.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "engine/prefs/prefs_store.h"

namespace {

std::string sceneText(const std::string& name) {
  std::ifstream in(hc::Assets::shippedRoot() + "/scenes/" + name + ".json");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void BM_SceneLoad(benchmark::State& state, const char* scene) {
  hc::PrefsStore::useMemory();
  hc::Engine engine;   // the real project: tags, layers, scenes
  for (auto _ : state) {
    if (!hc::SceneManager::loadScene(scene)) {
      state.SkipWithError("scene not loaded");
      return;
    }
    engine.step(1 / 60.0);   // switched in at the end of this frame
    engine.step(1 / 60.0);   // its before-first-frame steps
  }
  state.counters["objects"] = double(engine.objectCount());
}

void BM_RawParse(benchmark::State& state, const char* scene) {
  const std::string text = sceneText(scene);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element doc;
    if (parser.parse(text).get(doc)) {
      state.SkipWithError("parse failed");
      return;
    }
    benchmark::DoNotOptimize(doc);
  }
  state.counters["bytes"] = double(text.size());
}

// Resident memory, from the kernel's own count.
double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Menu and level round trips must not grow the memory: after a warm-up of 50 trips the
// resident size is taken, then again after the timed trips (counter rss_growth_MB).
void BM_MenuGameplayRoundTrips(benchmark::State& state) {
  hc::PrefsStore::useMemory();
  hc::Engine engine;
  auto trip = [&] {
    for (const char* scene : {"MainMenu", "GamePlay"}) {
      hc::SceneManager::loadScene(scene);
      engine.step(1 / 60.0);
      engine.step(1 / 60.0);
    }
  };
  for (int i = 0; i < 50; ++i) trip();
  const double before = residentMegabytes();
  for (auto _ : state) trip();
  state.counters["rss_MB"] = residentMegabytes();
  state.counters["rss_growth_MB"] = residentMegabytes() - before;
}
BENCHMARK(BM_MenuGameplayRoundTrips)->Iterations(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_SceneLoad, Splash, "Splash")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneLoad, MainMenu, "MainMenu")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneLoad, GamePlay, "GamePlay")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawParse, MainMenu, "MainMenu")->Unit(benchmark::kMillisecond);

}  // namespace

HC_BENCHMARK_MAIN()
