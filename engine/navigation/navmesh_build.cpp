#include "engine/navigation/navmesh_build.h"

#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/physics.h"
#include "platform/reflect.h"
#include "platform/render.h"

namespace hc::detail {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kCacheVersion = 1;
constexpr char kCacheMagic[8] = {'H', 'C', 'N', 'A', 'V', 'M', 'S', 'H'};
constexpr unsigned short kWalkFlag = 1;
// A single tile's grid stays within this many cells a side: bigger scenes get coarser cells
// rather than builds that take seconds and tiles Detour cannot index.
constexpr float kMaxCellsPerSide = 1400;
}  // namespace

// ---------------------------------------------------------------- geometry

void NavGeometry::add(const Vector3& p) {
  vertices.push_back(p.x);
  vertices.push_back(p.y);
  vertices.push_back(p.z);
}

void NavGeometry::triangle(const Vector3& a, const Vector3& b, const Vector3& c) {
  int base = int(vertices.size() / 3);
  add(a);
  add(b);
  add(c);
  triangles.insert(triangles.end(), {base, base + 1, base + 2});
}

namespace {

// Convex shapes: each triangle is turned to face away from the shape's centre.
void convexTriangle(NavGeometry& g, const Vector3& centre, Vector3 a, Vector3 b, Vector3 c) {
  Vector3 n = Vector3::cross(b - a, c - a);
  if (Vector3::dot(n, (a + b + c) * (1.0f / 3.0f) - centre) < 0) std::swap(b, c);
  g.triangle(a, b, c);
}

// Meshes come wound either way (render meshes and collider primitives differ): a triangle is
// taken as facing up, which makes floors walkable whichever way they were made.
void meshTriangle(NavGeometry& g, Vector3 a, Vector3 b, Vector3 c) {
  if (Vector3::cross(b - a, c - a).y < 0) std::swap(b, c);
  g.triangle(a, b, c);
}

void addBox(NavGeometry& g, const Matrix4x4& m, const Vector3& centre, const Vector3& size) {
  Vector3 h = size * 0.5f;
  Vector3 p[8];
  for (int i = 0; i < 8; ++i)
    p[i] = m.multiplyPoint3x4(centre + Vector3{i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z});
  Vector3 mid = m.multiplyPoint3x4(centre);
  static const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    convexTriangle(g, mid, p[f[0]], p[f[1]], p[f[2]]);
    convexTriangle(g, mid, p[f[0]], p[f[2]], p[f[3]]);
  }
}

// A solid of revolution about `axis` through `centre`: rings of (radius, offset along axis).
void addLathe(NavGeometry& g, const Vector3& centre, const Vector3& axis, const std::vector<Vector2>& rings) {
  constexpr int kSegments = 12;
  Vector3 u = std::fabs(axis.y) < 0.9f ? Vector3::cross(axis, Vector3::up()).normalized()
                                       : Vector3::cross(axis, Vector3::right()).normalized();
  Vector3 v = Vector3::cross(axis, u);
  auto at = [&](size_t ring, int s) {
    float t = float(s) / kSegments * 2 * kPi;
    return centre + axis * rings[ring].y + (u * std::cos(t) + v * std::sin(t)) * rings[ring].x;
  };
  for (size_t r = 0; r + 1 < rings.size(); ++r)
    for (int s = 0; s < kSegments; ++s) {
      Vector3 a = at(r, s), b = at(r, s + 1), c = at(r + 1, s + 1), d = at(r + 1, s);
      if (rings[r].x > 0) convexTriangle(g, centre, a, b, c);
      if (rings[r + 1].x > 0) convexTriangle(g, centre, a, c, d);
    }
}

void addCapsule(NavGeometry& g, const Vector3& centre, const Vector3& axis, float radius, float halfLine) {
  std::vector<Vector2> rings;
  constexpr int kCap = 4;
  for (int i = 0; i <= kCap; ++i) {   // bottom cap, pole first
    float a = -kPi / 2 + kPi / 2 * float(i) / kCap;
    rings.push_back({radius * std::cos(a), -halfLine + radius * std::sin(a)});
  }
  for (int i = 0; i <= kCap; ++i) {
    float a = kPi / 2 * float(i) / kCap;
    rings.push_back({radius * std::cos(a), halfLine + radius * std::sin(a)});
  }
  rings.front().x = 0;
  rings.back().x = 0;
  addLathe(g, centre, axis, rings);
}

