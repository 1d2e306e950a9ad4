// The city workload on the engine, as the game would build it: scene objects with colliders and
// physics bodies, the navigation layer for paths, physics queries for sweeps and rays, and a
// script component per walker, car, hero and tornado doing its work in every physics step.
#include "bench/city_workload/engine_run.h"

#include <chrono>
#include <cmath>
#include <memory>

#include "engine/navigation/navigation_system.h"
#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/physics.h"

namespace cw {

namespace {

using Clock = std::chrono::steady_clock;
double msBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

hc::Vector3 hcv(V3 v) { return {v.x, v.y, v.z}; }
V3 v3(const hc::Vector3& v) { return {v.x, v.y, v.z}; }

// The static city sits on its own layer, so that movers sweep against it alone.
constexpr int kCityLayer = 8;
// A mask with the single bit 8 set. Only staticBox assigns that layer, so a mover's sweep cannot
// hit its own collider, the hero or a crate.
constexpr hc::LayerMask kCityMask{1u << kCityLayer};

// The engine's drag scales velocity by 1 / (1 + drag * dt) each step; the recipe's damping
// scales it by (1 - d)^dt: the drag that gives the same factor at the recipe's step.
float dragFor(float damping) { return (std::pow(1.0f - damping, -kDt) - 1.0f) / kDt; }

// What the scripts share: the run's generator, counters and clocks, and the hero.
struct Shared {
  Lcg* rng = nullptr;
  Report* report = nullptr;
  // Compared with the body a gangster's ray hits, to tell a hit on the hero from a blocked shot.
  hc::Ref<hc::PhysicsBody> heroBody;
  V3 hero;
  // Advanced only by the tornado's script, the last of the step, so every script in one step reads
  // the same number.
  int frame = 0;
  // The hero's script stamps the start and the tornado's the end. StepProbe then measures from the
  // end onwards.
  Clock::time_point logicStart, logicEnd;
  std::vector<hc::Vector3> corners;   // path buffer
  std::vector<V3> points;
};
// Points at a local of runOnEngine. It must be set before the first queryPath or physics step,
// since both dereference it unchecked.
Shared* g_shared = nullptr;

// Counts every attempt, failed ones included. On failure the follower keeps the path it had; on
// success it restarts on the new corners. The two shared buffers are overwritten by each call, so
// their capacity is reused.
void queryPath(V3 from, V3 to, PathFollower& follower, int& counter) {
  Shared& s = *g_shared;
  ++counter;
  if (!hc::Navigation::calculatePath(hcv(from), hcv(to), s.corners)) {
    ++s.report->work.pathFail;
    return;
  }
  s.points.clear();
  for (const hc::Vector3& c : s.corners) s.points.push_back(v3(c));
  follower.start(s.points);
}

// ---------------------------------------------------------------- the scripts

class CityHero final : public hc::Script {
  HC_COMPONENT(CityHero, hc::Script)
public:
  hc::Ref<hc::PhysicsBody> body;
  // Opens the step. The time since the previous opening is one frame sample; frame 0 has no
  // predecessor, so runOnEngine adds the closing sample after its loop.
  void onPhysicsStep() override {
    Shared& s = *g_shared;
    const auto now = Clock::now();
    if (s.frame > 0) s.report->frame.add(msBetween(s.logicStart, now));
    s.logicStart = now;
    // Stored before the gangsters and cars run, so they chase and shoot at this step's position,
    // not the last one's.
    s.hero = heroAt(s.frame);
    body->movePosition(hcv(s.hero));
  }
};

// Walkers and cars: a path, followed by sweep-and-slide against the city.
class CityMover : public hc::Script {
  HC_COMPONENT(CityMover, hc::Script)
public:
  hc::Ref<hc::PhysicsBody> body;
  // The script's own record of its position. Movement is worked out from it and sent to the body,
  // never read back.
  V3 at;
  PathFollower path;
  float speed = 0, centreY = 0;
  float yaw = 0;                  // radians, for the cars

protected:
  // Moves one step along the path, or returns false and leaves everything in place when the path
  // has no target. Civilians then ask for a new path, while gangsters and cars stand until their
  // next replanning frame.
  bool follow() {
    V3 goal;
    if (!path.target(at, goal)) return false;
    // The lambda reaches the virtual sweep, so the same sliding code serves the walkers' capsule
    // and the cars' box.
    V3 next = slide(at, stepToward(at, goal, speed), [&](V3 from, V3 d, float& fraction, V3& normal) {
      return sweep(from, d, fraction, normal);
    });
    // Pins the height, so neither path corners nor sloping contact normals can lift or sink a
    // mover.
    next.y = centreY;
    V3 moved = next - at;
    at = next;
    // A blocked mover keeps its last heading. Moving along +z gives 0 and along +x gives pi/2, a
    // quarter turn about the y axis.
    if (moved.x != 0 || moved.z != 0) yaw = std::atan2(moved.x, moved.z);
    return true;
  }
  // Sweeps the upright capsule, its end centres half a cylinder above and below the middle. The
  // fraction is the share of the ground-plane length covered before contact: a hit at 0.5 on a
  // move of 2 gives 0.25. On a miss both outputs stay untouched.
  virtual bool sweep(V3 from, V3 d, float& fraction, V3& normal) {
    const float len = std::hypot(d.x, d.z);
    const hc::Vector3 c = hcv(from), up{0, kCapsuleCylinder / 2, 0};
    hc::RaycastHit hit;
    if (!hc::Physics::capsuleCast(c - up, c + up, kCapsuleRadius, hcv(d), hit, len, kCityMask, hc::QueryTriggers::Ignore))
      return false;
    fraction = hit.distance / len;
    normal = v3(hit.normal);
    return true;
  }
};

class CityCivilian final : public CityMover {
  HC_COMPONENT(CityCivilian, CityMover)
public:
  // A step either moves or asks for a path, not both. Targets come from the shared generator, so
  // the order in which civilians run decides who gets which draw.
  void onPhysicsStep() override {
    if (follow()) body->movePosition(hcv(at));
    else queryPath(at, streetPoint(*g_shared->rng, at.x, at.z, kCivTargetRange), path, g_shared->report->work.civPaths);
  }
};

class CityGangster final : public CityMover {
  HC_COMPONENT(CityGangster, CityMover)
public:
  // Spreads the replanning over frames: gangster 0 replans on frame 0 and every kRepathFrames
  // after it, gangster 1 one frame earlier in each later round.
  int index = 0;
  int cooldown = 0;
  void onPhysicsStep() override {
    Shared& s = *g_shared;
    Work& w = s.report->work;
    if ((s.frame + index) % kRepathFrames == 0) queryPath(at, s.hero, path, w.chasePaths);
    if (follow()) body->movePosition(hcv(at));
    // Counted down before the test, so shots at a hero in range come exactly kShotFrames steps
    // apart: a value of 3 goes 2, 1, 0 and fires on the third step. Out of range it rests at 0,
    // ready to fire.
    if (cooldown > 0) --cooldown;
    if (cooldown == 0 && length(s.hero - at) <= kShotRange) {
      // The ray starts inside the gangster's own capsule, which a ray does not hit from inside.
      const hc::Vector3 from = hcv(at + V3{0, kShotHeight, 0});
      const hc::Vector3 to = hcv(s.hero + V3{0, kShotHeight, 0});
      hc::RaycastHit hit;
      ++w.rays;
      // The ray tests every layer, so a crate, a wall or another gangster can stop it. Hitting
      // nothing also counts as blocked, which keeps rays equal to rayHero plus rayBlocked.
      if (hc::Physics::raycast(from, to - from, hit, (to - from).length(), hc::LayerMask::everything(),
                               hc::QueryTriggers::Ignore) &&
          hit.body == s.heroBody)
        ++w.rayHero;
      else
        ++w.rayBlocked;
      cooldown = kShotFrames;
    }
  }
};

class CityPoliceCar final : public CityMover {
  HC_COMPONENT(CityPoliceCar, CityMover)
public:
  int index = 0;
  void onPhysicsStep() override {
    Shared& s = *g_shared;
    // Car i replans on the frames where a gangster with index 20 + i would, which shifts the cars
    // against the first gangsters.
    if ((s.frame + 20 + index) % kRepathFrames == 0) queryPath(at, s.hero, path, s.report->work.chasePaths);
    if (follow()) {
      body->movePosition(hcv(at));
      // The heading is kept in radians and the rotation takes degrees: pi/2 becomes 90.
      body->moveRotation(hc::Quaternion::euler(0, yaw * 180.0f / float(M_PI), 0));
    }
  }

private:
  // Sweeps the car's box as the body is turned now; the heading that results from this move is set
  // only after follow returns.
  bool sweep(V3 from, V3 d, float& fraction, V3& normal) override {
    const float len = std::hypot(d.x, d.z);
    hc::RaycastHit hit;
    if (!hc::Physics::boxCast(hcv(from), {kPoliceHalf[0], kPoliceHalf[1], kPoliceHalf[2]}, body->rotation(), hcv(d), hit,
                              len, kCityMask, hc::QueryTriggers::Ignore))
      return false;
    fraction = hit.distance / len;
    normal = v3(hit.normal);
    return true;
  }
};

class CityTornado final : public hc::Script {
  HC_COMPONENT(CityTornado, hc::Script)
public:
  std::vector<hc::Ref<hc::PhysicsBody>> crates;
  V3 at;
  // Pushes each crate once per step, by an impulse worked out from where the crate is now. The
  // clock is read after that loop so the pushes count as workload logic, and the frame number
  // moves on last.
  void onPhysicsStep() override {
    Shared& s = *g_shared;
    at = tornadoAt(s.frame);
    for (const auto& c : crates) c->addForce(hcv(tornadoImpulse(at, v3(c->position()))), hc::ForceMode::Impulse);
    s.logicEnd = Clock::now();
    s.report->logic.add(msBetween(s.logicStart, s.logicEnd));
    ++s.frame;
  }
};

// Right after the physics system's step (systems step in the order they were added).
class StepProbe final : public hc::EngineSystem {
public:
  // Times everything between the end of the tornado's script and this call, which takes in the
  // physics step itself.
  void simulate(float) override {
    g_shared->report->step.add(msBetween(g_shared->logicEnd, Clock::now()));
    ++g_shared->report->physicsSteps;
  }
};

// ---------------------------------------------------------------- building

struct City {
  std::shared_ptr<hc::PhysicsMaterial> material;
  hc::GameObject* ground = nullptr;
};

// Gets a collider but no PhysicsBody, so it stays put. Box holds half extents and the collider
// wants full sizes, hence the doubling.
hc::GameObject* staticBox(const char* name, const Box& b, const std::shared_ptr<hc::PhysicsMaterial>& m) {
  hc::GameObject* o = hc::GameObject::create(name);
  o->setLayer(kCityLayer);
  o->transform().setPosition(hcv(b.centre));
  auto* c = o->addComponent<hc::BoxCollider>();
  c->setSize(hcv(b.half * 2));
  c->setSharedMaterial(m);
  return o;
}

City buildStaticCity(const Layout& layout) {
  City city;
  city.material = std::make_shared<hc::PhysicsMaterial>();
  city.material->dynamicFriction = city.material->staticFriction = kFriction;
  city.material->bounciness = kRestitution;
  // Centred at -0.5 with a half height of 0.5, so the walkable top lies at y = 0.
  city.ground = staticBox("Ground", {{0, -0.5f, 0}, {kCityHalf, 0.5f, kCityHalf}}, city.material);
  auto* nav = city.ground->addComponent<hc::NavigationSettings>();
  nav->agentRadius = kAgentRadius;
  nav->agentHeight = kAgentHeight;
  nav->agentMaxClimb = kAgentClimb;
  nav->agentMaxSlope = kAgentSlope;
  nav->cellSize = kNavCell;
  nav->cellHeight = kNavCellHeight;
  nav->minRegionSize = kMinRegion;
  nav->mergeRegionSize = kMergeRegion;
  nav->maxEdgeLength = kEdgeMaxLen;
  nav->maxEdgeError = kEdgeMaxError;
  nav->vertsPerPoly = kVertsPerPoly;
  nav->detailSampleDistance = kDetailSample;
  nav->detailSampleMaxError = kDetailError;
  nav->filterSpans = false;
  for (const Box& b : layout.buildings) staticBox("Building", b, city.material);
  return city;
}

// Builds a kinematic body that gravity leaves alone and only its script moves. T must derive from
// CityMover, whose fields are filled in here; the caller adds the index and the first path.
template <class T>
T* mover(const char* name, V3 at, float speed, float centreY, const std::shared_ptr<hc::PhysicsMaterial>& m, bool car) {
  hc::GameObject* o = hc::GameObject::create(name);
  o->transform().setPosition(hcv(at));
  if (car) {
    auto* c = o->addComponent<hc::BoxCollider>();
    c->setSize({2 * kPoliceHalf[0], 2 * kPoliceHalf[1], 2 * kPoliceHalf[2]});
    c->setSharedMaterial(m);
  } else {
    auto* c = o->addComponent<hc::CapsuleCollider>();
    c->setRadius(kCapsuleRadius);
    // The height includes both round caps: a cylinder of 1 with radius 0.3 makes 1.6. It has to
    // match the capsule that CityMover::sweep casts.
    c->setHeight(kCapsuleCylinder + 2 * kCapsuleRadius);
    c->setSharedMaterial(m);
  }
  auto* body = o->addComponent<hc::PhysicsBody>();
  body->setKinematic(true);
  body->setUseGravity(false);
  T* s = o->addComponent<T>();
  s->body = body;
  s->at = at;
  s->speed = speed;
  s->centreY = centreY;
  return s;
}

hc::PhysicsBody* dynamicBox(const char* name, V3 at, float half, float mass, float linearDamping,
                            const std::shared_ptr<hc::PhysicsMaterial>& m) {
  hc::GameObject* o = hc::GameObject::create(name);
  o->transform().setPosition(hcv(at));
  auto* c = o->addComponent<hc::BoxCollider>();
  c->setSize({2 * half, 2 * half, 2 * half});
  c->setSharedMaterial(m);
  auto* body = o->addComponent<hc::PhysicsBody>();
  body->setMass(mass);
  body->setDrag(dragFor(linearDamping));
  body->setAngularDrag(dragFor(kDamping));
  return body;
}

}  // namespace

// Bakes the navigation mesh in one engine, then runs the workload in a second that loads it from
// bakeFile. A failed bake, save or load prints the reason and returns the report as filled so far.
Report runOnEngine(const std::string& bakeFile) {
  Report r;
  r.label = "engine";
  r.frame.reserve();
  r.logic.reserve();
  r.step.reserve();
  Lcg rng;
  const auto origin = Clock::now();
  Layout layout = makeLayout(rng);
  r.buildings = int(layout.buildings.size());

  // The bake, as the build would make it: the static city alone, its mesh written to a file.
  {
    auto t = Clock::now();
    // Lives only in this block, so it is gone before the second engine is made.
    hc::Engine engine(hc::EngineSettings{.loadProject = false});
    buildStaticCity(layout);
    auto* nav = hc::Engine::system<hc::NavigationSystem>();
    if (hc::Status s = nav->rebuild(); !s) {
      std::fprintf(stderr, "city-workload (engine): the navigation bake failed: %s\n", s.error.c_str());
      return r;
    }
    if (hc::Status s = nav->saveMesh(bakeFile); !s) {
      std::fprintf(stderr, "city-workload (engine): %s\n", s.error.c_str());
      return r;
    }
    r.navPolys = nav->polygonCount();
    r.bakeMs = msBetween(t, Clock::now());
  }

  const auto setupStart = Clock::now();
  hc::Engine engine(hc::EngineSettings{.loadProject = false});
  // The same length as each engine.step below, which is what makes one frame one physics step.
  hc::Time::setFixedDeltaTime(kDt);
  hc::Physics::setGravity({0, -kGravity, 0});
  StepProbe probe;
  engine.addSystem(&probe);
  Shared shared;
  shared.rng = &rng;
  shared.report = &r;
  shared.corners.reserve(128);
  g_shared = &shared;
  City city = buildStaticCity(layout);
  auto* nav = hc::Engine::system<hc::NavigationSystem>();
  // Loaded before any mover is created, because each one asks for its first path during set-up.
  if (hc::Status s = nav->loadMesh(bakeFile); !s) {
    std::fprintf(stderr, "city-workload (engine): %s\n", s.error.c_str());
    return r;
  }
  const auto& m = city.material;

  // Created in the recipe's order of work: the physics step runs scripts in that order.
  V3 hero = heroAt(0);
  {
    hc::GameObject* o = hc::GameObject::create("Hero");
    o->transform().setPosition(hcv(hero));
    auto* c = o->addComponent<hc::CapsuleCollider>();
    c->setRadius(kCapsuleRadius);
    c->setHeight(kCapsuleCylinder + 2 * kCapsuleRadius);
    c->setSharedMaterial(m);
    auto* body = o->addComponent<hc::PhysicsBody>();
    body->setKinematic(true);
    body->setUseGravity(false);
    o->addComponent<CityHero>()->body = body;
    shared.heroBody = body;
    shared.hero = hero;
  }
  for (int i = 0; i < kCivilians; ++i) {
    V3 at{layout.civilianSpawns[size_t(i)].x, kCapsuleCentreY, layout.civilianSpawns[size_t(i)].z};
    auto* c = mover<CityCivilian>("Civilian", at, kCivSpeed, kCapsuleCentreY, m, false);
    queryPath(at, layout.civilianTargets[size_t(i)], c->path, r.work.civPaths);
  }
  for (int i = 0; i < kGangsters; ++i) {
    V3 at{layout.gangsterSpawns[size_t(i)].x, kCapsuleCentreY, layout.gangsterSpawns[size_t(i)].z};
    auto* g = mover<CityGangster>("Gangster", at, kGangSpeed, kCapsuleCentreY, m, false);
    g->index = i;
    queryPath(at, hero, g->path, r.work.chasePaths);
  }
  for (int i = 0; i < kPolice; ++i) {
    V3 at{layout.policeSpawns[size_t(i)].x, kPoliceCentreY, layout.policeSpawns[size_t(i)].z};
    auto* p = mover<CityPoliceCar>("Police Car", at, kPoliceSpeed, kPoliceCentreY, m, true);
    p->index = i;
    queryPath(at, hero, p->path, r.work.chasePaths);
  }
  // Created after all the other scripted objects, so its script closes the step; crates and props
  // carry no scripts.
  auto* tornado = hc::GameObject::create("Tornado")->addComponent<CityTornado>();
  for (V3 p : layout.crates) tornado->crates.push_back(dynamicBox("Crate", p, kCrateHalf, kCrateMass, kCrateDamping, m));
  std::vector<hc::Ref<hc::PhysicsBody>> props;
  for (V3 p : layout.props) {
    hc::PhysicsBody* b = dynamicBox("Prop", p, kPropHalf, kPropMass, kDamping, m);
    // Props start asleep, so the count of awake ones at the end shows how many the run disturbed.
    b->sleep();
    props.push_back(b);
  }
  r.setupMs = msBetween(setupStart, Clock::now());

  // Every frame is exactly one physics step; the hero's script opens it, the tornado's closes
  // the workload's own part.
  bool first = true;
  for (int f = 0; f < kFrames; ++f) {
    engine.step(kDt);
    if (first) {
      // After the first step logicStart still holds the moment the hero's script opened it. The
      // figure therefore covers layout, bake and set-up, but not that step's own work.
      r.startToFirstFrameMs = msBetween(origin, shared.logicStart);
      first = false;
    }
  }
  // Closes the last frame: with 3 steps the hero's script adds 2 samples and this adds the third.
  r.frame.add(msBetween(shared.logicStart, Clock::now()));

  for (const auto& p : props) r.work.propsAwake += p->isSleeping() ? 0 : 1;
  V3 pull = tornado->at + V3{0, kTornadoLift, 0};
  // Each distance is divided before adding, so the sum is the mean: 4 and 6 over two crates give 2
  // + 3 = 5.
  for (const auto& c : tornado->crates) r.work.crateMeanDist += length(v3(c->position()) - pull) / kCrates;
  for (hc::GameObject* root : hc::SceneManager::rootObjects())
    if (auto* mv = root->getComponent<CityMover>())
      r.work.agentYDrift = std::max(r.work.agentYDrift, double(std::fabs(root->transform().position().y - mv->centreY)));
  // The probe is declared after the engine and so destroyed before it; it is taken out first so
  // the engine keeps no pointer to it.
  engine.removeSystem(&probe);
  g_shared = nullptr;
  return r;
}

}  // namespace cw
