/*
 * Owns the Detour mesh, query and crowd of the active scene and walks the agents over it. The mesh
 * is Due until something needs it, then comes from a cache file, a build on the spot or a worker
 * thread (Building), and is Ready after that. Each animate call hands moved objects to the crowd,
 * steps it and writes positions back to the transforms. Agents keep their node while no mesh
 * exists and are joined to the crowd by placeWaiting once there is one. A worker touches only its
 * own job record, and the main thread installs the result.
 */
#include "engine/navigation/navigation_system.h"

#include <DetourCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/log.h"

namespace hc {

HC_REGISTER_SYSTEM(NavigationSystem);

namespace {
// How far from the mesh an agent's object may stand and still be placed on it.
constexpr float kSnapExtents[3] = {1.0f, 2.0f, 1.0f};
// How far from the mesh a destination may lie (a hero up in the air is still chased).
constexpr float kTargetExtents[3] = {4.0f, 20.0f, 4.0f};
// Crowd sizes: the start, and the largest agent radius the neighbour grid is tuned for.
constexpr int kFirstCapacity = 64;
constexpr float kCrowdMaxRadius = 2.0f;
// Floor for the stopping distance, so an agent whose own is 0 can still arrive.
constexpr float kArrivalEpsilon = 0.05f;
// In corners of three floats each, so straight_ holds 768 floats.
constexpr int kMaxStraightPath = 256;
// Search nodes of the mesh's own queries: enough for paths across a city of many tiles.
constexpr int kQueryNodes = 8192;

Vector3 vec(const float* p) { return {p[0], p[1], p[2]}; }
void put(float* out, const Vector3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

// A mesh being made on a worker thread from a copy of the scene's geometry.
struct NavigationSystem::BackgroundBuild {
  std::thread thread;
  detail::NavGeometry geometry;
  detail::NavBuildSettings settings;
  detail::NavMeshData data;
  Status status;
  detail::NavBuildProgress progress;
  std::atomic<bool> finished{false};
  std::string scene;
  std::string cachePath;
  uint64_t hash = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  int quartersReported = 0;
};

// pathRemaining writes into this buffer without resizing it. straightPath resizes it too, so its
// size there must not drop below this one.
NavigationSystem::NavigationSystem() { straight_.resize(kMaxStraightPath * 3); }

NavigationSystem::~NavigationSystem() {
  // The worker is joined first; then agents that outlive the system lose their node pointer, so
  // their destructors do not call back into it.
  cancelBackgroundBuild();
  for (auto& n : nodes_)
    if (n->self) n->self->node_ = nullptr;
  nodes_.clear();
  dropMesh();
}

// ---------------------------------------------------------------- the mesh

void NavigationSystem::sceneUnloading() {
  // Blocks ensure() until frameEnd, so no mesh is made from a scene that is half unloaded.
  switching_ = true;
  cancelBackgroundBuild();
  dropMesh();
  state_ = State::Due;
}

void NavigationSystem::frameEnd() {
  pollBackgroundBuild();
  if (!switching_) return;
  switching_ = false;
  // A scene file's mesh is made at once (from its cache, normally); scenes built in code make
  // theirs when something first needs it, since their geometry may still be coming.
  const std::string& name = SceneManager::activeSceneName();
  if (automatic_ && !name.empty() && SceneManager::exists(name)) ensure();
}

void NavigationSystem::ensure() {
  // Does nothing while Building, so callers see no mesh until the worker is done instead of
  // blocking.
  if (state_ == State::Due && !switching_ && automatic_) makeMesh(true);
}

dtNavMesh* NavigationSystem::mesh() {
  ensure();
  return mesh_;
}

Status NavigationSystem::rebuild() {
  if (switching_) return Status::failure("the scene is being switched");
  // Passing false skips the cache files and builds on the calling thread, which blocks until the
  // mesh is there.
  return makeMesh(false);
}

float NavigationSystem::buildProgress() const {
  // No job reads as complete, even when no mesh was ever made; a job whose tile total is not yet
  // known reads as 0.
  if (!job_) return 1;
  const int total = job_->progress.total;
  return total > 0 ? float(job_->progress.done) / float(total) : 0;
}

Status NavigationSystem::makeMesh(bool automatic) {
  // Must come before the state is set, since cancelling can put it back to Due.
  cancelBackgroundBuild();
  dropMesh();
  // Set before the work, because placeWaiting leads through join to ensure(), which would start
  // another build if it were still Due. It also stays after a failure, so a failing scene is not
  // tried again every frame.
  state_ = State::Ready;
  origin_ = NavMeshOrigin::None;
  auto start = std::chrono::steady_clock::now();
  const std::string name = SceneManager::activeSceneName();
  const std::string label = name.empty() ? "scene" : name;
  const bool fromFile = !name.empty() && SceneManager::exists(name);
  detail::NavGeometry geometry;
  detail::NavBuildSettings settings;
  if (Status collected = detail::collectSceneGeometry(geometry, settings); !collected) {
    logError(label, ": ", collected.error, "; the scene has no navigation mesh");
    placeWaiting();
    return collected;
  }
  // Keyed by what the mesh is made of, so an edited template or setting is never served stale.
  const uint64_t hash = detail::geometryHash(geometry, settings);
  // Stays empty for a scene built in code, which turns off the cache write below.
  const std::string userCache = fromFile ? detail::userCachePathOf(name, hash) : std::string();
  if (automatic && fromFile) {
    std::string why;
    for (const std::string& path : {detail::cachePathOf(name), userCache}) {
      if (path.empty()) continue;
      detail::NavMeshData data;
      bool found = false;
      Status s = detail::readNavCache(path, hash, data, found);
      if (s) {
        install(data);
        origin_ = NavMeshOrigin::Cache;
        buildMs_ = millisecondsSince(start);
        logInfo("navigation mesh of ", name, " read from ", path, " (", polygons_, " polygons in ", tiles_, " tiles)");
        placeWaiting();
        return {};
      }
      // Keeps the first reason, unless a later path was found and still failed, which tells more
      // than a missing file.
      if (found || why.empty()) why = s.error;
    }
    // Never on the main thread during play: a big scene takes seconds to minutes.
    logInfo("navigation mesh of ", name, " rebuilt in the background: ", why);
    // The geometry is moved away here, so nothing after this may use it; agents are placed when
    // the job is collected.
    startBackgroundBuild(std::move(geometry), settings, name, userCache, hash);
    return {};
  }

  detail::NavMeshData data;
  Status built = detail::buildNavMeshData(geometry, settings, data);
  if (!built) logError(label, ": ", built.error);
  // Written before install, which hands the tiles to the mesh and empties `data`. A failed write
  // costs only a warning.
  if (built && !userCache.empty())
    if (Status w = detail::writeNavCache(userCache, hash, data, true); !w) logWarning(w.error);
  install(data);
  origin_ = NavMeshOrigin::Built;
  buildMs_ = millisecondsSince(start);
  placeWaiting();
  return built;
}

void NavigationSystem::startBackgroundBuild(detail::NavGeometry geometry, const detail::NavBuildSettings& settings,
                                            const std::string& scene, const std::string& cachePath, uint64_t hash) {
  state_ = State::Building;
  // animate calls ensure() for a Due mesh only while this is set.
  waiting_ = true;
  job_ = std::make_unique<BackgroundBuild>();
  // The worker keeps this raw pointer; the record stays at its address when job_ is moved, and is
  // destroyed only after a join.
  BackgroundBuild* job = job_.get();
  job->geometry = std::move(geometry);
  job->settings = settings;
  job->scene = scene;
  job->cachePath = cachePath;
  job->hash = hash;
  // A second worker where there are cores to spare; the game's own threads come first.
  job->progress.threads = std::thread::hardware_concurrency() >= 4 ? 2 : 1;
  job->thread = std::thread([job] {
    job->status = detail::buildNavMeshData(job->geometry, job->settings, job->data, &job->progress);
    // The cache is written here, before `finished`, because the main thread empties `data` as soon
    // as it sees the flag.
    if (job->status && !job->cachePath.empty())
      if (Status w = detail::writeNavCache(job->cachePath, job->hash, job->data, true); !w) logWarning(w.error);
    job->finished = true;
  });
}

void NavigationSystem::pollBackgroundBuild() {
  if (!job_) return;
  BackgroundBuild& job = *job_;
  if (!job.finished) {
    const int total = job.progress.total;
    // Integer division gives the quarter reached: 21 of 40 tiles is 84 / 40 = 2, logged as 50%.
    const int quarter = total > 0 ? 4 * job.progress.done / total : 0;
    // A jump over a quarter logs only the latest one, and the fourth is left to the completion
    // message.
    if (quarter > job.quartersReported && quarter < 4) {
      job.quartersReported = quarter;
      logInfo("navigation mesh of ", job.scene, ": ", quarter * 25, "% built (", int(job.progress.done), " of ", total,
              " tiles)");
    }
    return;
  }
  // The flag is set last, so this hardly waits, but destroying a thread that is still joinable
  // would end the program.
  if (job.thread.joinable()) job.thread.join();
  // Taken out of job_ first, so buildProgress and the calls made below see no job; `done` keeps it
  // alive to the end.
  std::unique_ptr<BackgroundBuild> done = std::move(job_);
  state_ = State::Ready;
  if (!done->status) logError(done->scene, ": ", done->status.error);
  install(done->data);
  origin_ = NavMeshOrigin::Built;
  buildMs_ = millisecondsSince(done->start);
  logInfo("navigation mesh of ", done->scene, " built in the background in ", int(buildMs_), " ms (", polygons_,
          " polygons in ", tiles_, " tiles)");
  placeWaiting();
}

void NavigationSystem::finishBackgroundBuild() {
  if (!job_) return;
  // After the join `finished` is certain to be true, so the poll below installs the result at
  // once.
  if (job_->thread.joinable()) job_->thread.join();   // the worker marks it finished last
  pollBackgroundBuild();
}

void NavigationSystem::cancelBackgroundBuild() {
  if (!job_) return;
  job_->progress.cancel = true;
  if (job_->thread.joinable()) job_->thread.join();   // at most the tile in hand
  job_.reset();
  // Callers that want another state have to set it after this call.
  if (state_ == State::Building) state_ = State::Due;
}

// Expects that dropMesh has run, since it overwrites the pointers. It ends with mesh, query and
// crowd all present, or drops them all. Accepted tiles leave `data` either way.
void NavigationSystem::install(detail::NavMeshData& data) {
  polygons_ = 0;
  tiles_ = 0;
  if (data.empty()) return;
  mesh_ = dtAllocNavMesh();
  if (!mesh_ || dtStatusFailed(mesh_->init(&data.params))) {
    logError("navigation mesh: out of memory for the mesh");
    dropMesh();
    return;
  }
  // The mesh owns each tile it takes; the rest stay with `data`, which frees them.
  std::vector<detail::NavTile> refused;
  for (detail::NavTile& t : data.tiles) {
    if (dtStatusFailed(mesh_->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr))) {
      refused.push_back(t);
      continue;
    }
    ++tiles_;
  }
  // Accepted tiles must be gone from the list before clear(), or their memory would be freed here
  // and again by the mesh.
  data.tiles = std::move(refused);
  if (!data.tiles.empty()) logError("navigation mesh: Detour could not take ", data.tiles.size(), " tiles");
  data.clear();
  if (tiles_ == 0) {
    dropMesh();
    return;
  }
  query_ = dtAllocNavMeshQuery();
  if (!query_ || dtStatusFailed(query_->init(mesh_, kQueryNodes))) {
    logError("navigation mesh: out of memory for the query");
    dropMesh();
    return;
  }
  const dtNavMesh* readOnly = mesh_;
  for (int i = 0; i < readOnly->getMaxTiles(); ++i)
    if (const dtMeshTile* tile = readOnly->getTile(i); tile && tile->header) polygons_ += tile->header->polyCount;
  // Leaves room to double before the crowd must grow: 10 agents get 64 slots, 50 get 100.
  capacity_ = std::max(kFirstCapacity, int(nodes_.size()) * 2);
  crowd_ = dtAllocCrowd();
  if (!crowd_ || !crowd_->init(capacity_, kCrowdMaxRadius, mesh_)) {
    logError("navigation mesh: out of memory for the crowd");
    dropMesh();
    return;
  }
  // One avoidance set for everyone: a modest sampling keeps two hundred agents cheap.
  dtObstacleAvoidanceParams avoid = *crowd_->getObstacleAvoidanceParams(0);
  // These settings belong to the crowd object, so growCrowd repeats them; change both together.
  avoid.velBias = 0.5f;
  avoid.adaptiveDivs = 5;
  avoid.adaptiveRings = 2;
  avoid.adaptiveDepth = 2;
  crowd_->setObstacleAvoidanceParams(0, &avoid);
  // One entry per slot, so an index returned by addAgent is always in range.
  byCrowdIndex_.assign(size_t(capacity_), nullptr);
}

void NavigationSystem::dropMesh() {
  // Only the placement is lost. Nodes, destinations and path flags stay, and join asks for the
  // path again on the next mesh.
  for (auto& n : nodes_) n->crowdIndex = -1;
  byCrowdIndex_.clear();
  if (!nodes_.empty()) waiting_ = true;
  // The crowd and the query point into the mesh, so they go before it; Detour's free functions
  // accept null.
  dtFreeCrowd(crowd_);
  dtFreeNavMeshQuery(query_);
  dtFreeNavMesh(mesh_);
  crowd_ = nullptr;
  query_ = nullptr;
  mesh_ = nullptr;
  capacity_ = 0;
  polygons_ = 0;
  tiles_ = 0;
}

bool NavigationSystem::nearest(const Vector3& point, const float extents[3], float out[3], dtPolyRef& ref) {
  ref = 0;
  if (!query_) return false;
  float p[3];
  put(p, point);
  // Detour reports success with a zero ref when the box holds no polygon, so the ref decides.
  // `out` means nothing when this returns false.
  if (dtStatusFailed(query_->findNearestPoly(p, extents, &filter_, &ref, out))) ref = 0;
  return ref != 0;
}

bool NavigationSystem::findPath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners) {
  corners.clear();
  ensure();
  if (!query_) return false;
  // Looser than the box of straightPath: ends may lie 4 off sideways and 8 up or down.
  const float extents[3] = {4, 8, 4};
  float start[3], end[3];
  dtPolyRef startRef = 0, endRef = 0;
  if (!nearest(from, extents, start, startRef) || !nearest(to, extents, end, endRef)) return false;
  constexpr int kMaxPolys = 512;
  // Local buffers leave corridor_ and straight_ untouched.
  dtPolyRef polys[kMaxPolys];
  int polyCount = 0;
  if (dtStatusFailed(query_->findPath(startRef, endRef, start, end, &filter_, polys, &polyCount, kMaxPolys)) ||
      polyCount == 0)
    return false;
  constexpr int kMaxCorners = 128;
  float straight[kMaxCorners * 3];
  int cornerCount = 0;
  if (dtStatusFailed(query_->findStraightPath(start, end, polys, polyCount, straight, nullptr, nullptr,
                                              &cornerCount, kMaxCorners)))
    return false;
  for (int i = 0; i < cornerCount; ++i) corners.push_back({straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]});
  return !corners.empty();
}

