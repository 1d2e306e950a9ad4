/*
 * Turns the static geometry of the active scene into tiled Detour navigation data and keeps that
 * data in cache files. collectSceneGeometry walks the scene into one list of world-space triangles
 * and reads the settings; buildNavMeshData sorts the triangles into square tiles, runs the Recast
 * steps on each, possibly on several threads, and gathers the results in a NavMeshData that owns
 * the tile memory. geometryHash over the same triangles and settings ties a cache to its source:
 * writeNavCache stores the hash and readNavCache refuses a file that carries another. Failures
 * come back as a Status, with no tiles left in the output.
 */
#include "engine/navigation/navmesh_build.h"

#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/physics.h"
#include "platform/reflect.h"
#include "platform/render.h"

namespace hc::detail {

namespace {
constexpr float kPi = 3.14159265358979f;
// Also seeds Fnv, so a new number changes every geometry hash and with it the file names in the
// user cache. Raise it whenever CacheHeader, TileHeader or the meaning of the tiles changes.
constexpr uint32_t kCacheVersion = 2;   // 2: tiled
constexpr char kCacheMagic[8] = {'H', 'C', 'N', 'A', 'V', 'M', 'S', 'H'};
// Set on walkable polygons in buildTile. Detour's query filter passes a polygon only when its
// flags share a bit with the filter's, so one with flags 0 is never walked on.
constexpr unsigned short kWalkFlag = 1;
}  // namespace

// ---------------------------------------------------------------- geometry

void NavGeometry::add(const Vector3& p) {
  vertices.push_back(p.x);
  vertices.push_back(p.y);
  vertices.push_back(p.z);
}

// Each triangle brings three vertices of its own; corners shared with a neighbour are stored
// again. With 12 floats present, base is 4 and the new indices are 4, 5 and 6.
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
  // The winding matters because rcMarkWalkableTriangles judges by the normal's upward part.
  // Testing the world-space points also copes with mirrored scales, which would turn a fixed
  // winding inside out, and keeps the underside of a solid facing down and so not walkable.
  Vector3 n = Vector3::cross(b - a, c - a);
  if (Vector3::dot(n, (a + b + c) * (1.0f / 3.0f) - centre) < 0) std::swap(b, c);
  g.triangle(a, b, c);
}

// Meshes come wound either way (render meshes and collider primitives differ): a triangle is
// taken as facing up, which makes floors walkable whichever way they were made.
void meshTriangle(NavGeometry& g, Vector3 a, Vector3 b, Vector3 c) {
  // For a = (0,0,0), b = (1,0,0), c = (0,0,1) the cross product is (0,-1,0), so b and c change
  // places and the normal points up.
  if (Vector3::cross(b - a, c - a).y < 0) std::swap(b, c);
  g.triangle(a, b, c);
}

// Corner i takes its signs from its bits: 1 for +x, 2 for +y, 4 for +z, so corner 5 is (+x, -y,
// +z). Each face lists its corners around the rim, which lets it split along the diagonal from the
// first to the third. The faces are not wound alike; convexTriangle settles that.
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
  // u must be perpendicular to the axis. A nearly vertical axis is crossed with right instead of
  // up, since the cross product of two parallel vectors is zero and has no direction. The axis
  // itself must have unit length, or the offsets along it would be stretched.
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
      // The first triangle has its edge on ring r, the second on ring r + 1. On a ring of radius 0
      // that edge shrinks to a point, so the triangle is left out and the pole becomes a fan of
      // 12.
      if (rings[r].x > 0) convexTriangle(g, centre, a, b, c);
      if (rings[r + 1].x > 0) convexTriangle(g, centre, a, c, d);
    }
}

// The caps give five rings each, at steps of 22.5 degrees, and the straight side lies between the
// fifth and the sixth ring. That makes 9 bands of 24 triangles, less 12 at each pole: 192 in all.
// A halfLine of 0 gives a sphere.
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
  // The cosine of a rounded quarter turn is not exactly 0, and addLathe tells a pole by its radius
  // being exactly 0 or less.
  rings.front().x = 0;
  rings.back().x = 0;
  addLathe(g, centre, axis, rings);
}

// A sphere stays a sphere under uneven scale: it grows by the largest axis, whatever its sign.
// Scale (1, -3, 2) turns radius 0.5 into 1.5.
float maxAbs(const Vector3& s) { return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}); }

