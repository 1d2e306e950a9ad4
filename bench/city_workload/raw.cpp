// The city workload directly on Bullet, Recast and Detour: the baseline the engine's version
// is set against. Nothing here goes through the engine.
#include "bench/city_workload/raw.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>

namespace cw {

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

btVector3 bt(V3 v) { return {v.x, v.y, v.z}; }
V3 v3(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// ---------------------------------------------------------------- the bake

struct Triangles {
  std::vector<float> verts;
  std::vector<int> tris;
  void box(const Box& b) {
    int base = int(verts.size() / 3);
    for (int i = 0; i < 8; ++i) {
      verts.push_back(b.centre.x + (i & 1 ? b.half.x : -b.half.x));
      verts.push_back(b.centre.y + (i & 2 ? b.half.y : -b.half.y));
      verts.push_back(b.centre.z + (i & 4 ? b.half.z : -b.half.z));
    }
    // Counter-clockwise seen from outside (Recast takes that winding as facing out).
    static const int faces[6][4] = {{2, 6, 7, 3}, {0, 1, 5, 4}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : faces) {
      tris.insert(tris.end(), {base + f[0], base + f[1], base + f[2], base + f[0], base + f[2], base + f[3]});
    }
  }
};

Box groundBox() { return {{0, -0.5f, 0}, {kCityHalf, 0.5f, kCityHalf}}; }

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

// One tile over the city, with the recipe's settings and no span filters.
bool bake(const Layout& layout, std::vector<unsigned char>& out, int& polys, std::string& error) {
  Triangles g;
  g.box(groundBox());
  for (const Box& b : layout.buildings) g.box(b);
  const int nverts = int(g.verts.size() / 3), ntris = int(g.tris.size() / 3);

  rcContext ctx(false);
  rcConfig cfg{};
  rcCalcBounds(g.verts.data(), nverts, cfg.bmin, cfg.bmax);
  cfg.bmax[1] += kAgentHeight;
  cfg.cs = kNavCell;
  cfg.ch = kNavCellHeight;
  cfg.walkableSlopeAngle = kAgentSlope;
  cfg.walkableHeight = int(std::ceil(kAgentHeight / cfg.ch));
  cfg.walkableClimb = int(std::floor(kAgentClimb / cfg.ch));
  cfg.walkableRadius = int(std::ceil(kAgentRadius / cfg.cs));
  cfg.maxEdgeLen = int(kEdgeMaxLen / cfg.cs);
  cfg.maxSimplificationError = kEdgeMaxError;
  cfg.minRegionArea = kMinRegion * kMinRegion;
  cfg.mergeRegionArea = kMergeRegion * kMergeRegion;
  cfg.maxVertsPerPoly = kVertsPerPoly;
  cfg.detailSampleDist = kDetailSample * cfg.cs;
  cfg.detailSampleMaxError = kDetailError * cfg.ch;
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  RecastStage st;
  st.solid = rcAllocHeightfield();
  if (!st.solid || !rcCreateHeightfield(&ctx, *st.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return error = "height field", false;
  std::vector<unsigned char> areas(size_t(ntris), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.verts.data(), nverts, g.tris.data(), ntris, areas.data());
  if (!rcRasterizeTriangles(&ctx, g.verts.data(), nverts, g.tris.data(), areas.data(), ntris, *st.solid, cfg.walkableClimb))
    return error = "rasterising", false;
  st.compact = rcAllocCompactHeightfield();
  if (!st.compact || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *st.solid, *st.compact))
    return error = "compact height field", false;
  rcFreeHeightField(st.solid);
  st.solid = nullptr;
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *st.compact) || !rcBuildDistanceField(&ctx, *st.compact) ||
      !rcBuildRegions(&ctx, *st.compact, 0, cfg.minRegionArea, cfg.mergeRegionArea))
    return error = "regions", false;
  st.contours = rcAllocContourSet();
  if (!st.contours || !rcBuildContours(&ctx, *st.compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *st.contours))
    return error = "contours", false;
  st.polys = rcAllocPolyMesh();
  if (!st.polys || !rcBuildPolyMesh(&ctx, *st.contours, cfg.maxVertsPerPoly, *st.polys)) return error = "polygons", false;
  st.detail = rcAllocPolyMeshDetail();
  if (!st.detail ||
      !rcBuildPolyMeshDetail(&ctx, *st.polys, *st.compact, cfg.detailSampleDist, cfg.detailSampleMaxError, *st.detail))
    return error = "detail mesh", false;
  for (int i = 0; i < st.polys->npolys; ++i) st.polys->flags[i] = st.polys->areas[i] == RC_WALKABLE_AREA ? 1 : 0;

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
  p.walkableHeight = kAgentHeight;
  p.walkableRadius = kAgentRadius;
  p.walkableClimb = kAgentClimb;
  rcVcopy(p.bmin, st.polys->bmin);
  rcVcopy(p.bmax, st.polys->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&p, &data, &size)) return error = "Detour refused the polygons", false;
  out.assign(data, data + size);
  dtFree(data);
  polys = st.polys->npolys;
  return true;
}

