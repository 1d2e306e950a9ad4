// Navigation on a 500 m by 500 m city grid: 12 x 12 blocks (static boxes 30 m across, 10 m
// streets) on a ground box. Measured: making the tiled mesh from the scene (fine cells of a
// third of the agent radius), reading it back from its cache, and a frame of 200 agents chasing 200 targets that walk the streets (each agent's
// destination set every frame, as the game's chasers do). The frame is set against the same
// crowd driven directly on DetourCrowd in the same run (its targets requested every frame).
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <DetourCrowd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/navigation/navigation_system.h"
#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/physics.h"

namespace {

constexpr int kBlocks = 12;
constexpr float kPitch = 40;        // block and street
constexpr float kBlock = 30;
constexpr float kHalfCity = 250;
constexpr int kAgents = 200;
constexpr float kDt = 1.0f / 60.0f;

float streetX(int i) { return -kHalfCity + kPitch * float(i % kBlocks) + 5; }

void buildCity() {
  hc::GameObject* ground = hc::GameObject::create("Ground");
  ground->transform().setPosition({0, -0.5f, 0});
  ground->addComponent<hc::BoxCollider>()->setSize({2 * kHalfCity, 1, 2 * kHalfCity});
  for (int i = 0; i < kBlocks; ++i)
    for (int j = 0; j < kBlocks; ++j) {
      hc::GameObject* b = hc::GameObject::create("Block");
      b->transform().setPosition({-kHalfCity + kPitch * float(i) + 25, 10, -kHalfCity + kPitch * float(j) + 25});
      b->addComponent<hc::BoxCollider>()->setSize({kBlock, 20, kBlock});
    }
}

std::string cityScene() {
  std::ostringstream s;
  s << R"({"objects": [{"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [)"
    << 2 * kHalfCity << ", 1, " << 2 * kHalfCity << "]}]}";
  for (int i = 0; i < kBlocks; ++i)
    for (int j = 0; j < kBlocks; ++j)
      s << R"(, {"name": "Block", "position": [)" << -kHalfCity + kPitch * float(i) + 25 << ", 10, "
        << -kHalfCity + kPitch * float(j) + 25 << R"(], "components": [{"type": "BoxCollider", "size": [30, 20, 30]}]})";
  s << "]}";
  return s.str();
}

// Target i walks up and down the street at streetX(i), 3 m/s, each with its own phase.
hc::Vector3 targetAt(int i, double t) {
  double phase = std::fmod(t * 3.0 + i * 37.0, 800.0);
  double z = phase < 400 ? phase - 200 : 600 - phase;
  return {streetX(i), 0, float(z)};
}
hc::Vector3 agentStart(int i) { return {streetX(i + 3), 0, -kHalfCity + kPitch * float(i / kBlocks % kBlocks) + 5}; }

void BM_BuildCityMesh(benchmark::State& state) {
  hc::Engine engine(hc::EngineSettings{.loadProject = false});
  buildCity();
  auto* nav = hc::Engine::system<hc::NavigationSystem>();
  for (auto _ : state) {
    hc::Status s = nav->rebuild();
    if (!s) state.SkipWithError(s.error.c_str());
  }
  state.counters["polygons"] = nav->polygonCount();
  state.counters["tiles"] = nav->tileCount();
}
BENCHMARK(BM_BuildCityMesh)->Unit(benchmark::kMillisecond)->Iterations(3);

// The bake's build of the same city: tiles side by side on 1 and 4 threads.
void BM_BakeCityTiles(benchmark::State& state) {
  hc::Engine engine(hc::EngineSettings{.loadProject = false});
  buildCity();
  hc::detail::NavGeometry geometry;
  hc::detail::NavBuildSettings settings;
  if (hc::Status s = hc::detail::collectSceneGeometry(geometry, settings); !s) state.SkipWithError(s.error.c_str());
  int tiles = 0;
  for (auto _ : state) {
    hc::detail::NavBuildProgress progress;
    progress.threads = int(state.range(0));
    hc::detail::NavMeshData data;
    if (hc::Status s = hc::detail::buildNavMeshData(geometry, settings, data, &progress); !s)
      state.SkipWithError(s.error.c_str());
    tiles = int(data.tiles.size());
  }
  state.counters["tiles"] = tiles;
}
BENCHMARK(BM_BakeCityTiles)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_LoadCityMeshFromCache(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "hc_bench_navigation";
  fs::create_directories(dir / "assets" / "scenes");
  std::ofstream(dir / "assets" / "scenes" / "City.json") << cityScene();
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);   // the run-time cache, not the user's
  hc::Engine engine(hc::EngineSettings{.assetsDir = (dir / "assets").string(), .loadProject = false,
                                       .generatedDir = (dir / "generated").string()});
  auto* nav = hc::Engine::system<hc::NavigationSystem>();
  hc::SceneManager::loadScene("City");
  engine.step(0);   // the first load builds the mesh in the background and caches it
  nav->finishBackgroundBuild();
  double total = 0;
  for (auto _ : state) {
    hc::SceneManager::loadScene("City");
    engine.step(0);
    if (nav->origin() != hc::NavMeshOrigin::Cache) state.SkipWithError("the cache was not used");
    total += nav->lastBuildMilliseconds();
  }
  state.counters["mesh_ms"] = total / double(state.iterations());
  double bytes = 0;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "cache", ec))
    if (entry.is_regular_file()) bytes += double(entry.file_size());
  state.counters["cache_kB"] = bytes / 1024.0;
  state.counters["tiles"] = nav->tileCount();
  fs::remove_all(dir);
}
BENCHMARK(BM_LoadCityMeshFromCache)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ChaseFrame(benchmark::State& state) {
  hc::Engine engine(hc::EngineSettings{.loadProject = false});
  buildCity();
  std::vector<hc::NavigationAgent*> agents;
  for (int i = 0; i < kAgents; ++i) {
    hc::GameObject* o = hc::GameObject::create("Chaser");
    o->transform().setPosition(agentStart(i));
    auto* a = o->addComponent<hc::NavigationAgent>();
    a->setSpeed(5);
    agents.push_back(a);
  }
  double t = 0;
  auto frame = [&] {
    t += kDt;
    for (int i = 0; i < kAgents; ++i) agents[size_t(i)]->setDestination(targetAt(i, t));
    engine.step(kDt);
  };
  for (int i = 0; i < 60; ++i) frame();
  for (auto _ : state) frame();
  int onMesh = 0;
  for (auto* a : agents) onMesh += a->isOnNavMesh();
  state.counters["on_mesh"] = onMesh;
}
BENCHMARK(BM_ChaseFrame)->Unit(benchmark::kMicrosecond);

