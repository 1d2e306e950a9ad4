// bake-navmesh ASSETS_DIR GENERATED_DIR [SCENE...]: makes the navigation mesh cache of each
// scene (all scenes under ASSETS_DIR/scenes when none is named) into
// GENERATED_DIR/navigation/SCENE.navmesh, stamped with the hash of the scene file.
//
// Every named scene is rebuilt and written, also when its cache looks fresh: the scene's
// templates are not part of the hash, and the build expects each output to be renewed.
// Exit status: 0 when every cache was written, 1 when any scene failed, 2 for a bad command line.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/navigation/navigation_system.h"
#include "platform/engine.h"

namespace fs = std::filesystem;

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
  auto* navigation = hc::Engine::system<hc::NavigationSystem>();
  int failed = 0;
  for (const std::string& scene : scenes) {
    if (hc::Status s = hc::SceneManager::loadScene(scene); !s) {
      std::cerr << "bake-navmesh: " << s.error << "\n";
      ++failed;
      continue;
    }
    engine.step(0);   // the switch: the scene's objects are in place afterwards
    hc::Status built = navigation->origin() == hc::NavMeshOrigin::Built ? hc::Status{} : navigation->rebuild();
    const std::string cache = hc::detail::cachePathOf(scene);
    if (!built || !fs::exists(cache, ec)) {
      std::cerr << "bake-navmesh: " << scene << ": " << (built ? "no cache written at " + cache : built.error) << "\n";
      ++failed;
      continue;
    }
    std::cout << scene << ": " << navigation->polygonCount() << " polygons in "
              << int(navigation->lastBuildMilliseconds()) << " ms -> " << cache << "\n";
  }
  return failed == 0 ? 0 : 1;
}
