// The project file: scene list, tags and layer names.
#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/internals.h"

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
  if (assetsDir.empty()) {
    project() = fresh;
    return {};
  }
  std::string file = assetsDir + "/project.json";
  std::ifstream in(file);
  if (!in) {
    project() = fresh;
    return Status::failure(file + ": cannot be read");
  }
  using json = nlohmann::json;
  json doc = json::parse(in, nullptr, false);
  auto bad = [&](const std::string& why) {
    project() = fresh;
    return Status::failure(file + ": " + why);
  };
  if (doc.is_discarded() || !doc.is_object()) return bad("not a JSON object");
  auto strings = [&](const char* key, std::vector<std::string>& out) {
    if (!doc.contains(key)) return true;
    if (!doc[key].is_array()) return false;
    for (const json& s : doc[key]) {
      if (!s.is_string()) return false;
      out.push_back(s.get<std::string>());
    }
    return true;
  };
  if (!strings("scenes", fresh.scenes)) return bad("\"scenes\" must be a list of scene names");
  if (!strings("tags", fresh.tags)) return bad("\"tags\" must be a list of tag names");
  if (doc.contains("layers")) {
    const json& l = doc["layers"];
    if (!l.is_array() || l.size() > 32) return bad("\"layers\" must be a list of at most 32 names");
    for (size_t i = 0; i < l.size(); ++i) {
      if (!l[i].is_string()) return bad("\"layers\"[" + std::to_string(i) + "] must be a name");
      fresh.layers[i] = l[i].get<std::string>();
    }
  }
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
