// city_workload: one whole game frame's work without rendering, to a fixed recipe, run on the
// engine and directly on the libraries in the same program, so the engine's overhead shows as
// a ratio. Usage: city_workload [--only engine|raw]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/city_workload/engine_run.h"
#include "bench/city_workload/raw.h"
#include "platform/log.h"

int main(int argc, char** argv) {
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    else {
      std::fprintf(stderr, "usage: city_workload [--only engine|raw]\n");
      return 2;
    }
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
  return 0;
}
