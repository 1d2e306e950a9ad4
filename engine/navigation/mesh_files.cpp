// Path queries over the mesh, and meshes saved and loaded by tools for scenes built in code.
#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <chrono>
#include <cstring>

#include "engine/navigation/navigation_system.h"
#include "platform/log.h"

namespace hc {

namespace {
constexpr int kMaxCorridor = 1024;
constexpr int kMaxCorners = 256;
// Half sizes of the search box: an end point may lie 2 off the mesh sideways and 4 up or down.
const float kPathExtents[3] = {2, 4, 2};
}  // namespace

bool NavigationSystem::straightPath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners) {
  corners.clear();
  if (!mesh() || !query_) return false;
  float a[3], b[3];
  dtPolyRef start = 0, end = 0;
  // The path runs between the snapped points a and b, so its ends can differ from `from` and `to`.
  if (!nearest(from, kPathExtents, a, start) || !nearest(to, kPathExtents, b, end)) return false;
  corridor_.resize(kMaxCorridor);
  int count = 0;
  if (dtStatusFailed(query_->findPath(start, end, a, b, &filter_, corridor_.data(), &count, kMaxCorridor)) || count == 0)
    return false;
  // A partial path ends at the polygon nearest the goal; the pull clamps the goal onto it.
  straight_.resize(3 * kMaxCorners);
  int n = 0;
  if (dtStatusFailed(query_->findStraightPath(a, b, corridor_.data(), count, straight_.data(), nullptr, nullptr, &n,
                                              kMaxCorners)))
    return false;
  corners.reserve(size_t(n));
  for (int i = 0; i < n; ++i) corners.push_back({straight_[size_t(3 * i)], straight_[size_t(3 * i + 1)], straight_[size_t(3 * i + 2)]});
  return n > 0;
}

Status NavigationSystem::saveMesh(const std::string& path) {
  const dtNavMesh* m = mesh();
  if (!m) return Status::failure("navigation mesh: the scene has none to save");
  detail::NavGeometry geometry;
  detail::NavBuildSettings settings;
  // The geometry is collected only for its hash, which loadMesh computes again from its scene and
  // hands to the reader.
  if (Status s = detail::collectSceneGeometry(geometry, settings); !s) return s;
  detail::NavMeshData data;
  data.params = *m->getParams();
  for (int i = 0; i < m->getMaxTiles(); ++i) {
    const dtMeshTile* tile = m->getTile(i);
    // Tile slots can be empty, since getMaxTiles is the capacity and not the number in use.
    if (!tile || !tile->header || !tile->data) continue;
    detail::NavTile copy;
    copy.x = tile->header->x;
    copy.y = tile->header->y;
    copy.size = tile->dataSize;
    // The live mesh still owns its tile bytes, so `data` gets copies, made with Detour's allocator
    // like all tile memory.
    copy.data = static_cast<unsigned char*>(dtAlloc(size_t(copy.size), DT_ALLOC_PERM));
    if (!copy.data) return Status::failure("navigation mesh: out of memory saving it");
    std::memcpy(copy.data, tile->data, size_t(copy.size));
    data.tiles.push_back(copy);
    data.polygons += tile->header->polyCount;
    // Detour stores the inverse of the cell size here: a factor of 4 gives back 0.25.
    if (tile->header->bvQuantFactor > 0) data.cellSize = 1.0f / tile->header->bvQuantFactor;
  }
  return detail::writeNavCache(path, detail::geometryHash(geometry, settings), data);
}

Status NavigationSystem::loadMesh(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  detail::NavGeometry geometry;
  detail::NavBuildSettings settings;
  if (Status s = detail::collectSceneGeometry(geometry, settings); !s) return s;
  detail::NavMeshData data;
  bool found = false;
  // Read before anything is torn down, so a failed load leaves the present mesh and a running
  // build alone.
  if (Status s = detail::readNavCache(path, detail::geometryHash(geometry, settings), data, found); !s) return s;
  // Cancelling turns Building into Due, so Ready has to be set after it. Ready in turn keeps
  // ensure() from making another mesh when placeWaiting joins the agents.
  cancelBackgroundBuild();
  dropMesh();
  state_ = State::Ready;
  install(data);
  origin_ = NavMeshOrigin::Cache;
  buildMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  placeWaiting();
  return {};
}

}  // namespace hc
