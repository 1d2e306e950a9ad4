// Mesh files, rigid (generated vehicles and props) and skinned (characters): read, checked
// completely and refused with one message naming the file, the place and the problem.
#include <cmath>

#include "engine/core/asset_json.h"
#include "platform/animation.h"
#include "platform/render.h"

namespace hc {

using json = nlohmann::json;
using namespace assetjson;

namespace {

// Turns JSON mesh documents into Mesh and SkinnedMesh objects, refusing a document at the first
// thing that does not fit. Both parsers work inside the callback given to readDocument, and the
// code after a bad() call relies on that call not returning. readCommon() handles what the two
// kinds share and runs before the per-vertex work, because the vertex count it takes from the
// positions is what the other lists are measured against. The skinned parser then adds a skeleton,
// joints and weights. A refused document leaves its reason in the status and yields null.
std::vector<float> numbers(const json& doc, const char* key, size_t groupSize, size_t expectedGroups, bool required) {
  const json& values = list(doc, key, "", required);
  // An optional list without values comes back empty, which the parsers read as "no uvs".
  if (!required && values.empty()) return {};
  if (values.size() % groupSize != 0)
    bad(key, "expected groups of " + std::to_string(groupSize) + " numbers, found " + std::to_string(values.size()) + " numbers");
  // Zero accepts any number of groups; the positions use it, since they are what sets the count.
  if (expectedGroups && values.size() / groupSize != expectedGroups)
    bad(key, "expected " + std::to_string(expectedGroups) + " groups (one per vertex), found " +
                 std::to_string(values.size() / groupSize));
  std::vector<float> out(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const json& v = values[i];
    if (!v.is_number() || !std::isfinite(v.get<double>())) bad(at("", key, i), "expected a number, found " + describe(v));
    out[i] = v.get<float>();
  }
  return out;
}

// Positions, normals, uvs and parts, common to both kinds; fills `pos`, `nor`, `uv` and the parts.
struct Common {
  // Flat lists: vertex i starts at i * 3 in pos and nor and at i * 2 in uv. uv is either empty or
  // complete.
  std::vector<float> pos, nor, uv;
  // The triangles of the parts end to end; each part records where its run starts and how long it
  // is.
  std::vector<uint32_t> indices;
  std::vector<Mesh::Part> parts;
  size_t count = 0;
};

void readCommon(const json& doc, Common& c) {
  c.pos = numbers(doc, "positions", 3, 0, true);
  c.count = c.pos.size() / 3;
  if (c.count == 0) bad("positions", "a mesh needs at least one vertex");
  c.nor = numbers(doc, "normals", 3, c.count, true);
  c.uv = numbers(doc, "uvs", 2, c.count, false);
  const json& parts = list(doc, "parts", "", true);
  if (parts.empty()) bad("parts", "a mesh needs at least one part (material slot)");
  for (size_t p = 0; p < parts.size(); ++p) {
    std::string place = at("", "parts", p);
    onlyKeys(parts[p], place, {"name", "indices"});
    if (member(parts[p], "name")) text(parts[p], "name", place, true);
    const json& idx = list(parts[p], "indices", place, true);
    if (idx.size() % 3 != 0) bad(at(place, "indices"), "expected whole triangles (a multiple of 3), found " + std::to_string(idx.size()));
    // Must come before the loop below appends anything, while the size of c.indices is still this
    // part's first index.
    Mesh::Part part{uint32_t(c.indices.size()), uint32_t(idx.size())};
    for (size_t k = 0; k < idx.size(); ++k) {
      // The type test comes first: it turns away -1, 2.0 and strings before the value is read as
      // unsigned. The limit then keeps each index inside the vertex list.
      if (!idx[k].is_number_unsigned() || idx[k].get<uint64_t>() >= c.count)
        bad(at(place, "indices", k), "expected a vertex index below " + std::to_string(c.count) + ", found " + describe(idx[k]));
      c.indices.push_back(uint32_t(idx[k].get<uint64_t>()));
    }
    c.parts.push_back(part);
  }
}

// The box starts inside out so that the first position sets both corners. The callers have already
// made sure there is at least one vertex.
Bounds boundsOf(const std::vector<float>& pos) {
  Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (size_t i = 0; i + 2 < pos.size(); i += 3) {
    lo = Vector3::min(lo, {pos[i], pos[i + 1], pos[i + 2]});
    hi = Vector3::max(hi, {pos[i], pos[i + 1], pos[i + 2]});
  }
  return Bounds::fromMinMax(lo, hi);
}

// Files may hold normals of any length: (0, 0, 2) becomes (0, 0, 1). One too short to have a
// direction becomes up, which avoids dividing by zero.
Vector3 unit(const std::vector<float>& v, size_t i) {
  Vector3 n{v[i * 3], v[i * 3 + 1], v[i * 3 + 2]};
  float l = n.length();
  return l > 1e-8f ? n / l : Vector3::up();
}

}  // namespace

// ---------------------------------------------------------------- rigid meshes

const AssetKind& Mesh::assetKind() {
  static const AssetKind kind{"mesh", "meshes", ".json"};
  return kind;
}

// The callback fills m directly, so a failure can leave it half filled; the null return keeps that
// from the caller.
std::shared_ptr<Mesh> Mesh::parse(const std::string& source, const std::string& file, Status& status) {
  auto m = std::make_shared<Mesh>();
  status = readDocument(source, file, [&](const json& doc) {
    onlyKeys(doc, "", {"positions", "normals", "uvs", "parts"});
    Common c;
    readCommon(doc, c);
    m->vertices.resize(c.count);
    for (size_t i = 0; i < c.count; ++i) {
      m->vertices[i].position = {c.pos[i * 3], c.pos[i * 3 + 1], c.pos[i * 3 + 2]};
      m->vertices[i].normal = unit(c.nor, i);
      // Without uvs in the file, the vertices keep their default uv.
      if (!c.uv.empty()) m->vertices[i].uv = {c.uv[i * 2], c.uv[i * 2 + 1]};
    }
    m->indices = std::move(c.indices);
    m->parts = std::move(c.parts);
    m->bounds = boundsOf(c.pos);
  });
  return status ? m : nullptr;
}

std::shared_ptr<Mesh> Mesh::loadAsset(const std::string& path, Status& status) {
  return loadText<Mesh>(path, status, [](const std::string& t, const std::string& f, Status& s) { return parse(t, f, s); });
}

// ---------------------------------------------------------------- skinned meshes

const AssetKind& SkinnedMesh::assetKind() {
  static const AssetKind kind{"skinned mesh", "skinned", ".json"};
  return kind;
}

// A caller may pass the skeleton in. The file must still name one, but the name is then not looked
// up; with a null skeleton it is loaded by that name.
std::shared_ptr<SkinnedMesh> SkinnedMesh::parse(const std::string& source, const std::string& file, Status& status,
                                                std::shared_ptr<const Skeleton> skeleton) {
  auto m = std::make_shared<SkinnedMesh>();
  m->source = file;
  status = readDocument(source, file, [&](const json& doc) {
    onlyKeys(doc, "", {"skeleton", "positions", "normals", "uvs", "joints", "weights", "parts"});
    m->skeletonName = text(doc, "skeleton", "", true);
    if (!skeleton) {
      // Asking first whether the asset exists separates a wrong name from a skeleton file that was
      // found but refused.
      if (!Assets::exists(Skeleton::assetKind(), m->skeletonName)) bad("skeleton", "no skeleton named \"" + m->skeletonName + "\"");
      skeleton = Assets::load<Skeleton>(m->skeletonName);
      if (!skeleton) bad("skeleton", "skeleton \"" + m->skeletonName + "\" is refused (see the log)");
    }
    m->skeleton = skeleton;
    Common c;
    readCommon(doc, c);
    const json& joints = list(doc, "joints", "", true);
    // Joints are not read through numbers(), because they must be whole numbers below the joint
    // count. Slot k of vertex i is at i * 4 + k, the same layout as the weights.
    if (joints.size() != c.count * 4)
      bad("joints", "expected 4 joint indices per vertex (" + std::to_string(c.count * 4) + "), found " + std::to_string(joints.size()));
    std::vector<float> weights = numbers(doc, "weights", 4, c.count, true);
    const size_t jointCount = skeleton->joints.size();
    m->vertices.resize(c.count);
    for (size_t i = 0; i < c.count; ++i) {
      SkinnedVertex& v = m->vertices[i];
      v.position = {c.pos[i * 3], c.pos[i * 3 + 1], c.pos[i * 3 + 2]};
      v.normal = unit(c.nor, i);
      if (!c.uv.empty()) v.uv = {c.uv[i * 2], c.uv[i * 2 + 1]};
      float sum = 0;
      for (int k = 0; k < 4; ++k) {
        const json& j = joints[i * 4 + size_t(k)];
        if (!j.is_number_unsigned() || j.get<uint64_t>() >= jointCount)
          bad(at("", "joints", i * 4 + size_t(k)),
              "expected a joint index below " + std::to_string(jointCount) + " (skeleton \"" + m->skeletonName + "\"), found " + describe(j));
        v.joints[k] = uint8_t(j.get<uint64_t>());
        float w = weights[i * 4 + size_t(k)];
        if (w < 0) bad(at("", "weights", i * 4 + size_t(k)), "weights cannot be negative, found " + json(w).dump());
        v.weights[k] = w;
        sum += w;
      }
      // Checked before the division below, which needs a sum above zero.
      if (!(sum > 1e-6f)) bad(at("", "weights", i * 4), "vertex " + std::to_string(i) + " has no weight on any joint");
      // Files may use any scale: weights 2, 1, 1, 0 add up to 4 and become 0.5, 0.25, 0.25, 0.
      for (float& w : v.weights) w /= sum;
    }
    m->indices = std::move(c.indices);
    m->parts = std::move(c.parts);
    m->bounds = boundsOf(c.pos);
  });
  return status ? m : nullptr;
}

std::shared_ptr<SkinnedMesh> SkinnedMesh::loadAsset(const std::string& path, Status& status) {
  return loadText<SkinnedMesh>(path, status,
                               [](const std::string& t, const std::string& f, Status& s) { return parse(t, f, s); });
}

}  // namespace hc
