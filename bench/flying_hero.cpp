// The flying hero per frame, headless: its behaviour manager, ground and flight behaviours, aim,
// wind streaks and orbit camera, flying forward among 24 buildings; and the same with the hero
// backed against a wall, where the camera pulls in through its 0.2 m steps of view checks. The
// baseline is the same world and body with no scripts on it.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <string>

#include "engine/input/input_system.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace {

enum class Hero { Scripted, Blocked, Bare };

struct World {
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  hc::TestInputSource input;

  explicit World(Hero kind) {
    std::string objects = R"({"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [400, 1, 400]}]})";
    for (int i = 0; i < 24; ++i)
      objects += R"(, {"name": "Building", "position": [)" + std::to_string((i % 6) * 30 - 75) + ", 0, " +
                 std::to_string((i / 6) * 30 - 45) + R"(], "components": [{"type": "BoxCollider", "size": [14, 30, 14], "center": [0, 15, 0]}]})";
    const std::string body = R"({"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
      {"type": "PhysicsBody", "mass": 70, "drag": 14, "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true},
      {"type": "AnimationController", "controller": "FlyHero"})";
    const std::string scripts = R"(, {"type": "BasicBehaviour_Fly", "playerCamera": "Hero/Cam"}, {"type": "MoveBehaviour_Fly"},
      {"type": "FlyBehaviour"}, {"type": "AimBehaviourBasic"}, {"type": "FlightSpeedLines", "body": "Hero"})";
    const std::string cam = kind == Hero::Bare ? R"({"type": "Camera"})"
                                               : R"({"type": "Camera"}, {"type": "ThirdPersonOrbitCamBasic", "player": "Hero"})";
    // Blocked: the hero hovers with its back 1 m from a building's wall (the camera looks through it).
    const std::string at = kind == Hero::Blocked ? "[-75, 4, -39]" : "[-60, 8, -60]";
    objects += R"(, {"name": "Hero", "position": )" + at + R"(, "components": [)" + body +
               (kind == Hero::Bare ? "" : scripts) + R"(], "children": [{"name": "Cam", "components": [)" + cam + "]}]}";
    if (!hc::SceneManager::loadSceneFromText("Bench", R"({"objects": [)" + objects + "]}")) std::abort();
    hc::InputSystem::addSource(&input);
    if (kind == Hero::Scripted) input.setAxis("Vertical", 1);
    engine.runFrames(2);
  }
  ~World() { hc::InputSystem::removeSource(&input); }
};

void run(benchmark::State& state, Hero kind) {
  World w(kind);
  for (auto _ : state) w.engine.step(1.0 / 60);
}

void BM_FlyingHero(benchmark::State& state) { run(state, Hero::Scripted); }
void BM_FlyingHeroCameraPulledIn(benchmark::State& state) { run(state, Hero::Blocked); }
void BM_SameBodyWithoutScripts(benchmark::State& state) { run(state, Hero::Bare); }
BENCHMARK(BM_FlyingHero)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_FlyingHeroCameraPulledIn)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_SameBodyWithoutScripts)->Unit(benchmark::kMicrosecond)->MinTime(1);

}  // namespace

HC_BENCHMARK_MAIN();