// ---------------------------------------------------------------- agents

void NavigationSystem::addAgent(NavigationAgent& a) {
  if (a.node_) return;
  // Held by pointer so a node keeps its address when the vector grows; agents and byCrowdIndex_
  // store raw pointers to it.
  nodes_.push_back(std::make_unique<detail::AgentNode>());
  detail::AgentNode& n = *nodes_.back();
  n.self = &a;
  a.node_ = &n;
  // If this join finds no mesh nearby, the agent stays unplaced until it is warped or placeWaiting
  // runs again.
  if (state_ == State::Ready && !switching_) join(n, a.transform().position());
  else waiting_ = true;
}

void NavigationSystem::removeAgent(NavigationAgent& a) {
  if (!a.node_) return;
  // Clears the slot in byCrowdIndex_ before the node is freed, so the frame loops never meet a
  // dead pointer.
  leave(*a.node_);
  auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](auto& p) { return p.get() == a.node_; });
  if (it != nodes_.end()) nodes_.erase(it);
  a.node_ = nullptr;
  a.hasPath_ = false;
}

namespace {
dtCrowdAgentParams paramsOf(const NavigationAgent& a) {
  dtCrowdAgentParams p{};
  p.radius = std::max(0.01f, a.radius);
  p.height = std::max(0.01f, a.height);
  p.maxAcceleration = std::max(0.0f, a.acceleration);
  // A stopped agent keeps its target and corridor but may not move, so it resumes the same path
  // later.
  p.maxSpeed = a.isStopped() ? 0.0f : std::max(0.0f, a.speed());
  // Both ranges grow with the agent: a radius of 0.5 looks 6 away for neighbours and 15 ahead to
  // shorten its path.
  p.collisionQueryRange = p.radius * 12;
  p.pathOptimizationRange = p.radius * 30;
  p.separationWeight = 2;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                  DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
  p.obstacleAvoidanceType = 0;
  p.queryFilterType = 0;
  return p;
}
// The other fields are constants or follow from the radius, so these four suffice; a new field
// that can vary must be added here.
bool sameParams(const dtCrowdAgentParams& a, const dtCrowdAgentParams& b) {
  return a.radius == b.radius && a.height == b.height && a.maxAcceleration == b.maxAcceleration &&
         a.maxSpeed == b.maxSpeed;
}
}  // namespace

