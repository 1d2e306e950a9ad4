// Physics step: 2,000 dynamic bodies (boxes with spheres on top) dropped on a ground box, 600
// fixed steps. The engine (bodies as components, poses written back to transforms, contact
// tracking) against the same world built directly on Bullet in the same run, whose loop also
// reads back the pose of every awake body, as any user of Bullet would.
//
// Idle city: 10,000 static box colliders and nothing moving, the cost of one physics step
// (target: under 0.05 ms), against raw Bullet holding the same boxes.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include "bench/bench_main.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "engine/physics/system.h"
#include "platform/physics.h"

namespace {

constexpr int kBodies = 2000;
constexpr int kSteps = 600;
constexpr float kDt = 0.02f;
constexpr int kColumns = 32;      // a grid of stacks: a box, a sphere on it
constexpr float kSpacing = 1.6f;

struct Placement {
  bool sphere;
  float x, y, z;
};

std::vector<Placement> layout() {
  std::vector<Placement> out;
  for (int i = 0; i < kBodies; ++i) {
    int stack = i / 2;
    bool sphere = i % 2 == 1;
    float x = float(stack % kColumns - kColumns / 2) * kSpacing;
    float z = float(stack / kColumns - kColumns / 2) * kSpacing;
    // The sphere sits a little off the box's centre so that some roll off.
    out.push_back({sphere, x + (sphere ? 0.1f * float(stack % 3) : 0.0f), sphere ? 2.6f : 1.0f, z});
  }
  return out;
}

using Clock = std::chrono::steady_clock;

// The same settings as the engine's world: one step of dt, boxes refreshed for moving things
// only, combined friction 0.6 (the product of both sides), the same sleeping thresholds and
// angular damping (0.05 per second of drag).
struct RawWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btBoxShape groundShape{btVector3(100, 0.5f, 100)};
  btCollisionObject ground;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<btTransform> poses;

  RawWorld() {
    world.setGravity(btVector3(0, -9.81f, 0));
    world.setForceUpdateAllAabbs(false);
    ground.setCollisionShape(&groundShape);
    ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    ground.setFriction(std::sqrt(0.6f));
    ground.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    ground.forceActivationState(ISLAND_SLEEPING);
    world.addCollisionObject(&ground);
    float angularDamping = 1.0f - std::pow(1.0f + 0.05f * kDt, -1.0f / kDt);
    for (const Placement& p : layout()) {
      std::unique_ptr<btCollisionShape> shape;
      if (p.sphere) shape = std::make_unique<btSphereShape>(0.5f);
      else shape = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
      btVector3 inertia;
      shape->calculateLocalInertia(1.0f, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape.get(), inertia);
      auto body = std::make_unique<btRigidBody>(info);
      body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
      body->setFriction(std::sqrt(0.6f));
      body->setDamping(0, angularDamping);
      body->setSleepingThresholds(0.05f, 0.05f);
      world.addRigidBody(body.get());
      shapes.push_back(std::move(shape));
      bodies.push_back(std::move(body));
    }
    poses.resize(bodies.size());
  }
  ~RawWorld() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeCollisionObject(&ground);
  }
  void step() {
    world.stepSimulation(kDt, 0, kDt);
    for (size_t i = 0; i < bodies.size(); ++i)
      if (bodies[i]->isActive()) poses[i] = bodies[i]->getWorldTransform();
  }
  int sleeping() const {
    int n = 0;
    for (const auto& b : bodies) n += b->getActivationState() == ISLAND_SLEEPING;
    return n;
  }
};

struct EngineWorld {
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  std::vector<hc::PhysicsBody*> bodies;
  EngineWorld() {
    hc::GameObject* ground = hc::GameObject::create("Ground");
    ground->transform().setPosition({0, -0.5f, 0});
    ground->addComponent<hc::BoxCollider>()->setSize({200, 1, 200});
    for (const Placement& p : layout()) {
      hc::GameObject* o = hc::GameObject::create(p.sphere ? "Ball" : "Crate");
      o->transform().setPosition({p.x, p.y, p.z});
      if (p.sphere) o->addComponent<hc::SphereCollider>();
      else o->addComponent<hc::BoxCollider>();
      bodies.push_back(o->addComponent<hc::PhysicsBody>());
    }
  }
  void step() { engine.step(kDt); }   // one frame, one fixed physics step
  int sleeping() const {
    int n = 0;
    for (const hc::PhysicsBody* b : bodies) n += b->isSleeping();
    return n;
  }
};