float maxAbs(const Vector3& s) { return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}); }

void addCollider(NavGeometry& g, const Collider& c) {
  const Transform& t = c.transform();
  Matrix4x4 m = t.localToWorldMatrix();
  Vector3 scale = t.lossyScale();
  switch (c.shape()) {
    case Collider::Shape::Box: {
      const auto& b = static_cast<const BoxCollider&>(c);
      addBox(g, m, b.center(), b.size());
      break;
    }
    case Collider::Shape::Sphere: {
      const auto& s = static_cast<const SphereCollider&>(c);
      float r = s.radius() * maxAbs(scale);
      addCapsule(g, m.multiplyPoint3x4(s.center()), Vector3::up(), r, 0);
      break;
    }
    case Collider::Shape::Capsule: {
      const auto& k = static_cast<const CapsuleCollider&>(c);
      int d = std::clamp(k.direction(), 0, 2);
      float across = d == 0 ? std::max(std::fabs(scale.y), std::fabs(scale.z))
                     : d == 1 ? std::max(std::fabs(scale.x), std::fabs(scale.z))
                              : std::max(std::fabs(scale.x), std::fabs(scale.y));
      float along = std::fabs(d == 0 ? scale.x : d == 1 ? scale.y : scale.z);
      float r = k.radius() * across;
      float half = std::max(0.0f, k.height() * along * 0.5f - r);
      Vector3 localAxis = d == 0 ? Vector3::right() : d == 1 ? Vector3::up() : Vector3::forward();
      addCapsule(g, m.multiplyPoint3x4(k.center()), t.transformDirection(localAxis).normalized(), r, half);
      break;
    }
    case Collider::Shape::Mesh: {
      const auto& mc = static_cast<const MeshCollider&>(c);
      std::vector<Vector3> v;
      std::vector<int> idx;
      Vector3 h = mc.primitiveSize() * 0.5f;
      switch (mc.primitive()) {
        case MeshPrimitive::Custom: v = mc.vertices(); idx = mc.indices(); break;
        case MeshPrimitive::Plane:
          v = {{-h.x, 0, -h.z}, {h.x, 0, -h.z}, {h.x, 0, h.z}, {-h.x, 0, h.z}};
          idx = {0, 1, 2, 0, 2, 3};
          break;
        case MeshPrimitive::Box: addBox(g, m, Vector3::zero(), mc.primitiveSize()); return;
      }
      for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        int a = idx[i], b = idx[i + 1], cc = idx[i + 2];
        if (std::min({a, b, cc}) < 0 || std::max({a, b, cc}) >= int(v.size())) continue;
        meshTriangle(g, m.multiplyPoint3x4(v[size_t(a)]), m.multiplyPoint3x4(v[size_t(b)]), m.multiplyPoint3x4(v[size_t(cc)]));
      }
      break;
    }
  }
}

void addRenderMesh(NavGeometry& g, const MeshFilter& f) {
  const Mesh& mesh = f.mesh();
  Matrix4x4 m = f.transform().localToWorldMatrix();
  auto world = [&](uint32_t i) { return m.multiplyPoint3x4(Vector3::scale(mesh.vertices[i].position, f.size)); };
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
    meshTriangle(g, world(mesh.indices[i]), world(mesh.indices[i + 1]), world(mesh.indices[i + 2]));
}

bool isStaticCollider(const Collider& c) {
  if (c.isTrigger() || !c.enabled()) return false;
  return c.getComponentInParent<PhysicsBody>() == nullptr;
}

void walk(GameObject& o, NavGeometry& g, const NavigationSettings*& settings) {
  if (!o.activeInHierarchy()) return;
  if (!settings) settings = o.getComponent<NavigationSettings>();
  const bool marked = o.getComponent<NavigationStatic>() != nullptr;
  bool any = false;
  for (Collider* c : o.getComponents<Collider>()) {
    if (c->isTrigger() || !c->enabled()) continue;
    any = true;
    if (marked || isStaticCollider(*c)) addCollider(g, *c);
  }
  if (marked && !any)
    if (const MeshFilter* f = o.getComponent<MeshFilter>()) addRenderMesh(g, *f);
  for (Transform* child : o.transform().children()) walk(child->gameObject(), g, settings);
}

}  // namespace