bool NavigationSystem::join(detail::AgentNode& n, const Vector3& at) {
  ensure();
  // Tested after ensure(), which may already have placed this very agent.
  if (n.crowdIndex >= 0 || !crowd_) return n.crowdIndex >= 0;
  float snapped[3];
  dtPolyRef ref;
  if (!nearest(at, kSnapExtents, snapped, ref)) return false;
  dtCrowdAgentParams p = paramsOf(*n.self);
  int idx = crowd_->addAgent(snapped, &p);
  // A negative index means the crowd is full. Growing re-adds the carried agents through this same
  // function, and the doubled size keeps those inner calls from growing again. This agent holds no
  // slot yet, so it is not among them and is retried here.
  if (idx < 0) {
    growCrowd();
    // A failed growth leaves no crowd at all.
    if (!crowd_) return false;
    idx = crowd_->addAgent(snapped, &p);
    if (idx < 0) return false;
  }
  n.crowdIndex = idx;
  byCrowdIndex_[size_t(idx)] = &n;
  Transform& t = n.self->transform();
  t.setPosition(vec(snapped));
  // Read after the move, so syncMovedObjects does not take this placement for a jump made by the
  // game.
  n.placedChange = t.changeCount();
  // A new slot has no target, so an agent that was on its way asks for it again.
  if (n.self->hasPath_) requestTarget(n, n.self->destination_);
  return true;
}

