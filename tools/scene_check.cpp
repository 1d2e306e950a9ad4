// scene-check [ASSETS_DIR]: builds every scene and template file and prints one line per file,
// then puts each good scene in place and checks that its static geometry is within what a
// navigation mesh can cover (one more line for each that is not).
//
// Exit status: 0 when every file is good, 1 when any is bad (or there is nothing to check),
// 2 for a bad command line (0 for --help). Messages go to stdout, one per file, for scripts and ctest.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/core/scene_loader.h"
#include "engine/navigation/navigation_system.h"
#include "platform/engine.h"

namespace {

// Each good scene once in place: its static geometry must be within what a navigation mesh
// can cover, or the bake (and the game) would refuse it later. Its line says why instead of ok.
int checkNavigationGeometry(hc::Engine& engine, std::vector<std::string>& messages) {
  hc::Engine::system<hc::NavigationSystem>()->setAutomaticBuilds(false);
  int bad = 0;
  for (std::string& line : messages) {
    if (!line.starts_with("scene ") || !line.ends_with(": ok")) continue;
    const std::string scene = line.substr(6, line.size() - 6 - 4);
    if (!hc::SceneManager::loadScene(scene)) continue;
    engine.step(0);
    hc::detail::NavGeometry geometry;
    hc::detail::NavBuildSettings settings;
    if (const hc::Status s = hc::detail::collectSceneGeometry(geometry, settings); !s) {
      line = "assets/scenes/" + scene + ".json: " + s.error;
      ++bad;
    }
  }
  return bad;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = std::string("Usage: scene-check [ASSETS_DIR]   (default: ") + HC_ASSETS_DIR + ")\n";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << usage;
    return 0;
  }
  if (argc > 2 || (argc == 2 && std::string(argv[1]).starts_with("-"))) {
    std::cerr << "scene-check: " << (argc > 2 ? "one assets folder at most" : "unknown option \"" + std::string(argv[1]) + "\"")
              << "; try --help\n";
    return 2;
  }
  const std::string assetsDir = argc == 2 ? argv[1] : HC_ASSETS_DIR;
  std::error_code ec;
  if (!std::filesystem::is_directory(assetsDir, ec)) {
    std::cerr << "scene-check: no assets folder at \"" << assetsDir << "\"\n";
    return 2;
  }

  hc::Engine engine(hc::EngineSettings{.assetsDir = assetsDir});
  int bad = 0;
  // Tags and layers in scenes are checked against the project; a broken project would make
  // every scene look wrong, so it is reported on its own.
  if (const hc::Status project = hc::Project::load(assetsDir); !project) {
    std::cout << project.error << "\n";
    ++bad;
  }
  std::vector<std::string> messages;
  bad += hc::checkAllAssets(assetsDir, messages);
  bad += checkNavigationGeometry(engine, messages);
  for (const std::string& line : messages) std::cout << line << "\n";
  // An empty or misnamed folder must not pass as "all good".
  if (messages.empty()) {
    std::cout << "scene-check: no scene or template files under " << assetsDir << "\n";
    return 1;
  }
  return bad == 0 ? 0 : 1;
}