// Boxes and meshes go through the full matrix. Spheres and capsules only have their centre
// transformed, while radius and length are scaled here by hand, so that they stay round under
// uneven scale.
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
      // The height counts both caps, so the straight part is what remains after them. Height 2
      // with radius 0.5 leaves 0.5 each way from the centre; height 1 with radius 1 would give
      // -0.5 and becomes 0, a sphere.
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
        // A box returns early because it has to face outwards from its centre. Through
        // meshTriangle below its underside would be turned upwards and count as floor.
        case MeshPrimitive::Box: addBox(g, m, Vector3::zero(), mc.primitiveSize()); return;
      }
      for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        int a = idx[i], b = idx[i + 1], cc = idx[i + 2];
        // A triangle that names a vertex outside the list is dropped by itself and the rest of the
        // mesh stays. One or two indices left over at the end are ignored by the loop.
        if (std::min({a, b, cc}) < 0 || std::max({a, b, cc}) >= int(v.size())) continue;
        meshTriangle(g, m.multiplyPoint3x4(v[size_t(a)]), m.multiplyPoint3x4(v[size_t(b)]), m.multiplyPoint3x4(v[size_t(cc)]));
      }
      break;
    }
  }
}

// The filter's size is applied to each vertex in local space, before the object's matrix, so it
// works along the object's own axes even when the object is rotated.
void addRenderMesh(NavGeometry& g, const MeshFilter& f) {
  const Mesh& mesh = f.mesh();
  Matrix4x4 m = f.transform().localToWorldMatrix();
  auto world = [&](uint32_t i) { return m.multiplyPoint3x4(Vector3::scale(mesh.vertices[i].position, f.size)); };
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
    meshTriangle(g, world(mesh.indices[i]), world(mesh.indices[i + 1]), world(mesh.indices[i + 2]));
}

// A collider with a PhysicsBody up its hierarchy can move, so it would leave a hole or a ghost
// floor in a mesh that is built once. Walk::visit lets a NavigationStatic marker override this.
bool isStaticCollider(const Collider& c) {
  if (c.isTrigger() || !c.enabled()) return false;
  return c.getComponentInParent<PhysicsBody>() == nullptr;
}

// The first vertex from `from` on that is not a number or lies beyond the reach of the mesh.
const float* outOfBounds(const NavGeometry& g, size_t from) {
  for (size_t i = from; i + 2 < g.vertices.size(); i += 3) {
    const float* v = &g.vertices[i];
    // The comparison is written as a negated "within" because every comparison with NaN is false:
    // a plain "greater than" would let NaN through.
    for (int k = 0; k < 3; ++k)
      if (!(std::fabs(v[k]) <= kNavMaxCoordinate)) return v;
  }
  return nullptr;
}

std::string describe(const float* v) {
  std::ostringstream s;
  s << "(" << v[0] << ", " << v[1] << ", " << v[2] << ")";
  return s.str();
}

// One pass over the scene that gathers geometry, the first settings found and the first problem.
// It appends to the caller's NavGeometry through a reference, so that object must outlive the
// walk.
struct Walk {
  NavGeometry& g;
  const NavigationSettings* settings = nullptr;
  std::string problem;   // the first object out of bounds

  // An object's geometry goes in only when all of it is in bounds.
  template <class F> void add(GameObject& o, F&& make) {
    // The sizes before the call mark where this object's geometry starts. If a vertex is out of
    // bounds, both lists are cut back to them, and since the new indices point only at the new
    // vertices, nothing that remains refers to what was cut.
    const size_t vertices = g.vertices.size(), triangles = g.triangles.size();
    make();
    if (const float* bad = outOfBounds(g, vertices)) {
      if (problem.empty()) {
        std::ostringstream s;
        s << o.path() << ": its collider reaches " << describe(bad) << ", beyond the " << kNavMaxCoordinate
          << " m from the origin that the navigation mesh covers";
        problem = s.str();
      }
      g.vertices.resize(vertices);
      g.triangles.resize(triangles);
    }
  }

  // Goes depth first, a parent before its children, so with several NavigationSettings the first
  // one met in that order counts. An inactive object ends the walk for its whole subtree, settings
  // included.
  void visit(GameObject& o) {
    if (!o.activeInHierarchy()) return;
    if (!settings) settings = o.getComponent<NavigationSettings>();
    const bool marked = o.getComponent<NavigationStatic>() != nullptr;
    bool any = false;
    for (Collider* c : o.getComponents<Collider>()) {
      if (c->isTrigger() || !c->enabled()) continue;
      any = true;
      if (marked || isStaticCollider(*c)) add(o, [&] { addCollider(g, *c); });
    }
    // The render mesh only stands in for a missing collider: a marked object with one usable
    // collider is represented by its colliders alone. Triggers and disabled colliders do not count
    // as usable.
    if (marked && !any)
      if (const MeshFilter* f = o.getComponent<MeshFilter>()) add(o, [&] { addRenderMesh(g, *f); });
    for (Transform* child : o.transform().children()) visit(child->gameObject());
  }
};

}  // namespace

