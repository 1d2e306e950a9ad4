// Scene and template files: reading, checking and building them into hidden objects.
#pragma once

#include <memory>
#include <string>

#include "engine/core/internals.h"

namespace hc {

// The loader's side of a load's progress record.
struct SceneLoadControl {
  static std::shared_ptr<SceneLoad> create(std::string name) { return std::shared_ptr<SceneLoad>(new SceneLoad(std::move(name))); }
  static void setProgress(SceneLoad& load, float p) { load.progress_ = p; }
  static void finish(SceneLoad& load, Status s) {
    load.status_ = std::move(s);
    load.done_ = true;
    if (load.status_) load.progress_ = 1;
  }
};

// Builds a scene from JSON text into a new, not yet live scene. `file` names the source in
// messages. On failure nothing built is left behind.
Status buildSceneFromText(const std::string& sceneName, const std::string& file, const std::string& text,
                          std::unique_ptr<SceneRec>& out);

// Reads scenes/<name>.json under the assets folder (the name is checked first).
Status readSceneFile(const std::string& sceneName, std::string& file, std::string& text);

// What one scene or template file may build: templates placing each other a few times each
// would otherwise grow without bound (25 files placing the next twice: 2^25 objects).
struct SceneLimits {
  size_t maxObjects = 250000;      // objects of one file, template copies included
  int maxDepth = 128;              // parent-child levels below a root
  int maxTemplateNesting = 16;     // templates placing templates
};
SceneLimits& sceneLimits();        // tests lower them

// The hidden root of a template file (templates/<name>.json), built on first use.
GameObject* templatePrototype(const std::string& name, Status& status);

// Asynchronous loads: advanced once per frame by the loop.
void pumpSceneJobs(EngineInternals& e);
void cancelSceneJobs();

// The scene checker: builds every scene and template under the assets folder and reports the
// first problem of each file. Returns the number of bad files.
int checkAllAssets(const std::string& assetsDir, std::vector<std::string>& messages);

}  // namespace hc
