// The mixer asset: groups in a tree with volumes in decibels, and parameters bound to them.
#include <cmath>
#include <filesystem>

#include "engine/core/data_file.h"
#include "platform/audio.h"

namespace hc {

namespace {
constexpr float kMaxDb = 20;
// Decibels to a linear factor: 0 dB gives 1, -20 dB gives 0.1, +20 dB gives 10. At kSilentDb and
// below the result is exactly 0, not just a very small number.
float gainOf(float db) { return db <= AudioMixer::kSilentDb ? 0.0f : std::pow(10.0f, db / 20.0f); }
}  // namespace

const AssetKind& AudioMixer::assetKind() {
  static const AssetKind kind{"audio mixer", "audio", ".json"};
  return kind;
}

namespace {
// The mixer file: groups (a tree by parent name) and the parameters exposed on them.
struct GroupFile {
  using Self = GroupFile;
  std::string name, parent;
  float volume = 0;   // decibels
  static void reflect(RecordReflector<GroupFile>& r) { r.HC_FIELD(name).HC_FIELD(parent).HC_FIELD(volume); }
};
struct ParameterFile {
  using Self = ParameterFile;
  std::string name, group;
  static void reflect(RecordReflector<ParameterFile>& r) { r.HC_FIELD(name).HC_FIELD(group); }
};
struct MixerFile {
  using Self = MixerFile;
  std::vector<GroupFile> groups;
  std::vector<ParameterFile> parameters;
  static void reflect(RecordReflector<MixerFile>& r) { r.HC_FIELD(groups).HC_FIELD(parameters); }
};
}  // namespace

// Works in passes: all groups first, then parents, then the cycle check, then parameters. A group
// may therefore name a parent listed after it. A failure in any pass returns null, and the
// half-built mixer is discarded.
std::shared_ptr<AudioMixer> AudioMixer::loadAsset(const std::string& path, Status& status) {
  std::string name = std::filesystem::path(path).stem().string();
  auto fail = [&](Status why) -> std::shared_ptr<AudioMixer> {
    status = std::move(why);
    logError("audio mixer \"", name, "\": ", status.error);
    return nullptr;
  };
  MixerFile file;
  if (Status st = readRecordFile(path, fileLimit::kAsset, file); !st) return fail(st);
  if (file.groups.empty()) return fail(fileProblem(path, "groups", "must be a non-empty list"));
  auto mixer = std::make_shared<AudioMixer>();
  mixer->name_ = name;
  for (size_t i = 0; i < file.groups.size(); ++i) {
    const GroupFile& g = file.groups[i];
    const std::string place = "groups[" + std::to_string(i) + "]";
    if (g.name.empty()) return fail(fileProblem(path, place + ".name", "every group needs a name"));
    // The mixer holds just the groups added so far, so a repeated name is caught at its second
    // entry.
    if (mixer->groupIndex(g.name) >= 0) return fail(fileProblem(path, place, "group \"" + g.name + "\" is listed twice"));
    Group group;
    group.name = g.name;
    group.volumeDb = std::clamp(g.volume, kSilentDb, kMaxDb);
    mixer->groups_.push_back(std::move(group));
  }
  for (size_t i = 0; i < file.groups.size(); ++i) {
    if (file.groups[i].parent.empty()) continue;
    int p = mixer->groupIndex(file.groups[i].parent);
    if (p < 0)
      return fail(fileProblem(path, "groups[" + std::to_string(i) + "].parent",
                              "group \"" + file.groups[i].name + "\" has an unknown parent \"" + file.groups[i].parent + "\""));
    // Groups were pushed one per file entry in the same order, so index i means the same group in
    // both lists.
    mixer->groups_[i].parent = p;
  }
  for (size_t i = 0; i < mixer->groups_.size(); ++i) {
    // A chain without a loop visits each group at most once, so more steps than groups proves a
    // cycle: with A under B and B under A, the third step exceeds 2. attenuation() walks the same
    // links with no step limit and relies on this check.
    size_t steps = 0;
    for (int at = int(i); at >= 0; at = mixer->groups_[size_t(at)].parent)
      if (++steps > mixer->groups_.size())
        return fail(fileProblem(path, "groups[" + std::to_string(i) + "]", "group \"" + mixer->groups_[i].name + "\" is its own parent"));
  }
  for (size_t i = 0; i < file.parameters.size(); ++i) {
    const ParameterFile& p = file.parameters[i];
    const std::string place = "parameters[" + std::to_string(i) + "]";
    if (p.name.empty() || p.group.empty()) return fail(fileProblem(path, place, "every parameter needs a name and a group"));
    // The group is resolved to an index once, here, so setFloat() and getFloat() can use it
    // unchecked. Several parameters may name the same group and then share its volume.
    Parameter param{p.name, mixer->groupIndex(p.group)};
    if (param.group < 0) return fail(fileProblem(path, place + ".group", "parameter \"" + p.name + "\" names an unknown group"));
    mixer->parameters_.push_back(std::move(param));
  }
  status = {};
  return mixer;
}

std::shared_ptr<AudioMixer> AudioMixer::load(const std::string& name) { return Assets::load<AudioMixer>(name); }

// Writes the group's own volume, so the change reaches every source that plays through this mixer
// object, at its next volume update. An unknown parameter changes nothing and returns false.
bool AudioMixer::setFloat(std::string_view parameter, float decibels) {
  for (const Parameter& p : parameters_)
    if (p.name == parameter) {
      // NaN is handled apart because std::clamp would let it through, and it would then spoil
      // every gain computed from this group.
      groups_[size_t(p.group)].volumeDb = std::isnan(decibels) ? kSilentDb : std::clamp(decibels, kSilentDb, kMaxDb);
      return true;
    }
  return false;
}

// Gives the value after clamping, which may differ from what setFloat() was passed. When the
// parameter is unknown, `decibels` is left untouched.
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

// Multiplies the gains from the group up to its root: a group at -20 dB under a parent at -20 dB
// gives 0.1 * 0.1 = 0.01. One silent ancestor makes the result 0, boosts can take it above 1, and
// an index out of range gives 1.
float AudioMixer::attenuation(int group) const {
  float gain = 1;
  for (int at = group; at >= 0 && at < int(groups_.size()); at = groups_[size_t(at)].parent)
    gain *= gainOf(groups_[size_t(at)].volumeDb);
  return gain;
}

}  // namespace hc