// Checks the distance of each vertex from the origin first and the overall width after. Two
// objects may each lie within reach and still be too far apart. Only x and z count for the width,
// as the tiles form a grid on the ground plane.
Status checkGeometryBounds(const NavGeometry& geometry) {
  if (const float* bad = outOfBounds(geometry, 0))
    return Status::failure("navigation mesh: a vertex at " + describe(bad) + " lies beyond " +
                           std::to_string(int(kNavMaxCoordinate)) + " m from the origin");
  // Must come before rcCalcBounds, which starts from the first vertex.
  if (geometry.empty()) return {};
  float bmin[3], bmax[3];
  rcCalcBounds(geometry.vertices.data(), int(geometry.vertices.size() / 3), bmin, bmax);
  const float across = std::max(bmax[0] - bmin[0], bmax[2] - bmin[2]);
  if (across > kNavMaxExtent) {
    std::ostringstream s;
    s << "navigation mesh: the static geometry spans " << across << " m (from " << describe(bmin) << " to "
      << describe(bmax) << "), more than the " << kNavMaxExtent << " m a mesh may cover";
    return Status::failure(s.str());
  }
  return {};
}

// Both outputs are replaced. Without a NavigationSettings component in the scene the defaults of
// NavBuildSettings apply. When an object is out of bounds the call fails, but the settings and the
// geometry of the other objects are already filled in.
Status collectSceneGeometry(NavGeometry& out, NavBuildSettings& settings) {
  out = {};
  Walk walk{out, nullptr, {}};
  for (GameObject* root : SceneManager::rootObjects()) walk.visit(*root);
  const NavigationSettings* found = walk.settings;
  settings = {};
  if (found) {
    settings.agentRadius = std::max(0.0f, found->agentRadius);
    // The limits keep the later arithmetic meaningful: an agent has some height, and a slope below
    // 90 degrees keeps a wall from counting as floor. A cellSize or cellHeight of 0 passes on
    // purpose, as buildNavMeshData then derives the value.
    settings.agentHeight = std::max(0.1f, found->agentHeight);
    settings.agentMaxClimb = std::max(0.0f, found->agentMaxClimb);
    settings.agentMaxSlope = std::clamp(found->agentMaxSlope, 0.0f, 89.0f);
    settings.cellSize = std::max(0.0f, found->cellSize);
    settings.cellHeight = std::max(0.0f, found->cellHeight);
    settings.minRegionSize = std::max(0, found->minRegionSize);
    settings.mergeRegionSize = std::max(0, found->mergeRegionSize);
    // Six is the most vertices a Detour polygon can hold.
    settings.vertsPerPoly = std::clamp(found->vertsPerPoly, 3, 6);
    settings.maxEdgeLength = std::max(0.0f, found->maxEdgeLength);
    settings.maxEdgeError = std::max(0.1f, found->maxEdgeError);
    settings.detailSampleDistance = std::max(0.0f, found->detailSampleDistance);
    settings.detailSampleMaxError = std::max(0.0f, found->detailSampleMaxError);
    settings.filterSpans = found->filterSpans;
  }
  if (!walk.problem.empty()) return Status::failure("navigation mesh: " + walk.problem);
  return checkGeometryBounds(out);
}

// ---------------------------------------------------------------- the build

