// Navigation: a walkable mesh per scene and agents that move over it.
//
// Sections: scene settings / markers / agents / the mesh.
//
// Where the mesh comes from: the scene's static colliders (a collider with no PhysicsBody on
// its object or a parent) and the objects carrying NavigationStatic (their collider, else their
// render mesh). Boxes, spheres and capsules count as their simple shapes, mesh colliders and
// render meshes by their triangles. Meshes are tiled, so a city keeps fine cells (sidewalks,
// alleys) however wide it is. Geometry must lie within 10 km of the origin and span at most
// 4096 m across; a collider beyond is refused by name (logged, and by scene-check) and the
// scene has no mesh. The build bakes a cache per scene file into the generated assets
// (navigation/SCENE.navmesh, stamped with a hash of the geometry it was made from); loading a
// scene uses it when it matches the geometry, else a cache the game made earlier under
// $XDG_CACHE_HOME/herocity/navigation, else builds the mesh on a worker thread (logged with its
// progress) while the agents wait off the mesh. Nothing is written into the build tree at run
// time. A scene with no static geometry has no mesh, and its agents are off the mesh.
//
// When the mesh is made: right after a scene switch, or, for scenes built in code, the first
// time something needs it (an agent's query or command, or the frame's agent update; built at
// once, these are small). Navigation::rebuild() makes it again, at once, from what the scene
// holds now.
//
// Agents move in the frame's animation hook, after the every-frame steps (where scripts set
// destinations) and the sequences; they write their object's position and turn it along the
// path. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace hc {

// ---------------------------------------------------------------- scene settings

// On any object of the scene (the first one found counts); the defaults hold without it.
class NavigationSettings final : public Component {
  HC_COMPONENT(NavigationSettings, Component)
public:
  float agentRadius = 0.5f;        // metres kept from walls and edges
  float agentHeight = 2.0f;        // clearance needed under obstacles
  float agentMaxClimb = 0.4f;      // step height that can be walked up
  float agentMaxSlope = 45.0f;     // degrees
  float cellSize = 0;              // voxel size across, 0.05 to 5 m; 0: a third of the radius
  float cellHeight = 0;            // voxel size up; 0: half the cell size, within [0.05, 0.2]
  // How the walkable area becomes polygons (the defaults suit streets and rooms).
  int minRegionSize = 8;           // cells a side: smaller islands are dropped
  int mergeRegionSize = 20;        // cells a side: smaller regions merge into their neighbours
  float maxEdgeLength = 12;        // metres along an outline before it is split
  float maxEdgeError = 1.3f;       // cells an outline may stray from the area's edge
  int vertsPerPoly = 6;            // 3..6
  float detailSampleDistance = 6;  // cells between height samples
  float detailSampleMaxError = 1;  // cell heights the detail mesh may stray
  bool filterSpans = true;         // drop ledges, low ceilings and low obstacles before the regions
  static void reflect(Reflector<NavigationSettings>& r) {
    r.HC_FIELD(agentRadius).HC_FIELD(agentHeight).HC_FIELD(agentMaxClimb).HC_FIELD(agentMaxSlope).HC_FIELD(cellSize);
    r.HC_FIELD(cellHeight).HC_FIELD(minRegionSize).HC_FIELD(mergeRegionSize).HC_FIELD(maxEdgeLength).HC_FIELD(maxEdgeError);
    r.HC_FIELD(vertsPerPoly).HC_FIELD(detailSampleDistance).HC_FIELD(detailSampleMaxError).HC_FIELD(filterSpans);
  }
};

// ---------------------------------------------------------------- markers

// Makes its object part of the navigation mesh's geometry: its colliders (also those under a
// body), or, without any, its MeshFilter's mesh.
class NavigationStatic final : public Component {
  HC_COMPONENT(NavigationStatic, Component)
};

// ---------------------------------------------------------------- agents

namespace detail {
struct AgentNode;
}

// Moves its object over the navigation mesh. When it is activated (or the mesh is made) it is
// snapped to the nearest mesh point within a small distance of where its object stands, or it
// reports being off the mesh. Disabling it takes it off the crowd; enabling puts it back where
// its object stands. Commands to an agent off the mesh log once and do nothing.
class NavigationAgent final : public Component {
  HC_COMPONENT(NavigationAgent, Component)
public:
  float acceleration = 8.0f;       // m/s^2
  float angularSpeed = 120.0f;     // degrees per second the object turns towards its heading
  float stoppingDistance = 0.0f;   // metres short of the destination where it stops
  float radius = 0.5f;             // for avoiding other agents
  float height = 2.0f;

  static void reflect(Reflector<NavigationAgent>& r) {
    r.template field<&NavigationAgent::speed_>("speed");
    r.HC_FIELD(acceleration).HC_FIELD(angularSpeed).HC_FIELD(stoppingDistance);
    r.template field<&NavigationAgent::isStopped_>("isStopped");
    r.HC_FIELD(radius).HC_FIELD(height);
  }

  bool isOnNavMesh() const;

  float speed() const { return speed_; }                 // m/s, the top speed along the path
  void setSpeed(float metresPerSecond);                  // negative counts as 0
  bool isStopped() const { return isStopped_; }          // held in place, the path kept
  void setStopped(bool stopped);

  // Plans a path to the mesh point nearest `point`; false (and no change) when there is none.
  bool setDestination(const Vector3& point);
  Vector3 destination() const { return destination_; }
  bool hasPath() const { return hasPath_; }
  void resetPath();

  // The agent's actual velocity; setting it replaces it for this frame (zero stops it dead).
  Vector3 velocity() const;
  void setVelocity(const Vector3& v);
  // Along the path to the destination; 0 without a path.
  float remainingDistance() const;

  // Puts the agent at the mesh point nearest `point` (within a small distance); false and off
  // the mesh when there is none.
  bool warp(const Vector3& point);

  void onActivated() override;
  void onDeactivated() override;
  ~NavigationAgent() override;

private:
  friend struct detail::AgentNode;
  friend class NavigationSystem;
  bool commandAllowed(const char* what) const;
  float speed_ = 3.5f;
  bool isStopped_ = false;
  Vector3 destination_;
  bool hasPath_ = false;
  mutable bool warned_ = false;    // the off-mesh message, once
  detail::AgentNode* node_ = nullptr;
};

// ---------------------------------------------------------------- the mesh

struct NavMeshHit {
  Vector3 position;                // on the mesh
  float distance = 0;              // from the query point
  bool hit = false;
};

class Navigation {
public:
  // Whether the active scene has a mesh (making it first when it is due).
  static bool hasMesh();
  // The mesh point nearest `point` within maxDistance (measured in each axis).
  static bool samplePosition(const Vector3& point, NavMeshHit& hit, float maxDistance);
  // Makes the mesh again from the scene's geometry as it is now; agents are placed again.
  static void rebuild();
  // The shortest path over the mesh between the mesh points nearest `from` and `to` (within
  // 2 m across and 4 m up or down), pulled straight: its corners, `from`'s end first. False
  // and no corners when either end is off the mesh or no path joins them; a path that only
  // gets near `to` ends where it gets nearest. `corners` keeps its capacity between calls.
  static bool calculatePath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners);
};

}  // namespace hc