// ---------------------------------------------------------------- the world

enum Group : int {
  kStaticGroup = btBroadphaseProxy::StaticFilter,
  kKinematicGroup = btBroadphaseProxy::KinematicFilter,
  kDynamicGroup = btBroadphaseProxy::DefaultFilter,
};
constexpr int kAll = btBroadphaseProxy::AllFilter;

struct RawWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btDefaultMotionState>> states;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  dtNavMesh* navMesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;

  RawWorld() {
    world.setGravity({0, -kGravity, 0});
    // Bounds of sleeping and static objects are not refreshed every step.
    world.setForceUpdateAllAabbs(false);
  }
  ~RawWorld() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(navMesh);
  }

  btCollisionShape* keep(btCollisionShape* s) {
    s->setMargin(kMargin);
    shapes.emplace_back(s);
    return s;
  }

  btRigidBody* add(btCollisionShape* shape, V3 at, float mass, int group, int mask) {
    btTransform t(btQuaternion::getIdentity(), bt(at));
    states.push_back(std::make_unique<btDefaultMotionState>(t));
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
    info.m_friction = kFriction;
    info.m_restitution = kRestitution;
    info.m_linearDamping = kDamping;
    info.m_angularDamping = kDamping;
    bodies.push_back(std::make_unique<btRigidBody>(info));
    btRigidBody* b = bodies.back().get();
    world.addRigidBody(b, group, mask);
    return b;
  }
  btRigidBody* addStatic(const Box& box) {
    btRigidBody* b = add(keep(new btBoxShape(bt(box.half))), box.centre, 0, kStaticGroup, kAll ^ kStaticGroup);
    // Asleep, so that the step does not refresh the bounds of what never moves.
    b->forceActivationState(ISLAND_SLEEPING);
    return b;
  }
  btRigidBody* addKinematic(btCollisionShape* shape, V3 at) {
    btRigidBody* b = add(shape, at, 0, kKinematicGroup, kAll ^ kStaticGroup ^ kKinematicGroup);
    b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    b->setActivationState(DISABLE_DEACTIVATION);
    return b;
  }
  void place(btRigidBody* b, V3 at, float yawRadians = 0) {
    btTransform t(btQuaternion(btVector3(0, 1, 0), yawRadians), bt(at));
    b->getMotionState()->setWorldTransform(t);
    b->setWorldTransform(t);
  }

  // Sweep-and-slide against the static city.
  V3 sweepMove(btRigidBody* body, V3 from, V3 delta) {
    auto* shape = static_cast<btConvexShape*>(body->getCollisionShape());
    const btQuaternion rot = body->getWorldTransform().getRotation();
    return slide(from, delta, [&](V3 at, V3 d, float& fraction, V3& normal) {
      btTransform a(rot, bt(at)), b(rot, bt(at + d));
      btCollisionWorld::ClosestConvexResultCallback cb(a.getOrigin(), b.getOrigin());
      cb.m_collisionFilterGroup = kKinematicGroup;
      cb.m_collisionFilterMask = kStaticGroup;
      world.convexSweepTest(shape, a, b, cb);
      if (!cb.hasHit()) return false;
      fraction = cb.m_closestHitFraction;
      normal = v3(cb.m_hitNormalWorld);
      return true;
    });
  }

  struct IgnoreSelf : btCollisionWorld::ClosestRayResultCallback {
    const btCollisionObject* self;
    IgnoreSelf(const btVector3& a, const btVector3& b, const btCollisionObject* s) : ClosestRayResultCallback(a, b), self(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return proxy->m_clientObject != self && ClosestRayResultCallback::needsCollision(proxy);
    }
  };
  const btCollisionObject* ray(V3 from, V3 to, const btCollisionObject* self) {
    IgnoreSelf cb(bt(from), bt(to), self);
    world.rayTest(bt(from), bt(to), cb);
    return cb.hasHit() ? cb.m_collisionObject : nullptr;
  }

  bool path(V3 from, V3 to, std::vector<V3>& out) {
    out.clear();
    const float ext[3] = {2, 4, 2};
    float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
    dtPolyRef start = 0, end = 0;
    float sa[3], sb[3];
    if (dtStatusFailed(query->findNearestPoly(a, ext, &filter, &start, sa)) || !start) return false;
    if (dtStatusFailed(query->findNearestPoly(b, ext, &filter, &end, sb)) || !end) return false;
    dtPolyRef polys[1024];
    int npolys = 0;
    if (dtStatusFailed(query->findPath(start, end, sa, sb, &filter, polys, &npolys, 1024)) || npolys == 0) return false;
    float straight[3 * 256];
    int n = 0;
    if (dtStatusFailed(query->findStraightPath(sa, sb, polys, npolys, straight, nullptr, nullptr, &n, 256))) return false;
    for (int i = 0; i < n; ++i) out.push_back({straight[3 * i], straight[3 * i + 1], straight[3 * i + 2]});
    return n > 0;
  }
};

}  // namespace