namespace {

// Recast's intermediate results, freed whatever way the build ends.
struct RecastStage {
  // Each pointer stays null until its step has run. The Recast free functions accept null, so a
  // return from any step frees just what exists by then.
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

// 1 gives 0, 5 gives 3, and 8 gives 3 as well.
int bitsFor(unsigned n) {   // the smallest b with 2^b >= n
  int b = 0;
  while ((1u << b) < n) ++b;
  return b;
}

// Detour's 32-bit polygon references share 22 bits between the tile and the polygon index.
constexpr int kReferenceBits = 22;
// buildNavMeshData doubles from 128 to at most 512 cells a side. At a cell size of 0.25 m that is
// a tile of 32 m up to 128 m.
constexpr int kDefaultTileCells = 128;
constexpr int kMaxTileCells = 512;
// 16384 tiles, a square of 128 by 128. They would take 14 of the 22 bits and leave 8, or 256
// polygons for each tile.
constexpr int kMaxTiles = 1 << 14;

// One tile: the triangles that touch it, through the whole Recast pipeline into Detour data.
// No data and no error when nothing in it is walkable.
Status buildTile(const NavGeometry& g, const std::vector<int>& tris, const std::vector<unsigned char>& allAreas,
                 const rcConfig& base, const NavBuildSettings& s, int tx, int ty, NavTile& out) {
  // Logging and timers are off. Each call has a context of its own, as several workers may be in
  // here at once.
  rcContext ctx(false);
  rcConfig cfg = base;
  const float tileWorld = float(cfg.tileSize) * cfg.cs;
  // The bounds are the tile's own square widened by the border on each side; the height range
  // stays that of the whole scene. With tiles of 32 m, a border of 1.25 m and the scene starting
  // at x = 0, tile 1 covers 30.75 to 65.25, which is 138 cells of 0.25 m and matches cfg.width.
  cfg.bmin[0] = base.bmin[0] + float(tx) * tileWorld - float(cfg.borderSize) * cfg.cs;
  cfg.bmin[2] = base.bmin[2] + float(ty) * tileWorld - float(cfg.borderSize) * cfg.cs;
  cfg.bmax[0] = base.bmin[0] + float(tx + 1) * tileWorld + float(cfg.borderSize) * cfg.cs;
  cfg.bmax[2] = base.bmin[2] + float(ty + 1) * tileWorld + float(cfg.borderSize) * cfg.cs;

  RecastStage st;
  st.solid = rcAllocHeightfield();
  if (!st.solid || !rcCreateHeightfield(&ctx, *st.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return Status::failure("navigation mesh: out of memory for the height field");
  std::vector<unsigned char> areas(tris.size());
  std::vector<int> indices(tris.size() * 3);
  // Only the index list is cut down to this tile; the indices still point into the vertex array of
  // the whole scene. Triangles that are too steep come along with area 0, since they must still
  // block the space they fill.
  for (size_t i = 0; i < tris.size(); ++i) {
    areas[i] = allAreas[size_t(tris[i])];
    for (int k = 0; k < 3; ++k) indices[i * 3 + size_t(k)] = g.triangles[size_t(tris[i]) * 3 + size_t(k)];
  }
  if (!rcRasterizeTriangles(&ctx, g.vertices.data(), int(g.vertices.size() / 3), indices.data(), areas.data(),
                            int(tris.size()), *st.solid, cfg.walkableClimb))
    return Status::failure("navigation mesh: the triangles could not be rasterised");
  // The first filter makes low obstacles walkable when an agent can step onto them, the other two
  // take walkability away at ledges and under low ceilings. Run later, the first could bring back
  // spans the others had removed.
  if (s.filterSpans) {
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *st.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *st.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *st.solid);
  }

  st.compact = rcAllocCompactHeightfield();
  if (!st.compact || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *st.solid, *st.compact))
    return Status::failure("navigation mesh: the compact height field could not be built");
  rcFreeHeightField(st.solid);
  // Released early because the compact field replaces it and height fields are large. The null
  // keeps RecastStage from freeing it a second time.
  st.solid = nullptr;
  // The order is fixed: erosion moves the walkable edge in by the agent's radius, the distance
  // field measures from that edge, and the regions grow from the distance field. Giving borderSize
  // to the regions keeps the border cells out of the polygons.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *st.compact) || !rcBuildDistanceField(&ctx, *st.compact) ||
      !rcBuildRegions(&ctx, *st.compact, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
    return Status::failure("navigation mesh: regions could not be built");

  st.contours = rcAllocContourSet();
  if (!st.contours || !rcBuildContours(&ctx, *st.compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *st.contours))
    return Status::failure("navigation mesh: contours could not be built");
  if (st.contours->nconts == 0) return {};   // nothing walkable here
  st.polys = rcAllocPolyMesh();
  if (!st.polys || !rcBuildPolyMesh(&ctx, *st.contours, cfg.maxVertsPerPoly, *st.polys))
    return Status::failure("navigation mesh: polygons could not be built");
  st.detail = rcAllocPolyMeshDetail();
  if (!st.detail || !rcBuildPolyMeshDetail(&ctx, *st.polys, *st.compact, cfg.detailSampleDist, cfg.detailSampleMaxError,
                                           *st.detail))
    return Status::failure("navigation mesh: the detail mesh could not be built");
  if (st.polys->npolys == 0) return {};
  // Recast and Detour store vertex indices in 16 bits, and 0xffff is taken as the mark for "no
  // vertex".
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
  // World units here, not the rounded cell counts in cfg.
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentMaxClimb;
  p.tileX = tx;
  p.tileY = ty;
  p.tileLayer = 0;
  // Taken from the polygon mesh and not from cfg: Recast has removed the border again by this
  // point, so these are the bounds of the tile itself and neighbours meet at their edges.
  rcVcopy(p.bmin, st.polys->bmin);
  rcVcopy(p.bmax, st.polys->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  // Detour allocates the block. From here it belongs to the NavTile, and NavMeshData::clear
  // releases it with dtFree.
  if (!dtCreateNavMeshData(&p, &out.data, &out.size))
    return Status::failure("navigation mesh: Detour refused the polygons of a tile");
  out.x = tx;
  out.y = ty;
  return {};
}

}  // namespace

// Frees the tiles held so far, then takes over the other's. The self check is needed because clear
// would otherwise free the very tiles to be kept, and emptying the source makes sure that no block
// has two owners.
NavMeshData& NavMeshData::operator=(NavMeshData&& other) noexcept {
  if (this == &other) return *this;
  clear();
  params = other.params;
  tiles = std::move(other.tiles);
  cellSize = other.cellSize;
  polygons = other.polygons;
  other.tiles.clear();
  return *this;
}

void NavMeshData::clear() {
  for (NavTile& t : tiles) dtFree(t.data);
  tiles.clear();
  polygons = 0;
}

// Runs on the calling thread, with helpers if progress asks for them, and returns when all of them
// are done. Geometry that is empty or has nothing walkable succeeds with no tiles, so callers must
// look at out.tiles as well as the Status.
Status buildNavMeshData(const NavGeometry& geometry, const NavBuildSettings& s, NavMeshData& out,
                        NavBuildProgress* progress) {
  out.clear();
  out.params = {};
  if (geometry.empty()) return {};
  if (Status bounded = checkGeometryBounds(geometry); !bounded) return bounded;
  const int nverts = int(geometry.vertices.size() / 3);
  const int ntris = int(geometry.triangles.size() / 3);

  rcConfig cfg{};
  rcCalcBounds(geometry.vertices.data(), nverts, cfg.bmin, cfg.bmax);
  // Room above the highest surface for an agent to stand on it.
  cfg.bmax[1] += s.agentHeight;
  const float span = std::max(cfg.bmax[0] - cfg.bmin[0], cfg.bmax[2] - cfg.bmin[2]);
  // Without a cellSize a third of the agent's radius is used: radius 0.6 gives 0.2 m. A radius of
  // 0 ends at the lower limit of 0.05 m.
  float cs = std::clamp(s.cellSize > 0 ? s.cellSize : s.agentRadius / 3, 0.05f, 5.0f);
  // Tiles grow, then cells coarsen, only as far as Detour's tile index needs.
  int tileCells = kDefaultTileCells;
  // Takes the longer side for both directions, plus one tile for rounding, so the real grid never
  // has more tiles than this. For 4000 m at 0.1 m cells: 128 cells need 314 a side and 256 need
  // 158, both above the 128 that kMaxTiles allows; 512 need 80, and the cells keep their size.
  auto tilesPerSide = [&] { return int(std::ceil(span / (float(tileCells) * cs))) + 1; };
  while (tilesPerSide() * tilesPerSide() > kMaxTiles) {
    if (tileCells < kMaxTileCells) tileCells *= 2;
    else cs *= 1.25f;
  }
  const float ch = s.cellHeight > 0 ? s.cellHeight : std::clamp(cs * 0.5f, 0.05f, 0.2f);
  cfg.cs = cs;
  cfg.ch = ch;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  // Rounding goes against the agent each time: height and radius up, climb down. With ch 0.15, a
  // height of 2 becomes 14 cells and a climb of 0.4 becomes 2.
  cfg.walkableHeight = std::max(3, int(std::ceil(s.agentHeight / ch)));
  cfg.walkableClimb = int(std::floor(s.agentMaxClimb / ch));
  cfg.walkableRadius = int(std::ceil(s.agentRadius / cs));
  cfg.maxEdgeLen = int(s.maxEdgeLength / cs);
  cfg.maxSimplificationError = s.maxEdgeError;
  // The settings give the side of a square in cells, Recast wants its area: 8 becomes 64.
  cfg.minRegionArea = s.minRegionSize * s.minRegionSize;
  cfg.mergeRegionArea = s.mergeRegionSize * s.mergeRegionSize;
  cfg.maxVertsPerPoly = s.vertsPerPoly;
  cfg.detailSampleDist = cs * s.detailSampleDistance;
  cfg.detailSampleMaxError = ch * s.detailSampleMaxError;
  cfg.tileSize = tileCells;
  // Erosion eats walkableRadius cells inwards from the edge of the field. The border takes that
  // loss, with three cells to spare, so that the tile itself comes out as if its surroundings were
  // there.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.tileSize + cfg.borderSize * 2;
  int gridW = 0, gridH = 0;
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &gridW, &gridH);
  // At least one tile each way: a wall seen edge-on has no width.
  const int tilesX = std::max(1, (gridW + tileCells - 1) / tileCells);
  // Rounds up: 300 cells at 128 to a tile give 427 / 128 = 3 tiles.
  const int tilesY = std::max(1, (gridH + tileCells - 1) / tileCells);
  const float tileWorld = float(tileCells) * cs;
  const float border = float(cfg.borderSize) * cs;

  // Each triangle into every tile its bounds touch (with the border the tile reads around it).
  std::vector<unsigned char> areas(size_t(ntris), 0);
  rcContext ctx(false);
  // Done once for the whole scene; buildTile copies the entries it needs. Triangles steeper than
  // the limit keep area 0.
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, geometry.vertices.data(), nverts,
                          geometry.triangles.data(), ntris, areas.data());
  std::vector<std::vector<int>> buckets(size_t(tilesX) * size_t(tilesY));
  for (int t = 0; t < ntris; ++t) {
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (int k = 0; k < 3; ++k) {
      const float* v = &geometry.vertices[size_t(geometry.triangles[size_t(t) * 3 + size_t(k)]) * 3];
      lo[0] = std::min(lo[0], v[0]);
      hi[0] = std::max(hi[0], v[0]);
      lo[1] = std::min(lo[1], v[2]);
      hi[1] = std::max(hi[1], v[2]);
    }
    // With the scene starting at 0, tiles of 32 m and a border of 1.25 m, a triangle from x = 30
    // to 31 reaches 32.25 and goes into tiles 0 and 1. The clamp catches the border reaching past
    // the first or last tile.
    const int x0 = std::clamp(int(std::floor((lo[0] - border - cfg.bmin[0]) / tileWorld)), 0, tilesX - 1);
    const int x1 = std::clamp(int(std::floor((hi[0] + border - cfg.bmin[0]) / tileWorld)), 0, tilesX - 1);
    const int y0 = std::clamp(int(std::floor((lo[1] - border - cfg.bmin[2]) / tileWorld)), 0, tilesY - 1);
    const int y1 = std::clamp(int(std::floor((hi[1] + border - cfg.bmin[2]) / tileWorld)), 0, tilesY - 1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) buckets[size_t(y) * size_t(tilesX) + size_t(x)].push_back(t);
  }
  if (progress) progress->total = tilesX * tilesY;