// Leaves hasPath_ and the destination alone, which lets warp resume the walk from the new place.
void NavigationSystem::leave(detail::AgentNode& n) {
  if (n.crowdIndex < 0) return;
  if (crowd_) crowd_->removeAgent(n.crowdIndex);
  if (size_t(n.crowdIndex) < byCrowdIndex_.size()) byCrowdIndex_[size_t(n.crowdIndex)] = nullptr;
  n.crowdIndex = -1;
}

void NavigationSystem::growCrowd() {
  // Detour's crowd has a fixed size: a bigger one takes every agent over where it stands.
  struct Carried {
    detail::AgentNode* node;
    Vector3 pos, vel;
  };
  std::vector<Carried> carried;
  for (detail::AgentNode* n : byCrowdIndex_)
    if (n) {
      // Position and velocity are copied out before the old crowd is freed, and the index is
      // cleared so that join accepts the node again.
      const dtCrowdAgent* ag = crowd_->getAgent(n->crowdIndex);
      carried.push_back({n, vec(ag->npos), vec(ag->vel)});
      n->crowdIndex = -1;
    }
  dtFreeCrowd(crowd_);
  const int capacity = capacity_ * 2;
  crowd_ = dtAllocCrowd();
  if (!crowd_ || !crowd_->init(capacity, kCrowdMaxRadius, mesh_)) {
    logError("navigation: out of memory for a crowd of ", capacity);
    dtFreeCrowd(crowd_);
    crowd_ = nullptr;
    return;
  }
  dtObstacleAvoidanceParams avoid = *crowd_->getObstacleAvoidanceParams(0);
  avoid.velBias = 0.5f;
  avoid.adaptiveDivs = 5;
  avoid.adaptiveRings = 2;
  avoid.adaptiveDepth = 2;
  crowd_->setObstacleAvoidanceParams(0, &avoid);
  capacity_ = capacity;
  // Resized before the joins below, which write into it by the new indices.
  byCrowdIndex_.assign(size_t(capacity_), nullptr);
  for (Carried& c : carried) {
    if (!join(*c.node, c.pos)) continue;
    dtCrowdAgent* ag = crowd_->getEditableAgent(c.node->crowdIndex);
    // A fresh crowd agent starts at rest; giving back the velocity avoids a visible halt.
    put(ag->vel, c.vel);
  }
}

