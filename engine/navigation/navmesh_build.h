// Making navigation meshes: the scene's static geometry as triangles, the Recast build into
// Detour tile data, and the per-scene cache file. Private to engine/navigation.
#pragma once

#include <DetourNavMesh.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/navigation.h"
#include "platform/status.h"

namespace hc::detail {

// The numbers a build uses, taken from the scene's NavigationSettings (or the defaults).
struct NavBuildSettings {
  float agentRadius = 0.5f, agentHeight = 2.0f, agentMaxClimb = 0.4f, agentMaxSlope = 45.0f;
  float cellSize = 0;   // 0: chosen from the radius and the size of the scene
  float cellHeight = 0;   // 0: from the cell size
  int minRegionSize = 8, mergeRegionSize = 20, vertsPerPoly = 6;
  float maxEdgeLength = 12, maxEdgeError = 1.3f, detailSampleDistance = 6, detailSampleMaxError = 1;
  bool filterSpans = true;
};

// World-space triangles, wound so that the cross product of (b - a) and (c - a) points out
// of the solid (the convention Recast reads walkable surfaces by).
struct NavGeometry {
  std::vector<float> vertices;   // x, y, z per vertex
  std::vector<int> triangles;    // three vertex indices each
  bool empty() const { return triangles.empty(); }
  void add(const Vector3& p);
  void triangle(const Vector3& a, const Vector3& b, const Vector3& c);
};

// How far the mesh may reach: a collider beyond these (a typing error, a 3e38 box) is refused
// with its object's name rather than handed to Recast, which would crash or work for hours.
constexpr float kNavMaxCoordinate = 10000;   // metres from the origin, any axis
constexpr float kNavMaxExtent = 4096;        // metres across the walkable area, X and Z

// The active scene's static geometry and settings; fails (naming the object) when a collider
// lies beyond the limits above, or has a coordinate that is not a number.
Status collectSceneGeometry(NavGeometry& out, NavBuildSettings& settings);
// The same limits for geometry made elsewhere (tools, tests).
Status checkGeometryBounds(const NavGeometry& geometry);

// The content key of a mesh: 64-bit FNV-1a of the geometry and the settings, mixed with the
// cache format's version, so that any change of what the mesh is made from (the scene, its
// templates, meshes or settings) or of the format makes a cache stale.
uint64_t geometryHash(const NavGeometry& geometry, const NavBuildSettings& settings);

// One Detour tile (allocated with dtAlloc).
struct NavTile {
  int x = 0, y = 0;
  unsigned char* data = nullptr;
  int size = 0;
};

// A tiled Detour mesh's parameters and tiles; owns the tile data until handed to a dtNavMesh.
// Empty geometry or nothing walkable gives no tiles and no error.
struct NavMeshData {
  NavMeshData() = default;
  NavMeshData(NavMeshData&& other) noexcept { *this = std::move(other); }
  NavMeshData& operator=(NavMeshData&& other) noexcept;
  ~NavMeshData() { clear(); }
  void clear();
  bool empty() const { return tiles.empty(); }

  dtNavMeshParams params{};
  std::vector<NavTile> tiles;
  float cellSize = 0;
  int polygons = 0;
};

// Shared with a background build: tiles done of the total, and a request to give up.
struct NavBuildProgress {
  std::atomic<int> done{0};
  std::atomic<int> total{0};
  std::atomic<bool> cancel{false};
  int threads = 1;   // tiles built side by side (set before the build)
};

// Large worlds are built in square tiles of at most a few hundred cells a side, so the cell
// size stays fine (sidewalks, alleys) however big the scene. Thread-safe for its own inputs.
Status buildNavMeshData(const NavGeometry& geometry, const NavBuildSettings& settings, NavMeshData& out,
                        NavBuildProgress* progress = nullptr);

// The baked cache of a scene, made at build time: <generated>/navigation/<scene>.navmesh; ""
// without a generated folder.
std::string cachePathOf(const std::string& sceneName);
// A cache the game made at run time, under the user's cache directory
// ($XDG_CACHE_HOME/herocity, else ~/.cache/herocity): navigation/<scene>-<hash>.navmesh;
// "" when there is no such directory.
std::string userCachePathOf(const std::string& sceneName, uint64_t hash);
// A cache holding no tiles means the scene has no mesh. Written aside and renamed; other
// run-time caches of the same scene are removed when `pruneSiblings`.
Status writeNavCache(const std::string& path, uint64_t hash, const NavMeshData& data, bool pruneSiblings = false);
// Fails when the file is missing, not a regular file, damaged or stamped with another hash;
// `found` tells a missing file from the others. On success `out` owns the tiles (may be none).
Status readNavCache(const std::string& path, uint64_t expectedHash, NavMeshData& out, bool& found);

}  // namespace hc::detail
