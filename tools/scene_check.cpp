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
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/render.h"

namespace {

// Reads every file of one model kind, in the assets and the generated assets; a line per bad
// file and one count for the good ones.
template <class T> int checkModels(const char* label, std::vector<std::string>& messages) {
  namespace fs = std::filesystem;
  const hc::AssetKind& kind = T::assetKind();
  int good = 0, bad = 0;
  for (const std::string& root : {hc::Assets::root(), hc::Assets::generatedRoot()}) {
    std::error_code ec;
    fs::path dir = fs::path(root) / kind.folder;
    if (root.empty() || !fs::is_directory(dir, ec)) continue;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (entry.path().extension() != ".json") continue;
      hc::Status status;
      if (T::loadAsset(entry.path().string(), status)) {
        ++good;
      } else {
        messages.push_back(status.error);
        ++bad;
      }
    }
  }
  if (good) messages.push_back(std::string(label) + ": " + std::to_string(good) + " ok");
  return bad;
}

}  // namespace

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
  const std::string usage = "Usage: scene-check [ASSETS_DIR]   (default: " + hc::Assets::shippedRoot() + ")\n";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << usage;
    return 0;
  }
  if (argc > 2 || (argc == 2 && std::string(argv[1]).starts_with("-"))) {
    std::cerr << "scene-check: " << (argc > 2 ? "one assets folder at most" : "unknown option \"" + std::string(argv[1]) + "\"")
              << "; try --help\n";
    return 2;
  }
  const std::string assetsDir = argc == 2 ? argv[1] : hc::Assets::shippedRoot();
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
  const bool noScenes = messages.empty();
  bad += checkNavigationGeometry(engine, messages);
  // Character and vehicle files (mostly generated at build time).
  bad += checkModels<hc::Skeleton>("skeletons", messages);
  bad += checkModels<hc::AnimationClip>("clips", messages);
  bad += checkModels<hc::SkinnedMesh>("skinned meshes", messages);
  bad += checkModels<hc::Mesh>("meshes", messages);
  for (const std::string& line : messages) std::cout << line << "\n";
  // An empty or misnamed folder must not pass as "all good".
  if (noScenes) {
    std::cout << "scene-check: no scene or template files under " << assetsDir << "\n";
    return 1;
  }
  return bad == 0 ? 0 : 1;
}
