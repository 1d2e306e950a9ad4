// Frame cost of a city block: 5,000 objects of seven shapes with 50 materials, drawn through
// the OpenGL ES backend (SDL's off-screen driver when there is no display, so no X server is
// needed), and the CPU batching alone without a window. Counters: draw calls, instances and
// heap allocations per frame once warm.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "bench/bench_main.h"
#include "engine/render/render_system.h"
#include "engine/window/window.h"
#include "platform/render.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Counting replacements of the global allocator (GCC cannot see that they pair up).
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

constexpr int kObjects = 5000;
constexpr int kMaterials = 50;

void buildCity(std::vector<std::shared_ptr<Material>>& materials) {
  const MeshShape shapes[] = {MeshShape::Building, MeshShape::Box, MeshShape::Car, MeshShape::Person,
                              MeshShape::Cylinder, MeshShape::Sphere, MeshShape::Bike};
  for (int i = 0; i < kMaterials; ++i) {
    auto m = Material::plain(Color{float(i % 5) / 5, float(i % 7) / 7, float(i % 11) / 11, 1});
    if (i % 3 == 0) m->mainTexture.name = "windows";
    materials.push_back(m);
  }
  for (int i = 0; i < kObjects; ++i) {
    GameObject* o = GameObject::create("Thing");
    const MeshShape shape = shapes[i % 7];
    o->transform().setPosition({float(i % 71) * 6 - 210, 0, float(i / 71) * 6});
    if (shape == MeshShape::Building) o->transform().setLocalScale({4, 12, 4});
    o->addComponent<MeshFilter>()->shape = shape;
    auto* r = o->addComponent<MeshRenderer>();
    r->setSharedMaterial(0, materials[size_t(i % kMaterials)]);
  }
  GameObject* cam = GameObject::create("Camera");
  cam->transform().setPosition({0, 40, -60});
  cam->transform().setEulerAngles({25, 0, 0});
  cam->addComponent<Camera>()->farClipPlane = 800;
  GameObject::create("Sun")->addComponent<Light>()->transform().setEulerAngles({50, 30, 0});
  GameObject::create("Environment")->addComponent<RenderEnvironment>();
}

void BM_RenderFrameWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  Engine engine(EngineSettings{.loadProject = false});
  std::string problem;
  std::unique_ptr<Window> window = Window::open(WindowSettings{.width = 1280, .height = 720, .vsync = false}, problem);
  if (!window) {
    state.SkipWithError(("no OpenGL ES 3 context: " + problem).c_str());
    return;
  }
  std::vector<std::shared_ptr<Material>> materials;
  buildCity(materials);
  for (int i = 0; i < 3; ++i) engine.step(1.0 / 60);   // uploads and first-use growth
  long allocations = 0;
  for (auto _ : state) {
    window->pumpEvents();
    long before = g_allocations.load();
    engine.step(1.0 / 60);
    allocations += g_allocations.load() - before;
  }
  const RenderStats& s = Rendering::lastFrame();
  state.counters["draw_calls"] = s.drawCalls;
  state.counters["instances"] = s.instances;
  state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_RenderFrameWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CPU side alone: collecting, sorting and batching the renderers.
void BM_BuildFrameBatches(benchmark::State& state) {
  Engine engine(EngineSettings{.loadProject = false});
  std::vector<std::shared_ptr<Material>> materials;
  buildCity(materials);
  RenderSystem& system = *RenderSystem::current();
  system.buildFrame(1280, 720);
  long allocations = 0;
  for (auto _ : state) {
    long before = g_allocations.load();
    system.buildFrame(1280, 720);
    allocations += g_allocations.load() - before;
    benchmark::DoNotOptimize(system.opaqueBatches().data());
  }
  state.counters["batches"] = double(system.opaqueBatches().size());
  state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_BuildFrameBatches)->Unit(benchmark::kMillisecond);

}  // namespace

HC_BENCHMARK_MAIN();