  // Tiles are independent: the workers take them in turn, each into its own slot, so the
  // result is the same whatever the number of threads.
  std::vector<NavTile> built(buckets.size());
  std::vector<Status> failures(buckets.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    // The atomic counter hands each index to one worker only, so built and failures need no lock.
    for (size_t i; (i = next++) < buckets.size();) {
      // Looked at between tiles only: after a cancel or a failure, each worker still finishes the
      // tile it is on.
      if (failed || (progress && progress->cancel)) return;
      if (!buckets[i].empty()) {
        // Undoes the row-by-row bucket index: with tilesX = 3, bucket 7 is x = 1, y = 2.
        const int x = int(i % size_t(tilesX)), y = int(i / size_t(tilesX));
        failures[i] = buildTile(geometry, buckets[i], areas, cfg, s, x, y, built[i]);
        if (!failures[i]) failed = true;
      }
      // Empty tiles count too, so that done reaches total.
      if (progress) ++progress->done;
    }
  };
  // The calling thread is one of the workers: 4 threads mean 3 helpers, and without a progress
  // object everything runs here.
  const int threads = std::clamp(progress ? progress->threads : 1, 1, 64);
  std::vector<std::thread> helpers;
  for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& h : helpers) h.join();

  int maxPolys = 1;
  Status problem;
  // Every finished tile moves into out.tiles before any failure is acted on, so that out.clear()
  // below frees them all. Of several failures the one with the lowest tile index is reported.
  for (size_t i = 0; i < built.size(); ++i) {
    if (!failures[i] && problem) problem = failures[i];
    if (!built[i].data) continue;
    const auto* header = reinterpret_cast<const dtMeshHeader*>(built[i].data);
    maxPolys = std::max(maxPolys, header->polyCount);
    out.polygons += header->polyCount;
    out.tiles.push_back(built[i]);
  }
  if (progress && progress->cancel) problem = Status::failure("navigation mesh: the build was cancelled");
  if (!problem) {
    out.clear();
    return problem;
  }
  if (out.tiles.empty()) return {};
  // 300 tiles take 9 bits and at most 700 polygons take 10. The sum of 19 fits, and Detour gets
  // room for 512 tiles of 1024 polygons. Only tiles with data count, not the whole grid.
  const int tileBits = bitsFor(unsigned(out.tiles.size()));
  const int polyBits = bitsFor(unsigned(maxPolys));
  if (tileBits + polyBits > kReferenceBits) {
    const std::string why = "navigation mesh: " + std::to_string(out.tiles.size()) + " tiles of up to " +
                            std::to_string(maxPolys) + " polygons are more than Detour can index; raise cellSize";
    out.clear();
    return Status::failure(why);
  }
  // Origin and tile size must be the ones buildTile placed its tiles by, as Detour finds the tile
  // for a position from them.
  rcVcopy(out.params.orig, cfg.bmin);
  out.params.tileWidth = tileWorld;
  out.params.tileHeight = tileWorld;
  out.params.maxTiles = 1 << tileBits;
  out.params.maxPolys = 1 << polyBits;
  out.cellSize = cs;
  return {};
}

