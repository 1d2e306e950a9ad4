// city_workload: one whole game frame's work without rendering, to a fixed recipe, run on the
// engine and directly on the libraries in the same program, so the engine's overhead shows as
// a ratio. Usage: city_workload [--only engine|raw]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/city_workload/raw.h"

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
  cw::Report raw;
  if (only.empty() || only == "raw") {
    raw = cw::runRaw((dir / "raw.navmesh").string());
    std::printf("== raw (Bullet, Recast and Detour called directly); bake_ms=%.1f\n", raw.bakeMs);
    raw.print();
  }
  fs::remove_all(dir);
  return 0;
}
