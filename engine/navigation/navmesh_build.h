// Making navigation meshes: the scene's static geometry as triangles, the Recast build into
// Detour tile data, and the per-scene cache file. Private to engine/navigation.
#pragma once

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

// The active scene's static geometry and settings.
void collectSceneGeometry(NavGeometry& out, NavBuildSettings& settings);

// Detour tile data (allocated with dtAlloc, the caller owns it); empty geometry or nothing
// walkable gives an empty result and no error.
struct NavMeshData {
  unsigned char* data = nullptr;
  int size = 0;
  float cellSize = 0;
  int polygons = 0;
};
Status buildNavMeshData(const NavGeometry& geometry, const NavBuildSettings& settings, NavMeshData& out);

// 64-bit FNV-1a of the bytes, mixed with the cache format's version so that a new format
// counts as stale.
uint64_t sceneHash(const std::string& bytes);

// The cache file of a scene: <generated>/navigation/<scene>.navmesh.
std::string cachePathOf(const std::string& sceneName);
// A cache holding no data means the scene has no mesh.
Status writeNavCache(const std::string& path, uint64_t hash, const NavMeshData& data);
// Fails when the file is missing, damaged or stamped with another hash; `found` tells a
// missing file from the others. On success `out` owns the tile data (may be empty).
Status readNavCache(const std::string& path, uint64_t expectedHash, NavMeshData& out, bool& found);

}  // namespace hc::detail
