// The project file: scene list, tags and layer names.
#include <algorithm>

#include "engine/core/internals.h"
#include "engine/core/project_file.h"

namespace hc {

namespace {
struct ProjectData {
  bool loaded = false;   // without a project every tag and layer name is accepted
  std::vector<std::string> scenes;
  std::vector<std::string> tags;
  std::string layers[32];
};
ProjectData& project() {
  static ProjectData p;
  return p;
}
}  // namespace

Status Project::load(const std::string& assetsDir) {
  ProjectData fresh;
  fresh.layers[0] = "Default";
  project() = fresh;   // a bad file leaves no project: every tag and layer name is accepted
  if (assetsDir.empty()) return {};
  ProjectFile file;
  if (Status s = readProjectFile(assetsDir, file); !s) return s;
  const std::string path = assetsDir + "/project.json";
  if (file.layers.size() > 32) return fileProblem(path, "layers", "at most 32 layer names");
  fresh.scenes = std::move(file.scenes);
  fresh.tags = std::move(file.tags);
  for (size_t i = 0; i < file.layers.size(); ++i) fresh.layers[i] = file.layers[i];
  if (std::find(fresh.tags.begin(), fresh.tags.end(), "Untagged") == fresh.tags.end())
    fresh.tags.insert(fresh.tags.begin(), "Untagged");
  fresh.loaded = true;
  project() = fresh;
  return {};
}

const std::vector<std::string>& Project::scenes() { return project().scenes; }
const std::vector<std::string>& Project::tags() { return project().tags; }

bool Project::hasTag(std::string_view tag) {
  const ProjectData& p = project();
  return !p.loaded || std::find(p.tags.begin(), p.tags.end(), tag) != p.tags.end();
}

const std::string& Project::layerName(int layer) {
  static const std::string none;
  return layer >= 0 && layer < 32 ? project().layers[layer] : none;
}

int Project::layerIndex(std::string_view name) {
  if (name.empty()) return -1;
  for (int i = 0; i < 32; ++i)
    if (project().layers[i] == name) return i;
  return -1;
}

}  // namespace hc
