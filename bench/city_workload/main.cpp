// city_workload: one whole game frame's work without rendering, to a fixed recipe, run on the
// engine and directly on the libraries in the same program, so the engine's overhead shows as
// a ratio. Usage: city_workload [--only engine|raw] [--check]
//   --check: exit 1 unless both versions did the same work (the counts of paths, failed paths,
//            rays and what they hit are exact; awake props and crate distance are close).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/city_workload/engine_run.h"
#include "bench/city_workload/raw.h"
#include "platform/log.h"

int main(int argc, char** argv) {
  std::string only;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc && (std::strcmp(argv[i + 1], "engine") == 0 || std::strcmp(argv[i + 1], "raw") == 0)) {
      only = argv[++i];
    } else if (std::strcmp(argv[i], "--check") == 0) {
      check = true;
    } else {
      std::fprintf(stderr, "city_workload: unknown argument %s; usage: city_workload [--only engine|raw] [--check]\n", argv[i]);
      return 2;
    }
  }
  if (check && !only.empty()) {
    std::fprintf(stderr, "city_workload: --check compares both versions; leave out --only\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("city-workload-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  hc::setLogLevel(hc::LogLevel::Warning);
  hc::setLogFile("");
  cw::Report engine, raw;
  if (only.empty() || only == "engine") {
    engine = cw::runOnEngine((dir / "engine.navmesh").string());
    std::printf("== engine; bake_ms=%.1f\n", engine.bakeMs);
    engine.print();
  }
  if (only.empty() || only == "raw") {
    raw = cw::runRaw((dir / "raw.navmesh").string());
    std::printf("== raw (Bullet, Recast and Detour called directly); bake_ms=%.1f\n", raw.bakeMs);
    raw.print();
  }
  if (only.empty() && raw.frame.mean() > 0)
    std::printf("city-workload ratio engine/raw frame_mean=%.3f logic_mean=%.3f step_mean=%.3f\n",
                engine.frame.mean() / raw.frame.mean(), engine.logic.mean() / raw.logic.mean(),
                engine.step.mean() / raw.step.mean());
  fs::remove_all(dir);
  if (check) {
    const cw::Work& a = engine.work;
    const cw::Work& b = raw.work;
    const bool same = a.civPaths == b.civPaths && a.chasePaths == b.chasePaths && a.pathFail == b.pathFail &&
                      a.rays == b.rays && a.rayHero == b.rayHero && a.rayBlocked == b.rayBlocked &&
                      std::abs(a.propsAwake - b.propsAwake) <= 3 && std::fabs(a.crateMeanDist - b.crateMeanDist) <= 1.0 &&
                      a.agentYDrift < 0.01 && b.agentYDrift < 0.01 && engine.physicsSteps == cw::kFrames &&
                      raw.physicsSteps == cw::kFrames;
    if (!same) {
      std::fprintf(stderr, "city_workload: the engine and the raw libraries did different work (see the work lines)\n");
      return 1;
    }
    std::printf("city-workload check: both versions did the same work\n");
  }
  return 0;
}