// ---------------------------------------------------------------- the cache

namespace {

struct Fnv {
  uint64_t h = 1469598103934665603ull ^ kCacheVersion;
  // Carries on from the current h, so hashing a list piece by piece gives the same value as one
  // run over all the bytes. writeNavCache and readNavCache rely on this when they add tile after
  // tile.
  void bytes(const void* p, size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= c[i];
      h *= 1099511628211ull;
    }
  }
};

// Always 16 digits, padded with zeros: 255 becomes 00000000000000ff. The pruning in writeNavCache
// counts on the fixed length.
std::string hexOf(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// A relative XDG_CACHE_HOME is ignored, as it would depend on the working directory. With neither
// variable usable the result is empty and userCachePathOf passes that on as "no path".
std::string userCacheRoot() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/herocity";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.cache/herocity";
  return "";
}

// Limits a damaged or hostile file cannot get past.
constexpr uint32_t kMaxCacheTiles = 1u << 16;
// Also keeps a tile's size well within the int that dtAlloc and NavTile take.
constexpr uint32_t kMaxTileBytes = 64u << 20;
constexpr uint64_t kMaxCacheBytes = 1ull << 30;

// Written and read as raw memory, so the order and types of the fields are the file format. They
// add up to 64 bytes with no padding between them.
struct CacheHeader {
  char magic[8];
  uint32_t version;
  uint32_t tileCount;
  uint64_t hash;
  float orig[3];
  float tileWidth, tileHeight;
  int32_t maxTiles, maxPolys;
  float cellSize;
  uint64_t dataHash;   // of the tiles as written: a damaged tile never reaches Detour
};

