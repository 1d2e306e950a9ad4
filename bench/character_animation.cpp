// 200 animated characters of the generated looks, each with the humanoid controller's three
// layers (a locomotion blend by speed, a masked upper body aiming a pistol, the IK layer with the
// left hand held on the gun and the head looking at the aim point): the CPU cost per frame of the
// animation step (states, pose evaluation, IK, palettes) plus packing the palettes for upload,
// and the same drawn through the OpenGL ES backend. Counters: draw calls, bodies, allocations
// per frame once warm.
#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/bench_main.h"
#include "engine/animation/animation_system.h"
#include "engine/render/render_system.h"
#include "engine/window/window.h"
#include "platform/animation.h"
#include "platform/render.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace hc;

constexpr int kCharacters = 200;


const char* const kLooks[] = {"SkylineWarden", "EmberVale", "IronSparrow", "NightCurrent", "Civilian1", "Civilian2",
                              "Civilian3", "Civilian4", "Civilian5", "Civilian6", "Civilian7", "Civilian8",
                              "Gangster1", "Gangster2", "Gangster3", "PoliceOfficer", "MissionAgent"};

void buildCrowd() {
  for (int i = 0; i < kCharacters; ++i) {
    GameObject* o = GameObject::create("Character");
    o->transform().setPosition({float(i % 20) * 1.2f - 12, 0, float(i / 20) * 1.6f});
    o->transform().setEulerAngles({0, 180, 0});
    auto* a = o->addComponent<AnimationController>();
    a->controller.name = "Humanoid";
    auto* r = o->addComponent<SkinnedMeshRenderer>();
    const char* look = kLooks[i % (sizeof kLooks / sizeof *kLooks)];
    r->mesh.name = look;
    r->materials.push_back({look});
    o->addComponent<GunGrip>();
    a->setFloat("Speed", float(i % 8));   // idle to sprint: every pair of the blend
    a->setBool("Aim", true);
  }
  GameObject* cam = GameObject::create("Camera");
  cam->transform().setPosition({0, 6, -14});
  cam->transform().setEulerAngles({18, 0, 0});
  cam->addComponent<Camera>();
  GameObject::create("Sun")->addComponent<Light>()->transform().setEulerAngles({50, 30, 0});
}

// The animation step and the palette packing, on the CPU, no window.
void BM_Animate200Characters(benchmark::State& state) {
  Engine engine(EngineSettings{.loadProject = false});
  buildCrowd();
  for (int i = 0; i < 10; ++i) engine.step(1.0 / 60);   // first-use growth, blends settle
  AnimationSystem& animation = *Engine::system<AnimationSystem>();
  RenderSystem& render = *RenderSystem::current();
  render.buildFrame(1280, 720);   // materials resolved, palette buffer grown
  long allocations = 0, animAllocs = 0;
  for (auto _ : state) {
    long before = g_allocations.load();
    animation.animate(1.0f / 60);
    animAllocs += g_allocations.load() - before;
    render.buildFrame(1280, 720);
    allocations += g_allocations.load() - before;
    benchmark::DoNotOptimize(render.skinned().palettes().data());
  }
  state.counters["anim_allocs"] = double(animAllocs) / double(state.iterations());
  state.counters["bodies"] = render.skinned().bodies();
  state.counters["batches"] = double(render.skinned().batches().size());
  state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_Animate200Characters)->Unit(benchmark::kMillisecond);

// The whole frame in a window, the 200 on screen.
void BM_Draw200CharactersWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  Engine engine(EngineSettings{.loadProject = false});
  std::string problem;
  std::unique_ptr<Window> window = Window::open(WindowSettings{.width = 1280, .height = 720, .vsync = false}, problem);
  if (!window) {
    state.SkipWithError(("no OpenGL ES 3 context: " + problem).c_str());
    return;
  }
  buildCrowd();
  for (int i = 0; i < 5; ++i) engine.step(1.0 / 60);
  for (auto _ : state) {
    window->pumpEvents();
    engine.step(1.0 / 60);
  }
  const RenderStats& s = Rendering::lastFrame();
  state.counters["draw_calls"] = s.drawCalls;
  state.counters["triangles"] = s.triangles;
}
BENCHMARK(BM_Draw200CharactersWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

HC_BENCHMARK_MAIN();