// The same chase on DetourCrowd alone, on the same mesh, with the crowd's settings.
void BM_ChaseFrameRawDetour(benchmark::State& state) {
  hc::Engine engine(hc::EngineSettings{.loadProject = false});
  buildCity();
  auto* nav = hc::Engine::system<hc::NavigationSystem>();
  dtNavMesh* mesh = nav->mesh();
  dtNavMeshQuery* query = dtAllocNavMeshQuery();
  query->init(mesh, 2048);
  dtCrowd* crowd = dtAllocCrowd();
  crowd->init(kAgents, 2.0f, mesh);
  dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
  avoid.velBias = 0.5f;
  avoid.adaptiveDivs = 5;
  avoid.adaptiveRings = 2;
  avoid.adaptiveDepth = 2;
  crowd->setObstacleAvoidanceParams(0, &avoid);
  dtQueryFilter filter;
  const float snap[3] = {1, 2, 1}, reach[3] = {4, 20, 4};
  std::vector<int> ids;
  for (int i = 0; i < kAgents; ++i) {
    hc::Vector3 s = agentStart(i);
    float p[3] = {s.x, s.y, s.z}, on[3];
    dtPolyRef ref = 0;
    query->findNearestPoly(p, snap, &filter, &ref, on);
    dtCrowdAgentParams params{};
    params.radius = 0.5f;
    params.height = 2;
    params.maxAcceleration = 8;
    params.maxSpeed = 5;
    params.collisionQueryRange = 6;
    params.pathOptimizationRange = 15;
    params.separationWeight = 2;
    params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                         DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    ids.push_back(crowd->addAgent(on, &params));
  }
  double t = 0;
  auto frame = [&] {
    t += kDt;
    for (int i = 0; i < kAgents; ++i) {
      hc::Vector3 g = targetAt(i, t);
      float p[3] = {g.x, g.y, g.z}, on[3];
      dtPolyRef ref = 0;
      query->findNearestPoly(p, reach, &filter, &ref, on);
      if (ref) crowd->requestMoveTarget(ids[size_t(i)], ref, on);
    }
    crowd->update(kDt, nullptr);
  };
  for (int i = 0; i < 60; ++i) frame();
  for (auto _ : state) frame();
  dtFreeCrowd(crowd);
  dtFreeNavMeshQuery(query);
}
BENCHMARK(BM_ChaseFrameRawDetour)->Unit(benchmark::kMicrosecond);

}  // namespace

HC_BENCHMARK_MAIN();
