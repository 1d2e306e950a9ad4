// The scene checker: every scene and template of the assets folder, one line each.
#include <algorithm>
#include <filesystem>

#include "engine/core/scene_build.h"
#include "engine/core/scene_loader.h"

namespace hc {

using namespace loader;

// ---------------------------------------------------------------- the checker

int checkAllAssets(const std::string& assetsDir, std::vector<std::string>& messages) {
  namespace fs = std::filesystem;
  // Files are read, and templates cached by name, through the engine's assets folder: listing
  // another folder would check the wrong files.
  std::error_code ec;
  if (fs::weakly_canonical(assetsDir, ec) != fs::weakly_canonical(Assets::root(), ec)) {
    messages.push_back(assetsDir + ": not the engine's assets folder (" + Assets::root() + ")");
    return 1;
  }
  int bad = 0;
  auto check = [&](const fs::path& dir, bool scenes) {
    if (!fs::is_directory(dir, ec)) return;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
      if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
      std::string name = fs::relative(p, dir).replace_extension().generic_string();
      Status s;
      if (scenes) {
        std::string file, text;
        s = readSceneFile(name, file, text);
        std::unique_ptr<SceneRec> scene;
        if (s) s = buildSceneFromText(name, file, text, scene);
        if (scene) {
          BuildScope scope(scene.get());
          discard(scene->roots);
        }
      } else {
        templatePrototype(name, s);
      }
      if (!s) {
        ++bad;
        messages.push_back(s.error);
      } else {
        messages.push_back(std::string(scenes ? "scene " : "template ") + name + ": ok");
      }
    }
  };
  check(fs::path(assetsDir) / "templates", false);
  check(fs::path(assetsDir) / "scenes", true);
  return bad;
}

}  // namespace hc