void NavigationSystem::placeWaiting() {
  // Each agent gets one attempt per mesh, so one standing too far away does not keep asking for it
  // every frame.
  waiting_ = false;
  for (auto& n : nodes_)
    if (n->crowdIndex < 0) join(*n, n->self->transform().position());
}

// Null when the agent has no slot. The pointer is good only until the crowd is replaced or freed,
// so fetch it anew instead of keeping it.
dtCrowdAgent* NavigationSystem::crowdAgent(const detail::AgentNode& n) {
  if (n.crowdIndex < 0 || !crowd_) return nullptr;
  return crowd_->getEditableAgent(n.crowdIndex);
}

void NavigationSystem::applyParams(detail::AgentNode& n) {
  if (n.crowdIndex < 0 || !crowd_) return;
  dtCrowdAgentParams p = paramsOf(*n.self);
  // Runs for every placed agent each frame, which picks up radius, height and acceleration written
  // directly to the component, and calls Detour only on a change.
  if (!sameParams(p, crowd_->getAgent(n.crowdIndex)->params)) crowd_->updateAgentParameters(n.crowdIndex, &p);
}

// True means the request was accepted, not that the point can be reached; the crowd plans the path
// in later updates.
bool NavigationSystem::requestTarget(detail::AgentNode& n, const Vector3& point) {
  dtCrowdAgent* ag = crowdAgent(n);
  if (!ag) return false;
  // A destination that moved a little (a target followed every frame) slides the end of the
  // current path instead of planning anew.
  if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && !ag->partial && n.self->hasPath_ &&
      Vector3::distance(vec(ag->targetPos), point) < 1.0f) {
    float p[3];
    put(p, point);
    if (ag->corridor.moveTargetPosition(p, query_, &filter_)) {
      Vector3 reached = vec(ag->corridor.getTarget());
      Vector3 off = reached - point;
      // The slide stops at mesh edges, so the end it reached is checked: within 0.05 sideways, but
      // up to 2 in height, as the point may float above the surface.
      if (std::hypot(off.x, off.z) < 0.05f && std::fabs(off.y) < kSnapExtents[1]) {
        // The crowd keeps its own record of the target, which has to agree with the corridor's new
        // end.
        dtVcopy(ag->targetPos, ag->corridor.getTarget());
        ag->targetRef = ag->corridor.getLastPoly();
        return true;
      }
    }
  }
  float target[3];
  dtPolyRef ref;
  // Also reached when the slide fell short, so the path is then planned anew.
  if (!nearest(point, kTargetExtents, target, ref)) return false;
  return crowd_->requestMoveTarget(n.crowdIndex, ref, target);
}