struct TileHeader {
  int32_t x, y;
  uint32_t size;
};

}  // namespace

// Covers the raw bytes in the order they were collected, so moving an object or changing the order
// of the scene gives a new hash. A setting that affects the build must be listed here too, or a
// cache made with its old value would still be accepted.
uint64_t geometryHash(const NavGeometry& geometry, const NavBuildSettings& settings) {
  Fnv f;
  const float numbers[] = {settings.agentRadius, settings.agentHeight, settings.agentMaxClimb, settings.agentMaxSlope,
                           settings.cellSize, settings.cellHeight, float(settings.minRegionSize),
                           float(settings.mergeRegionSize), float(settings.vertsPerPoly), settings.maxEdgeLength,
                           settings.maxEdgeError, settings.detailSampleDistance, settings.detailSampleMaxError,
                           settings.filterSpans ? 1.0f : 0.0f};
  f.bytes(numbers, sizeof numbers);
  f.bytes(geometry.vertices.data(), geometry.vertices.size() * sizeof(float));
  f.bytes(geometry.triangles.data(), geometry.triangles.size() * sizeof(int));
  return f.h;
}

std::string cachePathOf(const std::string& sceneName) {
  if (Assets::generatedRoot().empty()) return "";   // never a path from the file system's root
  return Assets::generatedRoot() + "/navigation/" + sceneName + ".navmesh";
}

// The hash is part of the name, so caches of several states of a scene can lie side by side.
// cachePathOf has one file per scene and leaves the comparison to the hash in the header.
std::string userCachePathOf(const std::string& sceneName, uint64_t hash) {
  const std::string root = userCacheRoot();
  if (root.empty()) return "";
  return root + "/navigation/" + sceneName + "-" + hexOf(hash) + ".navmesh";
}

Status writeNavCache(const std::string& path, uint64_t hash, const NavMeshData& data, bool pruneSiblings) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = fs::path(path).parent_path();
  // The error is not looked at here: without the directory, opening the file below fails and
  // reports it.
  fs::create_directories(dir, ec);
  // Written aside and renamed, so that a reader never sees half a file.
  const std::string temp = path + ".part";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) return Status::failure("cannot write " + temp);
    CacheHeader h{};
    std::memcpy(h.magic, kCacheMagic, sizeof h.magic);
    h.version = kCacheVersion;
    h.tileCount = uint32_t(data.tiles.size());
    h.hash = hash;
    std::memcpy(h.orig, data.params.orig, sizeof h.orig);
    h.tileWidth = data.params.tileWidth;
    h.tileHeight = data.params.tileHeight;
    h.maxTiles = data.params.maxTiles;
    h.maxPolys = data.params.maxPolys;
    h.cellSize = data.cellSize;
    Fnv sum;
    for (const NavTile& t : data.tiles) sum.bytes(t.data, size_t(t.size));
    h.dataHash = sum.h;
    f.write(reinterpret_cast<const char*>(&h), sizeof h);
    for (const NavTile& t : data.tiles) {
      const TileHeader th{t.x, t.y, uint32_t(t.size)};
      f.write(reinterpret_cast<const char*>(&th), sizeof th);
      f.write(reinterpret_cast<const char*>(t.data), t.size);
    }
    if (!f) {
      f.close();
      fs::remove(temp, ec);
      return Status::failure("cannot write " + temp);
    }
  }
  // The stream was closed at the end of the block above, so its data has been handed over before
  // the rename. The .part file lies in the same directory, which keeps the rename within one file
  // system, where it replaces an old cache in one step.
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    return Status::failure("cannot write " + path + ": " + ec.message());
  }
  if (pruneSiblings) {
    // Caches of earlier versions of the same scene: <leaf>-<16 hex digits>.navmesh.
    const std::string leaf = fs::path(path).filename().string();
    // Expects a name as userCachePathOf makes it, whose last 24 characters are the hash and the
    // extension: town-00000000000000ff.navmesh leaves town- as the prefix.
    const std::string prefix = leaf.substr(0, leaf.size() - std::string("0123456789abcdef.navmesh").size());
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      const std::string name = entry.path().filename().string();
      // The equal length keeps other scenes out: a cache of town-east also begins with town- but
      // its name is longer.
      if (name != leaf && name.size() == leaf.size() && name.starts_with(prefix) && name.ends_with(".navmesh"))
        fs::remove(entry.path(), ec);
    }
  }
  return {};
}

