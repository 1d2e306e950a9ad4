// bake-navmesh ASSETS_DIR GENERATED_DIR [SCENE...]: makes the navigation mesh cache of each
// scene (all scenes under ASSETS_DIR/scenes when none is named) into
// GENERATED_DIR/navigation/SCENE.navmesh, stamped with the hash of the geometry it was made
// from. Big scenes are built in tiles; progress goes to stderr.
//
// Every named scene is rebuilt and written, also when its cache looks fresh: the build expects
// each output to be renewed. A scene whose geometry is out of bounds fails the bake.
// Exit status: 0 when every cache was written, 1 when any scene failed, 2 for a bad command line.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/navigation/navigation_system.h"
#include "platform/engine.h"

namespace fs = std::filesystem;

namespace {

// Builds on a worker so that the tool can say how far it got on a big city.
hc::Status buildWithProgress(const std::string& scene, const hc::detail::NavGeometry& geometry,
                             const hc::detail::NavBuildSettings& settings, hc::detail::NavMeshData& data) {
  hc::detail::NavBuildProgress progress;
  // The build machine's cores; the build already runs other jobs beside this one.
  progress.threads = int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u));
  hc::Status status;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    status = hc::detail::buildNavMeshData(geometry, settings, data, &progress);
    finished = true;
  });
  int lastTenth = 0;
  while (!finished) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int total = progress.total;
    const int tenth = total > 0 ? 10 * progress.done / total : 0;
    if (tenth > lastTenth && tenth < 10 && total > 16) {
      lastTenth = tenth;
      std::cerr << "bake-navmesh: " << scene << ": " << tenth * 10 << "% of " << total << " tiles\n";
    }
  }
  worker.join();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::string(argv[1]).starts_with("-")) {
    std::cerr << "Usage: bake-navmesh ASSETS_DIR GENERATED_DIR [SCENE...]\n";
    return 2;
  }
  const std::string assetsDir = argv[1];
  const std::string generatedDir = argv[2];
  std::error_code ec;
  if (!fs::is_directory(fs::path(assetsDir) / "scenes", ec)) {
    std::cerr << "bake-navmesh: no scenes folder under \"" << assetsDir << "\"\n";
    return 2;
  }
  std::vector<std::string> scenes(argv + 3, argv + argc);
  if (scenes.empty()) {
    const fs::path root = fs::path(assetsDir) / "scenes";
    for (const auto& entry : fs::recursive_directory_iterator(root, ec))
      if (entry.is_regular_file() && entry.path().extension() == ".json")
        scenes.push_back(fs::relative(entry.path(), root).replace_extension().generic_string());
  }

  hc::Engine engine(hc::EngineSettings{.assetsDir = assetsDir, .generatedDir = generatedDir});
  hc::Engine::system<hc::NavigationSystem>()->setAutomaticBuilds(false);
  int failed = 0;
  for (const std::string& scene : scenes) {
    if (hc::Status s = hc::SceneManager::loadScene(scene); !s) {
      std::cerr << "bake-navmesh: " << s.error << "\n";
      ++failed;
      continue;
    }
    engine.step(0);   // the switch: the scene's objects are in place afterwards
    const auto start = std::chrono::steady_clock::now();
    hc::detail::NavGeometry geometry;
    hc::detail::NavBuildSettings settings;
    hc::detail::NavMeshData data;
    hc::Status built = hc::detail::collectSceneGeometry(geometry, settings);
    if (built) built = buildWithProgress(scene, geometry, settings, data);
    const std::string cache = hc::detail::cachePathOf(scene);
    if (built && cache.empty()) built = hc::Status::failure("no folder to write the cache into");
    if (built) built = hc::detail::writeNavCache(cache, hc::detail::geometryHash(geometry, settings), data);
    if (!built) {
      std::cerr << "bake-navmesh: " << scene << ": " << built.error << "\n";
      ++failed;
      continue;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::cout << scene << ": " << data.polygons << " polygons in " << data.tiles.size() << " tiles, cells of "
              << data.cellSize << " m, " << ms.count() << " ms -> " << cache << "\n";
  }
  return failed == 0 ? 0 : 1;
}
