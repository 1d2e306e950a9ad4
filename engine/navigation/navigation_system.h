// The engine's navigation: the active scene's Detour mesh, its query object and the crowd
// that moves the agents. Private to engine/navigation (and the baking tool).
#pragma once

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/navigation/navmesh_build.h"
#include "platform/navigation.h"

namespace hc {

namespace detail {
// The engine side of one agent.
struct AgentNode {
  NavigationAgent* self = nullptr;
  int crowdIndex = -1;                // in the crowd, or -1 (off the mesh, or waiting for it)
  uint32_t placedChange = 0;          // the transform's change count when the crowd last wrote it
  float arrivedRemaining = 0;         // what remainingDistance reports after arriving
};
}  // namespace detail

// How the active scene's mesh came about, for tools, tests and the log.
enum class NavMeshOrigin { None, Cache, Built };   // Built: here or in the background

class NavigationSystem final : public EngineSystem {
public:
  NavigationSystem();
  ~NavigationSystem() override;
  void animate(float dt) override;
  void frameEnd() override;
  void sceneUnloading() override;

  // The mesh of the active scene, made now when it is due; nullptr when the scene has none
  // or while its mesh is being built in the background.
  dtNavMesh* mesh();
  // Makes the mesh from the scene as it is now (no cache read, on this thread) and, for a
  // scene file, writes the run-time cache; agents are placed again.
  Status rebuild();
  NavMeshOrigin origin() const { return origin_; }
  double lastBuildMilliseconds() const { return buildMs_; }
  int polygonCount() const { return polygons_; }
  int tileCount() const { return tiles_; }
  // A scene file whose geometry matches no cache gets its mesh built on a worker thread; the
  // agents wait for it. 0 to 1; 1 when nothing is being built.
  float buildProgress() const;
  bool building() const { return job_ != nullptr; }
  // Waits for a background build and puts its mesh in place (scenario runs, tools, tests).
  void finishBackgroundBuild();
  // Off: scene switches make no mesh by themselves (the baking tool and the scene checker
  // work on the geometry directly).
  void setAutomaticBuilds(bool on) { automatic_ = on; }

  // The straight path between the mesh points nearest the two ends (Navigation::calculatePath).
  bool straightPath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners);
  // For scenes built in code (tools, benchmarks): the active mesh to a file, stamped with the
  // scene's geometry, and such a file back as the scene's mesh (refused when the scene's
  // geometry or settings have changed since).
  Status saveMesh(const std::string& path);
  Status loadMesh(const std::string& path);

  // Agents (called by NavigationAgent).
  void addAgent(NavigationAgent& a);
  void removeAgent(NavigationAgent& a);
  bool join(detail::AgentNode& n, const Vector3& at);
  void leave(detail::AgentNode& n);
  bool requestTarget(detail::AgentNode& n, const Vector3& point);
  dtCrowdAgent* crowdAgent(const detail::AgentNode& n);
  float pathRemaining(const detail::AgentNode& n);
  void applyParams(detail::AgentNode& n);
  bool nearest(const Vector3& point, const float extents[3], float out[3], dtPolyRef& ref);
  // The corners of a walkable path between the mesh points nearest `from` and `to` (first
  // corner: the start); false when either end is off the mesh or no path joins them. For
  // tools and the scenario runner, which steer a character along it.
  bool findPath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners);

private:
  enum class State { Due, Building, Ready };
  struct BackgroundBuild;
  void ensure();
  Status makeMesh(bool automatic);
  void startBackgroundBuild(detail::NavGeometry geometry, const detail::NavBuildSettings& settings,
                            const std::string& scene, const std::string& cachePath, uint64_t hash);
  void pollBackgroundBuild();
  void cancelBackgroundBuild();
  void install(detail::NavMeshData& data);
  void dropMesh();
  void growCrowd();
  void placeWaiting();
  void syncMovedObjects();
  void writeBack(float dt);
  friend class NavigationAgent;

  State state_ = State::Due;
  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  dtCrowd* crowd_ = nullptr;
  int capacity_ = 0;
  float maxRadius_ = 0;
  dtQueryFilter filter_;
  std::vector<std::unique_ptr<detail::AgentNode>> nodes_;
  std::vector<detail::AgentNode*> byCrowdIndex_;
  NavMeshOrigin origin_ = NavMeshOrigin::None;
  double buildMs_ = 0;
  int polygons_ = 0;
  int tiles_ = 0;
  bool automatic_ = true;
  std::unique_ptr<BackgroundBuild> job_;
  bool waiting_ = false;              // agents wait for a mesh being due
  bool switching_ = false;            // between a scene's unloading and the end of that frame
  std::vector<float> straight_;       // corner buffer for path lengths (no per-call allocation)
  std::vector<dtPolyRef> corridor_;   // polygon buffer for path queries
};

}  // namespace hc