void collectSceneGeometry(NavGeometry& out, NavBuildSettings& settings) {
  out = {};
  const NavigationSettings* found = nullptr;
  for (GameObject* root : SceneManager::rootObjects()) walk(*root, out, found);
  settings = {};
  if (found) {
    settings.agentRadius = std::max(0.0f, found->agentRadius);
    settings.agentHeight = std::max(0.1f, found->agentHeight);
    settings.agentMaxClimb = std::max(0.0f, found->agentMaxClimb);
    settings.agentMaxSlope = std::clamp(found->agentMaxSlope, 0.0f, 89.0f);
    settings.cellSize = std::max(0.0f, found->cellSize);
  }
}

// ---------------------------------------------------------------- the build

namespace {

// Recast's intermediate results, freed whatever way the build ends.
struct RecastStage {
  rcHeightfield* solid = nullptr;
  rcCompactHeightfield* compact = nullptr;
  rcContourSet* contours = nullptr;
  rcPolyMesh* polys = nullptr;
  rcPolyMeshDetail* detail = nullptr;
  ~RecastStage() {
    rcFreeHeightField(solid);
    rcFreeCompactHeightfield(compact);
    rcFreeContourSet(contours);
    rcFreePolyMesh(polys);
    rcFreePolyMeshDetail(detail);
  }
};

}  // namespace

Status buildNavMeshData(const NavGeometry& geometry, const NavBuildSettings& s, NavMeshData& out) {
  out = {};
  if (geometry.empty()) return {};
  rcContext ctx(false);
  const int nverts = int(geometry.vertices.size() / 3);
  const int ntris = int(geometry.triangles.size() / 3);

  rcConfig cfg{};
  rcCalcBounds(geometry.vertices.data(), nverts, cfg.bmin, cfg.bmax);
  // Room above the highest surface for an agent to stand on it.
  cfg.bmax[1] += s.agentHeight;
  float span = std::max(cfg.bmax[0] - cfg.bmin[0], cfg.bmax[2] - cfg.bmin[2]);
  float cs = s.cellSize > 0 ? s.cellSize : std::max(0.05f, s.agentRadius / 3);
  cs = std::max(cs, span / kMaxCellsPerSide);
  const float ch = std::clamp(cs * 0.5f, 0.05f, 0.2f);
  cfg.cs = cs;
  cfg.ch = ch;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  cfg.walkableHeight = std::max(3, int(std::ceil(s.agentHeight / ch)));
  cfg.walkableClimb = int(std::floor(s.agentMaxClimb / ch));
  cfg.walkableRadius = int(std::ceil(s.agentRadius / cs));
  cfg.maxEdgeLen = int(12.0f / cs);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = cs * 6;
  cfg.detailSampleMaxError = ch;
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  RecastStage st;
  st.solid = rcAllocHeightfield();
  if (!st.solid || !rcCreateHeightfield(&ctx, *st.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return Status::failure("navigation mesh: out of memory for the height field");
  std::vector<unsigned char> areas(size_t(ntris), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, geometry.vertices.data(), nverts, geometry.triangles.data(),
                          ntris, areas.data());
  if (!rcRasterizeTriangles(&ctx, geometry.vertices.data(), nverts, geometry.triangles.data(), areas.data(), ntris,
                            *st.solid, cfg.walkableClimb))
    return Status::failure("navigation mesh: the triangles could not be rasterised");
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *st.solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *st.solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *st.solid);

  st.compact = rcAllocCompactHeightfield();
  if (!st.compact || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *st.solid, *st.compact))
    return Status::failure("navigation mesh: the compact height field could not be built");
  rcFreeHeightField(st.solid);
  st.solid = nullptr;
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *st.compact) || !rcBuildDistanceField(&ctx, *st.compact) ||
      !rcBuildRegions(&ctx, *st.compact, 0, cfg.minRegionArea, cfg.mergeRegionArea))
    return Status::failure("navigation mesh: regions could not be built");

  st.contours = rcAllocContourSet();
  if (!st.contours || !rcBuildContours(&ctx, *st.compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *st.contours))
    return Status::failure("navigation mesh: contours could not be built");
  if (st.contours->nconts == 0) return {};   // nothing walkable
  st.polys = rcAllocPolyMesh();
  if (!st.polys || !rcBuildPolyMesh(&ctx, *st.contours, cfg.maxVertsPerPoly, *st.polys))
    return Status::failure("navigation mesh: polygons could not be built");
  st.detail = rcAllocPolyMeshDetail();
  if (!st.detail || !rcBuildPolyMeshDetail(&ctx, *st.polys, *st.compact, cfg.detailSampleDist, cfg.detailSampleMaxError,
                                           *st.detail))
    return Status::failure("navigation mesh: the detail mesh could not be built");
  if (st.polys->npolys == 0) return {};
  if (st.polys->nverts >= 0xffff)
    return Status::failure("navigation mesh: too many vertices for one tile (" + std::to_string(st.polys->nverts) + ")");
  for (int i = 0; i < st.polys->npolys; ++i)
    st.polys->flags[i] = st.polys->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

  dtNavMeshCreateParams p{};
  p.verts = st.polys->verts;
  p.vertCount = st.polys->nverts;
  p.polys = st.polys->polys;
  p.polyAreas = st.polys->areas;
  p.polyFlags = st.polys->flags;
  p.polyCount = st.polys->npolys;
  p.nvp = st.polys->nvp;
  p.detailMeshes = st.detail->meshes;
  p.detailVerts = st.detail->verts;
  p.detailVertsCount = st.detail->nverts;
  p.detailTris = st.detail->tris;
  p.detailTriCount = st.detail->ntris;
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentMaxClimb;
  rcVcopy(p.bmin, st.polys->bmin);
  rcVcopy(p.bmax, st.polys->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  if (!dtCreateNavMeshData(&p, &out.data, &out.size))
    return Status::failure("navigation mesh: Detour refused the polygons");
  out.cellSize = cs;
  out.polygons = st.polys->npolys;
  return {};
}

