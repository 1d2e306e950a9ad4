// The project file, assets/project.json, as read by the core (scenes, tags, layers) and the
// physics world (the layer collision matrix).
#pragma once

#include <string>
#include <vector>

#include "engine/core/data_file.h"

namespace hc {

struct ProjectFile {
  using Self = ProjectFile;
  std::vector<std::string> scenes;
  std::vector<std::string> tags;
  std::vector<std::string> layers;                         // index = layer number, at most 32
  std::vector<std::vector<std::string>> layerCollisions;   // pairs of layer names that do not collide
  static void reflect(RecordReflector<ProjectFile>& r) {
    r.HC_FIELD(scenes).HC_FIELD(tags).HC_FIELD(layers).HC_FIELD(layerCollisions);
  }
};

// Reads <assetsDir>/project.json.
inline Status readProjectFile(const std::string& assetsDir, ProjectFile& out) {
  return readRecordFile(assetsDir + "/project.json", fileLimit::kSettings, out);
}

}  // namespace hc