Report runRaw(const std::string& bakeFile) {
  Report r;
  r.label = "raw";
  r.frame.reserve();
  r.logic.reserve();
  r.step.reserve();
  Lcg rng;
  const auto origin = Clock::now();
  Layout layout = makeLayout(rng);
  r.buildings = int(layout.buildings.size());

  // The bake happens ahead of the setup, as a build step would; only its time is reported.
  {
    auto t = Clock::now();
    std::vector<unsigned char> baked;
    std::string error;
    if (!bake(layout, baked, r.navPolys, error)) {
      std::fprintf(stderr, "city-workload (raw): the navigation bake failed: %s\n", error.c_str());
      return r;
    }
    std::ofstream(bakeFile, std::ios::binary).write(reinterpret_cast<const char*>(baked.data()), std::streamsize(baked.size()));
    r.bakeMs = msSince(t);
  }

  const auto setupStart = Clock::now();
  RawWorld w;
  {
    std::ifstream f(bakeFile, std::ios::binary | std::ios::ate);
    auto size = int(f.tellg());
    f.seekg(0);
    auto* data = static_cast<unsigned char*>(dtAlloc(size_t(size), DT_ALLOC_PERM));
    f.read(reinterpret_cast<char*>(data), size);
    w.navMesh = dtAllocNavMesh();
    w.navMesh->init(data, size, DT_TILE_FREE_DATA);
    w.query = dtAllocNavMeshQuery();
    w.query->init(w.navMesh, 2048);
  }
  w.addStatic(groundBox());
  for (const Box& b : layout.buildings) w.addStatic(b);

  auto capsule = [&] { return w.keep(new btCapsuleShape(kCapsuleRadius, kCapsuleCylinder)); };
  V3 hero = heroAt(0);
  btRigidBody* heroBody = w.addKinematic(capsule(), hero);
  struct Walker {
    btRigidBody* body;
    V3 at;
    PathFollower path;
    int cooldown = 0;
    float yaw = 0;
  };
  std::vector<Walker> civilians, gangsters, police;
  std::vector<V3> scratch;
  auto query = [&](V3 from, V3 to, PathFollower& f, int& counter) {
    ++counter;
    if (w.path(from, to, scratch)) f.start(scratch);
    else ++r.work.pathFail;
  };
  for (int i = 0; i < kCivilians; ++i) {
    V3 at{layout.civilianSpawns[size_t(i)].x, kCapsuleCentreY, layout.civilianSpawns[size_t(i)].z};
    civilians.push_back({w.addKinematic(capsule(), at), at, {}});
    query(at, layout.civilianTargets[size_t(i)], civilians.back().path, r.work.civPaths);
  }
  for (int i = 0; i < kGangsters; ++i) {
    V3 at{layout.gangsterSpawns[size_t(i)].x, kCapsuleCentreY, layout.gangsterSpawns[size_t(i)].z};
    gangsters.push_back({w.addKinematic(capsule(), at), at, {}});
    query(at, hero, gangsters.back().path, r.work.chasePaths);
  }
  btCollisionShape* policeShape = w.keep(new btBoxShape({kPoliceHalf[0], kPoliceHalf[1], kPoliceHalf[2]}));
  for (int i = 0; i < kPolice; ++i) {
    V3 at{layout.policeSpawns[size_t(i)].x, kPoliceCentreY, layout.policeSpawns[size_t(i)].z};
    police.push_back({w.addKinematic(policeShape, at), at, {}});
    query(at, hero, police.back().path, r.work.chasePaths);
  }
  btCollisionShape* crateShape = w.keep(new btBoxShape({kCrateHalf, kCrateHalf, kCrateHalf}));
  std::vector<btRigidBody*> crates;
  for (V3 p : layout.crates) {
    btRigidBody* b = w.add(crateShape, p, kCrateMass, kDynamicGroup, kAll);
    b->setDamping(kCrateDamping, kDamping);
    b->setActivationState(DISABLE_DEACTIVATION);
    crates.push_back(b);
  }
  btCollisionShape* propShape = w.keep(new btBoxShape({kPropHalf, kPropHalf, kPropHalf}));
  std::vector<btRigidBody*> props;
  for (V3 p : layout.props) {
    btRigidBody* b = w.add(propShape, p, kPropMass, kDynamicGroup, kAll);
    b->setActivationState(ISLAND_SLEEPING);
    props.push_back(b);
  }
  r.setupMs = msSince(setupStart);

  auto follow = [&](Walker& a, float speed, float centreY) -> bool {
    V3 goal;
    if (!a.path.target(a.at, goal)) return false;
    V3 d = stepToward(a.at, goal, speed);
    V3 next = w.sweepMove(a.body, a.at, d);
    next.y = centreY;
    V3 moved = next - a.at;
    a.at = next;
    if (moved.x != 0 || moved.z != 0) a.yaw = std::atan2(moved.x, moved.z);
    return true;
  };

  Clock::time_point previous{};
  V3 tornado{};
  for (int f = 0; f < kFrames; ++f) {
    const auto start = Clock::now();
    if (f == 0) r.startToFirstFrameMs = std::chrono::duration<double, std::milli>(start - origin).count();
    else r.frame.add(std::chrono::duration<double, std::milli>(start - previous).count());
    previous = start;

    hero = heroAt(f);
    w.place(heroBody, hero);
    for (Walker& c : civilians) {
      if (follow(c, kCivSpeed, kCapsuleCentreY)) w.place(c.body, c.at);
      else query(c.at, streetPoint(rng, c.at.x, c.at.z, kCivTargetRange), c.path, r.work.civPaths);
    }
    for (int i = 0; i < kGangsters; ++i) {
      Walker& g = gangsters[size_t(i)];
      if ((f + i) % kRepathFrames == 0) query(g.at, hero, g.path, r.work.chasePaths);
      if (follow(g, kGangSpeed, kCapsuleCentreY)) w.place(g.body, g.at);
      if (g.cooldown > 0) --g.cooldown;
      if (g.cooldown == 0 && length(hero - g.at) <= kShotRange) {
        const btCollisionObject* hit = w.ray(g.at + V3{0, kShotHeight, 0}, hero + V3{0, kShotHeight, 0}, g.body);
        ++r.work.rays;
        if (hit == heroBody) ++r.work.rayHero;
        else ++r.work.rayBlocked;
        g.cooldown = kShotFrames;
      }
    }
    for (int i = 0; i < kPolice; ++i) {
      Walker& p = police[size_t(i)];
      if ((f + 20 + i) % kRepathFrames == 0) query(p.at, hero, p.path, r.work.chasePaths);
      if (follow(p, kPoliceSpeed, kPoliceCentreY)) w.place(p.body, p.at, p.yaw);
    }
    tornado = tornadoAt(f);
    for (btRigidBody* c : crates) c->applyCentralImpulse(bt(tornadoImpulse(tornado, v3(c->getCenterOfMassPosition()))));
    r.logic.add(msSince(start));

    const auto stepStart = Clock::now();
    w.world.stepSimulation(kDt, 0);
    ++r.physicsSteps;
    r.step.add(msSince(stepStart));
  }
  r.frame.add(msSince(previous));

  for (btRigidBody* p : props) r.work.propsAwake += p->isActive() ? 1 : 0;
  V3 pull = tornado + V3{0, kTornadoLift, 0};
  for (btRigidBody* c : crates) r.work.crateMeanDist += length(v3(c->getCenterOfMassPosition()) - pull) / kCrates;
  for (const auto* group : {&civilians, &gangsters})
    for (const Walker& a : *group)
      r.work.agentYDrift = std::max(r.work.agentYDrift, double(std::fabs(a.body->getWorldTransform().getOrigin().y() - kCapsuleCentreY)));
  for (const Walker& a : police)
    r.work.agentYDrift = std::max(r.work.agentYDrift, double(std::fabs(a.body->getWorldTransform().getOrigin().y() - kPoliceCentreY)));
  return r;
}

}  // namespace cw