float NavigationSystem::pathRemaining(const detail::AgentNode& n) {
  dtCrowdAgent* ag = crowdAgent(n);
  if (!ag) return 0;
  const dtPathCorridor& c = ag->corridor;
  // No corridor yet, so the straight distance stands in for the path length.
  if (c.getPathCount() == 0) return Vector3::distance(vec(ag->npos), vec(ag->targetPos));
  int count = 0;
  if (dtStatusFailed(query_->findStraightPath(ag->npos, c.getTarget(), c.getPath(), c.getPathCount(), straight_.data(),
                                              nullptr, nullptr, &count, kMaxStraightPath)) ||
      count == 0)
    return Vector3::distance(vec(ag->npos), vec(c.getTarget()));
  float total = 0;
  Vector3 at = vec(ag->npos);
  // With the agent at (0,0,0) and corners (0,0,0), (3,0,0) and (3,0,4), this adds 0 + 3 + 4 = 7.
  for (int i = 0; i < count; ++i) {
    Vector3 next = vec(&straight_[size_t(i) * 3]);
    total += Vector3::distance(at, next);
    at = next;
  }
  // A path longer than the buffer: the rest as the crow flies.
  total += Vector3::distance(at, vec(c.getTarget()));
  // A partial path ends short of the destination itself.
  if (ag->partial) total += Vector3::distance(vec(c.getTarget()), n.self->destination_);
  return total;
}

// ---------------------------------------------------------------- the frame

