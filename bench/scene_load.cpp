// Loading a 10,000-object scene from text: the time to build it and switch it in, the memory
// it keeps, and raw parsing of the same text with the loader's JSON library as the baseline.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <charconv>
#include <chrono>
#include <fstream>
#include <string>

#include <malloc.h>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "platform/engine.h"

namespace {

constexpr int kRoots = 1'000;
constexpr int kChildren = 9;
constexpr int kObjects = kRoots * (1 + kChildren);

class LoadProbe : public hc::Script {
  HC_COMPONENT(LoadProbe, hc::Script)
public:
  float speed = 0;
  int count = 0;
  std::string label;
  hc::Vector3 offset;
  hc::ObjectRef sibling;
  static void reflect(hc::Reflector<LoadProbe>& r) {
    r.HC_FIELD(speed).HC_FIELD(count).HC_FIELD(label).HC_FIELD(offset).HC_FIELD(sibling);
  }
  void onFrame() override { ++frames; }
  int frames = 0;
};
HC_REGISTER_COMPONENT(LoadProbe);

// Numbers as a tool would write them: the shortest text that reads back the same float.
void put(std::string& out, float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}
void put(std::string& out, const char* key, float x, float y, float z) {
  out += '"';
  out += key;
  out += "\": [";
  put(out, x);
  out += ", ";
  put(out, y);
  out += ", ";
  put(out, z);
  out += ']';
}

void node(std::string& out, const std::string& name, int i, const std::string& siblingPath) {
  float f = float(i);
  out += "{\"name\": \"" + name + "\", ";
  put(out, "position", f * 2.0f, 0.5f, f * -1.5f);
  out += ", ";
  put(out, "rotation", 0.0f, float(i % 360), 0.0f);
  out += ", \"components\": [{\"type\": \"LoadProbe\", \"speed\": ";
  put(out, 1.5f + f * 0.25f);
  out += ", \"count\": " + std::to_string(i) + ", \"label\": \"probe " + std::to_string(i) + "\", ";
  put(out, "offset", f, 1.0f, -f);
  out += ", \"sibling\": \"" + siblingPath + "\"}]";
}

// 1,000 roots with 9 children each; every object refers to its next sibling by path. Built as
// text, not through a JSON document, so that the memory figures start from a clean heap.
const std::string& sceneText() {
  static const std::string text = [] {
    std::string out = "{\"objects\": [\n";
    for (int r = 0; r < kRoots; ++r) {
      std::string root = "Root_" + std::to_string(r);
      node(out, root, r, "Root_" + std::to_string((r + 1) % kRoots));
      out += ", \"children\": [\n";
      for (int c = 0; c < kChildren; ++c) {
        out += "  ";
        node(out, "Child_" + std::to_string(c), r * kChildren + c, root + "/Child_" + std::to_string((c + 1) % kChildren));
        out += c + 1 < kChildren ? "},\n" : "}\n";
      }
      out += r + 1 < kRoots ? "]},\n" : "]}\n";
    }
    out += "]}\n";
    return out;
  }();
  return text;
}

const std::string kEmptyScene = R"({"objects": []})";

// kB from /proc/self/status ("VmRSS", "VmHWM"); 0 when unreadable.
double statusKb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stod(line.substr(key.size() + 1));
  return 0;
}

// Lets VmHWM report the peak of what follows rather than of the whole process (Linux 4.0+).
bool resetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return bool(out);
}

bool loadAndSwitch(hc::Engine& engine, const std::string& name, const std::string& text, benchmark::State& state) {
  if (hc::Status s = hc::SceneManager::loadSceneFromText(name, text); !s) {
    state.SkipWithError(s.error.c_str());
    return false;
  }
  engine.step(1 / 60.0);
  return true;
}

// Runs first, on a fresh heap: what the scene keeps resident, and the peak while loading. Its
// time is one cold load; BM_LoadScene is the load-time figure.
void BM_SceneMemory(benchmark::State& state) {
  const std::string& text = sceneText();
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  for (auto _ : state) {
    malloc_trim(0);   // what earlier set-up freed must not be counted as the scene's
    bool peakReset = resetPeak();
    double before = statusKb("VmRSS");
    if (!loadAndSwitch(engine, "Town", text, state)) return;
    double peak = statusKb("VmHWM");
    malloc_trim(0);   // the parsed document is gone by now; only keep what the scene holds
    double after = statusKb("VmRSS");
    state.counters["scene_rss_MB"] = (after - before) / 1024;
    state.counters["rss_MB"] = after / 1024;
    if (peakReset) state.counters["load_peak_MB"] = (peak - before) / 1024;
    else state.counters["process_peak_MB"] = peak / 1024;
  }
  if (engine.objectCount() != size_t(kObjects)) {
    state.SkipWithError("the scene does not have every object");
    return;
  }
  auto* probe = hc::SceneManager::findPath("Root_7/Child_8")->getComponent<LoadProbe>();
  if (!probe || probe->sibling.get() != hc::SceneManager::findPath("Root_7/Child_0") || probe->count != 7 * kChildren + 8) {
    state.SkipWithError("the scene's fields or references were not loaded");
    return;
  }
  state.counters["text_MB"] = double(text.size()) / (1024 * 1024);
}

using Clock = std::chrono::steady_clock;

// Set by the baseline (registered before the load) so the load is a ratio within one run.
double g_parseMs = 0;

// The raw library the loader reads scene files with: parsing alone, no objects.
void BM_ParseSimdjson(benchmark::State& state) {
  const std::string& text = sceneText();
  simdjson::dom::parser parser;
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    simdjson::dom::element doc;
    if (parser.parse(text).get(doc)) {
      state.SkipWithError("the scene text does not parse");
      return;
    }
    benchmark::DoNotOptimize(doc);
  }
  g_parseMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / double(state.iterations());
}

// A general-purpose JSON document of the same text, for comparison: building one costs more
// than the whole load may take, which is why the loader reads simdjson's document in place.
void BM_ParseNlohmannDocument(benchmark::State& state) {
  const std::string& text = sceneText();
  for (auto _ : state) {
    nlohmann::json doc = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(doc);
  }
}

void BM_LoadScene(benchmark::State& state) {
  const std::string& text = sceneText();
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  double timedMs = 0;
  for (auto _ : state) {
    // The previous copy goes with an empty scene, outside the timing.
    state.PauseTiming();
    if (!loadAndSwitch(engine, "Empty", kEmptyScene, state)) return;
    state.ResumeTiming();
    Clock::time_point start = Clock::now();
    if (!loadAndSwitch(engine, "Town", text, state)) return;
    timedMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  if (engine.objectCount() != size_t(kObjects)) {
    state.SkipWithError("the scene does not have every object");
    return;
  }
  double ms = timedMs / double(state.iterations());
  state.counters["load_ms"] = ms;
  if (g_parseMs > 0) state.counters["vs_raw_parse"] = ms / g_parseMs;
}

}  // namespace

BENCHMARK(BM_SceneMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSimdjson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNlohmannDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);

HC_BENCHMARK_MAIN()
