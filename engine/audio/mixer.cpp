// The mixer asset: groups in a tree with volumes in decibels, and parameters bound to them.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/audio.h"

namespace hc {

namespace {
constexpr float kMaxDb = 20;
float gainOf(float db) { return db <= AudioMixer::kSilentDb ? 0.0f : std::pow(10.0f, db / 20.0f); }
}  // namespace

const AssetKind& AudioMixer::assetKind() {
  static const AssetKind kind{"audio mixer", "audio", ".json"};
  return kind;
}

std::shared_ptr<AudioMixer> AudioMixer::loadAsset(const std::string& path, Status& status) {
  using nlohmann::json;
  std::string name = std::filesystem::path(path).stem().string();
  auto fail = [&](const std::string& why) -> std::shared_ptr<AudioMixer> {
    status = Status::failure("audio mixer \"" + name + "\" (" + path + "): " + why);
    logError(status.error);
    return nullptr;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("no such file");
  std::stringstream text;
  text << in.rdbuf();
  json doc = json::parse(text.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
  auto mixer = std::make_shared<AudioMixer>();
  mixer->name_ = name;
  const json* groups = doc.contains("groups") ? &doc["groups"] : nullptr;
  if (!groups || !groups->is_array() || groups->empty()) return fail("\"groups\" must be a non-empty list");
  std::vector<std::string> parents;
  for (const json& g : *groups) {
    if (!g.is_object() || !g.contains("name") || !g["name"].is_string()) return fail("every group needs a \"name\"");
    Group group;
    group.name = g["name"].get<std::string>();
    if (mixer->groupIndex(group.name) >= 0) return fail("group \"" + group.name + "\" is listed twice");
    if (g.contains("volume")) {
      if (!g["volume"].is_number()) return fail("volume of group \"" + group.name + "\" is not a number");
      group.volumeDb = std::clamp(g["volume"].get<float>(), kSilentDb, kMaxDb);
    }
    parents.push_back(g.contains("parent") && g["parent"].is_string() ? g["parent"].get<std::string>() : "");
    mixer->groups_.push_back(std::move(group));
  }
  for (size_t i = 0; i < parents.size(); ++i) {
    if (parents[i].empty()) continue;
    int p = mixer->groupIndex(parents[i]);
    if (p < 0) return fail("group \"" + mixer->groups_[i].name + "\" has an unknown parent \"" + parents[i] + "\"");
    mixer->groups_[i].parent = p;
  }
  for (size_t i = 0; i < mixer->groups_.size(); ++i) {
    size_t steps = 0;
    for (int at = int(i); at >= 0; at = mixer->groups_[size_t(at)].parent)
      if (++steps > mixer->groups_.size()) return fail("group \"" + mixer->groups_[i].name + "\" is its own parent");
  }
  if (doc.contains("parameters")) {
    if (!doc["parameters"].is_array()) return fail("\"parameters\" must be a list");
    for (const json& p : doc["parameters"]) {
      if (!p.is_object() || !p.contains("name") || !p["name"].is_string() || !p.contains("group") || !p["group"].is_string())
        return fail("every parameter needs a \"name\" and a \"group\"");
      Parameter param{p["name"].get<std::string>(), mixer->groupIndex(p["group"].get<std::string>())};
      if (param.group < 0) return fail("parameter \"" + param.name + "\" names an unknown group");
      mixer->parameters_.push_back(std::move(param));
    }
  }
  return mixer;
}

std::shared_ptr<AudioMixer> AudioMixer::load(const std::string& name) { return Assets::load<AudioMixer>(name); }

bool AudioMixer::setFloat(std::string_view parameter, float decibels) {
  for (const Parameter& p : parameters_)
    if (p.name == parameter) {
      groups_[size_t(p.group)].volumeDb = std::isnan(decibels) ? kSilentDb : std::clamp(decibels, kSilentDb, kMaxDb);
      return true;
    }
  return false;
}

bool AudioMixer::getFloat(std::string_view parameter, float& decibels) const {
  for (const Parameter& p : parameters_)
    if (p.name == parameter) {
      decibels = groups_[size_t(p.group)].volumeDb;
      return true;
    }
  return false;
}

int AudioMixer::groupIndex(std::string_view group) const {
  for (size_t i = 0; i < groups_.size(); ++i)
    if (groups_[i].name == group) return int(i);
  return -1;
}

float AudioMixer::attenuation(int group) const {
  float gain = 1;
  for (int at = group; at >= 0 && at < int(groups_.size()); at = groups_[size_t(at)].parent)
    gain *= gainOf(groups_[size_t(at)].volumeDb);
  return gain;
}

}  // namespace hc