template <class World> double timedRun(World& w) {
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kSteps; ++i) w.step();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each iteration runs both worlds back to back, so that a busy machine slows both alike; the
// figure is the median of the paired ratios.
void BM_PhysicsStep(benchmark::State& state) {
  std::vector<double> ratios, raw, ours;
  int rawAsleep = 0, oursAsleep = 0;
  for (auto _ : state) {
    double r, e;
    {
      RawWorld w;
      r = timedRun(w);
      rawAsleep = w.sleeping();
    }
    {
      EngineWorld w;
      e = timedRun(w);
      oursAsleep = w.sleeping();
    }
    state.SetIterationTime(e);
    raw.push_back(r);
    ours.push_back(e);
    ratios.push_back(e / r);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["raw_ms_per_step"] = median(raw) * 1000.0 / kSteps;
  state.counters["engine_ms_per_step"] = median(ours) * 1000.0 / kSteps;
  state.counters["raw_asleep_at_end"] = rawAsleep;
  state.counters["engine_asleep_at_end"] = oursAsleep;
  state.counters["vs_raw_bullet"] = median(ratios);   // target: at most 1.10
}

constexpr int kStaticBoxes = 10000;
constexpr int kIdleSteps = 2000;

// A grid of 100 x 100 boxes 3 m apart, as a city's kerbs, posts and walls would be.
template <class Add> void staticGrid(Add add) {
  for (int i = 0; i < kStaticBoxes; ++i) add(float(i % 100) * 3.0f, float(i / 100) * 3.0f);
}

void BM_IdleStaticColliders(benchmark::State& state) {
  std::vector<double> raw, ours;
  for (auto _ : state) {
    {
      btDefaultCollisionConfiguration config;
      btCollisionDispatcher dispatcher{&config};
      btDbvtBroadphase broadphase;
      btSequentialImpulseConstraintSolver solver;
      btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
      world.setForceUpdateAllAabbs(false);
      btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
      std::vector<std::unique_ptr<btCollisionObject>> objects;
      staticGrid([&](float x, float z) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(&box);
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(x, 0.5f, z)));
        o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        o->forceActivationState(ISLAND_SLEEPING);
        world.addCollisionObject(o.get());
        objects.push_back(std::move(o));
      });
      Clock::time_point start = Clock::now();
      for (int i = 0; i < kIdleSteps; ++i) world.stepSimulation(kDt, 0, kDt);
      raw.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      for (auto& o : objects) world.removeCollisionObject(o.get());
    }
    {
      hc::Engine engine{hc::EngineSettings{.loadProject = false}};
      staticGrid([&](float x, float z) {
        hc::GameObject* o = hc::GameObject::create("Post");
        o->transform().setPosition({x, 0.5f, z});
        o->addComponent<hc::BoxCollider>();
      });
      hc::PhysicsSystem* physics = hc::Engine::system<hc::PhysicsSystem>();
      physics->simulate(kDt);   // the first step places them all
      Clock::time_point start = Clock::now();
      for (int i = 0; i < kIdleSteps; ++i) physics->simulate(kDt);
      double e = std::chrono::duration<double>(Clock::now() - start).count();
      ours.push_back(e);
      state.SetIterationTime(e);
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["raw_ms_per_step"] = median(raw) * 1000.0 / kIdleSteps;
  state.counters["engine_ms_per_step"] = median(ours) * 1000.0 / kIdleSteps;   // target: under 0.05
}

}  // namespace

BENCHMARK(BM_PhysicsStep)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleStaticColliders)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

HC_BENCHMARK_MAIN()
