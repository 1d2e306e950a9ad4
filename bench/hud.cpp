// The heads-up packages per frame: the minimap turning and cropping its painted top view round
// the hero (200 pixels across) with 30 markers, and the target overlay marking the enemies among
// them, headless. The baseline is the same world's frame without the two components.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/minimap.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/weapon_system.h"

namespace {

struct World {
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  hc::GameObject* hero = nullptr;

  explicit World(bool hud) {
    hc::GameObject* ground = hc::GameObject::create("Ground");
    ground->transform().setLocalScale({200, 1, 200});
    ground->addComponent<hc::MeshFilter>()->shape = hc::MeshShape::Plane;
    ground->addComponent<hc::MeshRenderer>();
    for (int i = 0; i < 24; ++i) {   // blocks of buildings around the streets
      hc::GameObject* b = hc::GameObject::create("Building");
      b->transform().setPosition({float(i % 6) * 30 - 75, 0, float(i / 6) * 30 - 45});
      b->transform().setLocalScale({14, 10 + float(i % 5) * 6, 14});
      b->addComponent<hc::MeshFilter>()->shape = hc::MeshShape::Building;
      b->addComponent<hc::MeshRenderer>();
      b->addComponent<hc::BoxCollider>()->setCenter({0, 0.5f, 0});
    }
    for (int i = 0; i < 30; ++i) {
      hc::GameObject* m = hc::GameObject::create("Marked");
      m->transform().setPosition({std::sin(float(i)) * 40, 0, std::cos(float(i) * 1.3f) * 40});
      m->addComponent<hc::MapMarker>()->kind = hc::MapMarkerKind(i % 4);
    }
    hero = hc::GameObject::create("Hero");
    hc::GameObject* cam = hc::GameObject::create("Camera");
    cam->transform().setPosition({0, 2, -4});
    cam->addComponent<hc::Camera>();
    if (hud) {
      hero->addComponent<hc::TargetIndicatorOverlay>()->camera = cam->ref();
      hc::GameObject* ui = hc::GameObject::create("Map");
      ui->addComponent<hc::Minimap>()->target = hero->ref();
    }
    engine.step(1.0 / 60);   // the top view is painted once, at the first frame
  }
};

void run(benchmark::State& state, bool hud) {
  World w(hud);
  float yaw = 0;
  for (auto _ : state) {
    yaw += 1;
    w.hero->transform().setEulerAngles({0, yaw, 0});
    w.engine.step(1.0 / 60);
  }
}

void BM_MinimapAndOverlay(benchmark::State& state) { run(state, true); }
void BM_SameWorldWithoutThem(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_MinimapAndOverlay)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_SameWorldWithoutThem)->Unit(benchmark::kMicrosecond)->MinTime(1);

}  // namespace

HC_BENCHMARK_MAIN();