void NavigationSystem::syncMovedObjects() {
  // Walks nodes_ and not byCrowdIndex_, because warp rewrites entries of the latter.
  for (auto& p : nodes_) {
    detail::AgentNode& n = *p;
    if (n.crowdIndex < 0) continue;
    Transform& t = n.self->transform();
    if (t.changeCount() == n.placedChange) continue;
    // Recorded before the distance test, so a mere turn is looked at once and not again every
    // frame.
    n.placedChange = t.changeCount();
    // Turning the object is fine; moving it is a jump to the new place.
    const dtCrowdAgent* ag = crowd_->getAgent(n.crowdIndex);
    Vector3 off = t.position() - vec(ag->npos);
    // Within 0.001 sideways and 0.5 in height it is no jump: an object lifted by 0.3 is set back
    // on the mesh by writeBack, while one lifted by 0.6 is warped.
    if (std::hypot(off.x, off.z) < 1e-3f && std::fabs(off.y) < 0.5f) continue;
    n.self->warp(t.position());
  }
}

void NavigationSystem::animate(float dt) {
  // Ahead of the dt test, so a finished build is installed even while game time stands still.
  pollBackgroundBuild();
  // Only waiting agents trigger the mesh here, so a scene without any does not pay for one.
  if (state_ == State::Due && waiting_) ensure();
  if (!crowd_ || dt <= 0) return;
  syncMovedObjects();
  for (detail::AgentNode* n : byCrowdIndex_) {
    if (!n) continue;
    applyParams(*n);
    // Stopped agents are held where they are, keeping their path.
    if (n->self->isStopped()) {
      dtCrowdAgent* ag = crowd_->getEditableAgent(n->crowdIndex);
      // A maximum speed of 0 alone would let it brake gradually within its acceleration.
      dtVset(ag->vel, 0, 0, 0);
    }
  }
  crowd_->update(dt, nullptr);
  writeBack(dt);
}

void NavigationSystem::writeBack(float dt) {
  for (detail::AgentNode* n : byCrowdIndex_) {
    if (!n) continue;
    NavigationAgent& a = *n->self;
    dtCrowdAgent* ag = crowd_->getEditableAgent(n->crowdIndex);
    // Cleared again after the step, so the turning below sees no motion and leaves the facing
    // alone.
    if (a.isStopped()) dtVset(ag->vel, 0, 0, 0);
    Transform& t = a.transform();
    Vector3 vel = vec(ag->vel);
    Vector3 flat{vel.x, 0, vel.z};
    // Below a speed of 0.1 the direction is mostly noise, so the agent keeps its facing.
    if (flat.sqrLength() > 0.01f) {
      Quaternion want = Quaternion::lookRotation(flat);
      // The turn is capped per frame: an angularSpeed of 120 and a dt of 0.02 allow 2.4.
      t.setPositionAndRotation(vec(ag->npos), Quaternion::rotateTowards(t.rotation(), want, a.angularSpeed * dt));
    } else {
      t.setPosition(vec(ag->npos));
    }
    // Marks this write as the system's own, so the next syncMovedObjects reacts only to changes
    // made by others.
    n->placedChange = t.changeCount();

    if (!a.hasPath_) continue;
    if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) {
      a.hasPath_ = false;
      n->arrivedRemaining = 0;
      continue;
    }
    // A pending request has no usable path yet, and a partial one ends short of the destination,
    // so neither counts as arrival.
    if (ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->partial) continue;
    // Near the end the few corners the crowd keeps give the distance; the full path only when
    // they say it is short enough to matter.
    float stop = std::max(a.stoppingDistance, kArrivalEpsilon);
    float near = 0;
    Vector3 at = vec(ag->npos);
    for (int i = 0; i < ag->ncorners; ++i) {
      Vector3 c = vec(&ag->cornerVerts[i * 3]);
      near += Vector3::distance(at, c);
      at = c;
    }
    // Without corners the sum above is 0, which would look like an arrival.
    if (ag->ncorners == 0) near = Vector3::distance(vec(ag->npos), vec(ag->targetPos));
    if (near > stop) continue;
    // Unless the last corner is the path's end, `near` covers only its beginning. With a stop of
    // 0.5 and corners adding up to 0.4 but no end flag, the whole path is measured before arrival
    // is declared.
    bool endInSight = ag->ncorners == 0 || (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END);
    float remaining = endInSight ? near : pathRemaining(*n);
    if (remaining > stop) continue;
    crowd_->resetMoveTarget(n->crowdIndex);
    a.hasPath_ = false;
    // remainingDistance returns this once hasPath_ is false, so scripts still see how far short
    // the agent stopped.
    n->arrivedRemaining = remaining;
  }
}

}  // namespace hc