// ---------------------------------------------------------------- the cache

uint64_t sceneHash(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull ^ kCacheVersion;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string cachePathOf(const std::string& sceneName) {
  return Assets::generatedRoot() + "/navigation/" + sceneName + ".navmesh";
}

namespace {
struct CacheHeader {
  char magic[8];
  uint32_t version;
  uint32_t size;
  uint64_t hash;
};
}  // namespace

Status writeNavCache(const std::string& path, uint64_t hash, const NavMeshData& data) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // Written aside and renamed, so that a reader never sees half a file.
  const std::string temp = path + ".part";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) return Status::failure("cannot write " + temp);
    CacheHeader h{};
    std::memcpy(h.magic, kCacheMagic, sizeof h.magic);
    h.version = kCacheVersion;
    h.size = uint32_t(data.size);
    h.hash = hash;
    f.write(reinterpret_cast<const char*>(&h), sizeof h);
    if (data.size > 0) f.write(reinterpret_cast<const char*>(data.data), data.size);
    if (!f) return Status::failure("cannot write " + temp);
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) return Status::failure("cannot write " + path + ": " + ec.message());
  return {};
}

Status readNavCache(const std::string& path, uint64_t expectedHash, NavMeshData& out, bool& found) {
  out = {};
  std::ifstream f(path, std::ios::binary);
  found = bool(f);
  if (!f) return Status::failure("no cache at " + path);
  CacheHeader h{};
  f.read(reinterpret_cast<char*>(&h), sizeof h);
  if (!f || std::memcmp(h.magic, kCacheMagic, sizeof h.magic) != 0 || h.version != kCacheVersion)
    return Status::failure(path + " is not a navigation cache of this version");
  if (h.hash != expectedHash) return Status::failure(path + " was made from another version of the scene");
  if (h.size == 0) return {};
  if (h.size > (1u << 30)) return Status::failure(path + " is damaged");
  auto* bytes = static_cast<unsigned char*>(dtAlloc(h.size, DT_ALLOC_PERM));
  if (!bytes) return Status::failure("out of memory reading " + path);
  f.read(reinterpret_cast<char*>(bytes), h.size);
  if (!f || f.gcount() != std::streamsize(h.size)) {
    dtFree(bytes);
    return Status::failure(path + " is cut short");
  }
  out.data = bytes;
  out.size = int(h.size);
  return {};
}

}  // namespace hc::detail
