// Skeleton and clip files: read, checked completely, refused with one message naming the file,
// the place and the problem.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/asset_json.h"
#include "platform/animation.h"
#include "platform/log.h"

namespace hc {

using json = nlohmann::json;
using namespace assetjson;

// ---------------------------------------------------------------- skeletons

const AssetKind& Skeleton::assetKind() {
  static const AssetKind kind{"skeleton", "skeletons", ".json"};
  return kind;
}

// A linear scan for an exact name, giving -1 on a miss. During parse it sees only the joints added
// so far, which is what enforces unique names and parents that come first.
int Skeleton::jointIndex(std::string_view name) const {
  for (size_t i = 0; i < joints.size(); ++i)
    if (joints[i].name == name) return int(i);
  return -1;
}

// A joint counts as under itself, so masking a joint includes that joint. The climb ends because
// the root's parent is negative.
bool Skeleton::isUnder(int j, int ancestor) const {
  while (j >= 0) {
    if (j == ancestor) return true;
    j = joints[size_t(j)].parent;
  }
  return false;
}

// Relies on parents standing before their children, so global[parent] is ready when it is needed.
// In the bind pose, a joint's global matrix times its inverse bind is the identity, which leaves
// the mesh undeformed.
void Skeleton::computeInverseBind() {
  std::vector<Matrix4x4> global(joints.size());
  inverseBind.resize(joints.size());
  for (size_t i = 0; i < joints.size(); ++i) {
    const Joint& j = joints[i];
    Matrix4x4 local = Matrix4x4::trs(j.bind.position, j.bind.rotation, Vector3::one());
    global[i] = j.parent < 0 ? local : global[size_t(j.parent)] * local;
    inverseBind[i] = global[i].inverse();
  }
}

// Returns null with the reason in `status` when a check fails. The code after each bad() counts on
// it not returning.
std::shared_ptr<Skeleton> Skeleton::parse(const std::string& source, const std::string& file, Status& status) {
  auto s = std::make_shared<Skeleton>();
  s->source = file;
  status = readDocument(source, file, [&](const json& doc) {
    onlyKeys(doc, "", {"joints"});
    const json& items = list(doc, "joints", "", true);
    if (items.empty()) bad("joints", "a skeleton needs at least one joint");
    if (items.size() > size_t(kMaxJoints))
      bad("joints", "at most " + std::to_string(kMaxJoints) + " joints, found " + std::to_string(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
      std::string place = at("", "joints", i);
      const json& j = items[i];
      onlyKeys(j, place, {"name", "parent", "position", "rotation"});
      Joint joint;
      joint.name = text(j, "name", place, true);
      if (s->jointIndex(joint.name) >= 0) bad(at(place, "name"), "a joint named \"" + joint.name + "\" is declared already");
      // An explicit null counts the same as no parent. A first joint that names a parent is
      // refused by the lookup, as nothing precedes it, so joint 0 is the root and the only one.
      const json* parent = member(j, "parent");
      if (parent && !parent->is_null()) {
        std::string p = text(j, "parent", place, true);
        // A parent found here has a lower index than its child. The forward passes in
        // computeInverseBind and in pose.cpp depend on this.
        joint.parent = s->jointIndex(p);
        if (joint.parent < 0) bad(at(place, "parent"), "no earlier joint named \"" + p + "\" (parents come first)");
      } else if (i > 0) {
        bad(place, "only the first joint is the root; this one needs a \"parent\"");
      }
      joint.bind.position = vector3(j, "position", place, Vector3::zero());
      joint.bind.rotation = quaternion(j, "rotation", place);
      s->joints.push_back(std::move(joint));
    }
  });
  if (!status) return nullptr;
  // Done only once the whole document has passed, when every parent index is known to be valid.
  s->computeInverseBind();
  return s;
}

std::shared_ptr<Skeleton> Skeleton::loadAsset(const std::string& path, Status& status) {
  return loadText<Skeleton>(path, status, [](const std::string& t, const std::string& f, Status& st) { return parse(t, f, st); });
}

// ---------------------------------------------------------------- clips

const AssetKind& AnimationClip::assetKind() {
  static const AssetKind kind{"animation clip", "clips", ".json"};
  return kind;
}

namespace {

// Ascending key times within the clip; `place` names the list.
std::vector<float> keyTimes(const json& obj, const std::string& place, float length) {
  const json& times = list(obj, "times", place, true);
  if (times.empty()) bad(at(place, "times"), "needs at least one key");
  std::vector<float> out;
  out.reserve(times.size());
  for (size_t k = 0; k < times.size(); ++k) {
    std::string p = at(place, "times", k);
    if (!times[k].is_number()) bad(p, "expected a number, found " + describe(times[k]));
    double t = times[k].get<double>();
    // A little slack at the end allows for rounding in the file: with a length of 1.2, a key at
    // 1.20005 is accepted and stored as 1.2.
    if (!std::isfinite(t) || t < 0 || t > length + 1e-4)
      bad(p, "must be from 0 to the clip's length " + json(length).dump() + ", found " + times[k].dump());
    // Compared as floats, because two different doubles in the file may round to the same float.
    if (!out.empty() && float(t) <= out.back()) bad(p, "key times must rise, found " + times[k].dump() + " after " + json(out.back()).dump());
    out.push_back(std::min(float(t), length));
  }
  return out;
}

// Reads one unbroken list holding a fixed group of numbers per key: 3 keys need 12 numbers for
// rotations, or 9 for offsets. A wrong count is refused first, so callers can index the groups
// without further checks.
std::vector<float> flatNumbers(const json& obj, const char* key, const std::string& place, size_t expected) {
  const json& values = list(obj, key, place, true);
  if (values.size() != expected)
    bad(at(place, key), "expected " + std::to_string(expected) + " numbers (one group per key time), found " +
                            std::to_string(values.size()));
  std::vector<float> out(expected);
  for (size_t k = 0; k < expected; ++k) {
    if (!values[k].is_number() || !std::isfinite(values[k].get<double>()))
      bad(at(place, key, k), "expected a number, found " + describe(values[k]));
    out[k] = values[k].get<float>();
  }
  return out;
}

// Index of the last key at or before t (0 when t is before the first).
size_t keyBefore(const std::vector<float>& times, float t) {
  // With keys at 0, 0.5 and 1 and t = 0.5, upper_bound finds the key at 1, so the answer is index
  // 1: a key exactly at t counts as before it.
  auto it = std::upper_bound(times.begin(), times.end(), t);
  return it == times.begin() ? 0 : size_t(it - times.begin()) - 1;
}

// The same short-arc blend as in pose.cpp; both sit in unnamed namespaces, so the two definitions
// do not clash.
Quaternion nlerp(Quaternion a, Quaternion b, float t) {
  if (Quaternion::dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
  Quaternion q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
  float n = std::sqrt(Quaternion::dot(q, q));
  return n > 0 ? Quaternion{q.x / n, q.y / n, q.z / n, q.w / n} : a;
}

// The pair of keys around t and the factor between them, looping back to the first key.
template <class T, class Mix>
T sampleKeys(const std::vector<float>& times, const std::vector<T>& values, float t, float length, bool looping, Mix mix) {
  const size_t n = times.size();
  // A single key holds for the whole clip, and a clip that does not loop holds its first key until
  // that time is reached.
  if (n == 1 || (!looping && t <= times.front())) return values.front();
  if (t >= times.back()) {
    if (!looping) return values.back();
    // The gap across the seam runs from the last key to the end and on to the first key. With
    // length 2 and keys from 0.3 to 1.8 it is 0.5, so t = 1.9 gives a factor of 0.2.
    float span = length - times.back() + times.front();
    float f = span > 0 ? (t - times.back()) / span : 0;
    return mix(values.back(), values.front(), std::clamp(f, 0.0f, 1.0f));
  }
  if (t < times.front()) {   // looping: between the last key of the pass before and the first
    float span = length - times.back() + times.front();
    // Continues the same gap after the wrap by adding one length: in that example t = 0.1 gives
    // (0.1 + 2 - 1.8) / 0.5 = 0.6. Both branches give 0.4 at the seam itself, so the loop does not
    // jump.
    float f = span > 0 ? (t + length - times.back()) / span : 1;
    return mix(values.back(), values.front(), std::clamp(f, 0.0f, 1.0f));
  }
  // Here t is at or after the first key and before the last, so k + 1 exists and its time is later
  // than t.
  size_t k = keyBefore(times, t);
  float f = (t - times[k]) / (times[k + 1] - times[k]);
  return mix(values[k], values[k + 1], f);
}

}  // namespace

// Negative and NaN times become 0. Without looping the clip holds its end; with looping a whole
// number of lengths wraps to 0, so a 1-second clip at 2.5 is read at 0.5.
float AnimationClip::localTime(double time, bool looping) const {
  if (!(time > 0)) return 0;
  if (!looping) return float(std::min(time, double(length)));
  double t = std::fmod(time, double(length));
  return float(t);
}

// Writes only what the clip animates and leaves the rest of `pose` alone, which sampleState uses
// to let lower layers show through. `binding` must hold one entry per track, in track order, as
// bind() builds it.
void AnimationClip::sample(double time, bool looping, const int* binding, const Skeleton& skeleton, JointPose* pose) const {
  const float t = localTime(time, looping);
  for (size_t k = 0; k < tracks.size(); ++k) {
    int j = binding[k];
    if (j < 0) continue;
    const Track& tr = tracks[k];
    pose[j].rotation = sampleKeys(tr.times, tr.rotations, t, length, looping, nlerp);
  }
  if (!rootTimes.empty()) {
    Vector3 offset = sampleKeys(rootTimes, rootOffsets, t, length, looping,
                                [](Vector3 a, Vector3 b, float f) { return Vector3::lerpUnclamped(a, b, f); });
    // The offset is added to the bind position, not to the position already in `pose`, so sampling
    // repeatedly does not drift.
    pose[0].position = skeleton.joints[0].bind.position + offset;
  }
}

// Keeps an entry of -1 for a joint the skeleton lacks, so positions still match the tracks; sample
// skips those.
std::vector<int> AnimationClip::bind(const Skeleton& skeleton) const {
  std::vector<int> out(tracks.size());
  for (size_t k = 0; k < tracks.size(); ++k) out[k] = skeleton.jointIndex(tracks[k].joint);
  return out;
}

std::shared_ptr<AnimationClip> AnimationClip::parse(const std::string& source, const std::string& file, Status& status) {
  auto c = std::make_shared<AnimationClip>();
  c->source = file;
  status = readDocument(source, file, [&](const json& doc) {
    onlyKeys(doc, "", {"length", "loop", "tracks", "root"});
    if (!member(doc, "length")) bad("", "missing \"length\"");
    c->length = number(doc, "length", "", 1, 0, kNoLimit);
    // A length of 0 would make the fmod in localTime return NaN.
    if (c->length <= 0) bad("length", "must be above 0 seconds");
    c->loop = flag(doc, "loop", "", true);
    const json& trackList = list(doc, "tracks", "", true);
    for (size_t i = 0; i < trackList.size(); ++i) {
      std::string place = at("", "tracks", i);
      onlyKeys(trackList[i], place, {"joint", "times", "rotations"});
      Track tr;
      tr.joint = text(trackList[i], "joint", place, true);
      // With two tracks for one joint, the later would overwrite the earlier in sample.
      for (const Track& other : c->tracks)
        if (other.joint == tr.joint) bad(at(place, "joint"), "joint \"" + tr.joint + "\" has a track already");
      tr.times = keyTimes(trackList[i], place, c->length);
      std::vector<float> q = flatNumbers(trackList[i], "rotations", place, tr.times.size() * 4);
      for (size_t k = 0; k < tr.times.size(); ++k) {
        // Numbers are in x, y, z, w order. They are scaled to unit length because the blends and
        // conjugates expect it: 0, 0, 0, 2 is stored as 0, 0, 0, 1. A near-zero quaternion has no
        // direction to scale, so it is refused.
        Quaternion r{q[k * 4], q[k * 4 + 1], q[k * 4 + 2], q[k * 4 + 3]};
        float n = std::sqrt(Quaternion::dot(r, r));
        if (!(n > 1e-6f)) bad(at(place, "rotations", k * 4), "key " + std::to_string(k) + " is not a rotation (zero quaternion)");
        tr.rotations.push_back({r.x / n, r.y / n, r.z / n, r.w / n});
      }
      c->tracks.push_back(std::move(tr));
    }
    // Without a root the times stay empty, and sample leaves the root joint's position untouched.
    if (const json* root = member(doc, "root")) {
      onlyKeys(*root, "root", {"times", "offsets"});
      c->rootTimes = keyTimes(*root, "root", c->length);
      std::vector<float> o = flatNumbers(*root, "offsets", "root", c->rootTimes.size() * 3);
      for (size_t k = 0; k < c->rootTimes.size(); ++k) c->rootOffsets.push_back({o[k * 3], o[k * 3 + 1], o[k * 3 + 2]});
    }
  });
  return status ? c : nullptr;
}

std::shared_ptr<AnimationClip> AnimationClip::loadAsset(const std::string& path, Status& status) {
  return loadText<AnimationClip>(path, status,
                                 [](const std::string& t, const std::string& f, Status& st) { return parse(t, f, st); });
}

}  // namespace hc
