// Loading the game's three scenes from their files and switching them in (the load, the switch
// at the end of that frame and the scene's first frame), with a raw parse of the same file by
// the loader's JSON library as the baseline. Target: "MainMenu" in at most 300 ms.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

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

BENCHMARK_CAPTURE(BM_SceneLoad, Splash, "Splash")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneLoad, MainMenu, "MainMenu")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneLoad, GamePlay, "GamePlay")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawParse, MainMenu, "MainMenu")->Unit(benchmark::kMillisecond);

}  // namespace

HC_BENCHMARK_MAIN()