// found tells a missing file from one that is there but cannot be used; both return a failure. out
// is emptied at the start and filled only after the last check.
Status readNavCache(const std::string& path, uint64_t expectedHash, NavMeshData& out, bool& found) {
  namespace fs = std::filesystem;
  out.clear();
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  found = fs::exists(status);
  if (!found) return Status::failure("no cache at " + path);
  // Opening something like a named pipe for reading could wait forever.
  if (!fs::is_regular_file(status)) return Status::failure(path + " is not a regular file");
  const uint64_t fileSize = fs::file_size(path, ec);
  if (ec || fileSize > kMaxCacheBytes) return Status::failure(path + " is damaged");
  std::ifstream f(path, std::ios::binary);
  if (!f) return Status::failure("cannot read " + path);
  CacheHeader h{};
  f.read(reinterpret_cast<char*>(&h), sizeof h);
  if (!f || std::memcmp(h.magic, kCacheMagic, sizeof h.magic) != 0 || h.version != kCacheVersion)
    return Status::failure(path + " is not a navigation cache of this version");
  if (h.hash != expectedHash) return Status::failure(path + " was made from other geometry");
  // The "not greater than 0" form also refuses NaN. A file without tiles passes with zeroed
  // parameters, which is what a build with nothing walkable leaves.
  if (h.tileCount > kMaxCacheTiles || (h.tileCount > 0 && (h.maxTiles < int32_t(h.tileCount) || h.maxPolys < 1 ||
                                                            !(h.tileWidth > 0) || !(h.tileHeight > 0))))
    return Status::failure(path + " is damaged");
  NavMeshData data;
  std::memcpy(data.params.orig, h.orig, sizeof h.orig);
  data.params.tileWidth = h.tileWidth;
  data.params.tileHeight = h.tileHeight;
  data.params.maxTiles = h.maxTiles;
  data.params.maxPolys = h.maxPolys;
  data.cellSize = h.cellSize;
  uint64_t total = sizeof h;
  Fnv sum;
  for (uint32_t i = 0; i < h.tileCount; ++i) {
    TileHeader th{};
    f.read(reinterpret_cast<char*>(&th), sizeof th);
    // Adds up what the headers claim and compares it with the real file size before memory is
    // asked for. In a file of 1000 bytes, a first tile claiming 5000 gives 64 + 12 + 5000 = 5076
    // and is refused.
    total += sizeof th + th.size;
    if (!f || th.size < sizeof(dtMeshHeader) || th.size > kMaxTileBytes || total > fileSize)
      return Status::failure(path + " is cut short or damaged");
    auto* bytes = static_cast<unsigned char*>(dtAlloc(int(th.size), DT_ALLOC_PERM));
    if (!bytes) return Status::failure("out of memory reading " + path);
    f.read(reinterpret_cast<char*>(bytes), th.size);
    if (!f || f.gcount() != std::streamsize(th.size)) {
      // Not yet in data.tiles, so nothing else would free it.
      dtFree(bytes);
      return Status::failure(path + " is cut short");
    }
    data.tiles.push_back(NavTile{th.x, th.y, bytes, int(th.size)});
    sum.bytes(bytes, th.size);
  }
  if (sum.h != h.dataHash) return Status::failure(path + " is damaged");
  // The tile headers are read only now, after the checksum has matched; the size check above made
  // sure each block is large enough to hold one.
  for (const NavTile& t : data.tiles) data.polygons += reinterpret_cast<const dtMeshHeader*>(t.data)->polyCount;
  out = std::move(data);
  return {};
}

}  // namespace hc::detail
