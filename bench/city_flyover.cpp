// A camera flies a fixed path over the real GamePlay city for 600 frames, with the civilians
// and cars running: first along an avenue at street level, then up and round the skyline at
// rooftop height. Reported per run:
//   cpu_ms_median / cpu_ms_p99   the frame without a window: scripts, physics, navigation,
//                                animation and the renderer's culling and batching
//   batching_ms_median           of which the renderer's culling and batching
//   frame_ms_median              the same frames drawn through OpenGL ES into a 1280x720 window
//                                (SDL's off-screen driver without a display; on Mesa's software
//                                rasteriser this includes rasterising)
//   draw_calls_median / _max     draws per frame in the window, shadows and interface included
//   (the _street and _rooftop figures are the two halves of the path)
//   rss_mb                       resident memory with the city loaded
//   load_ms                      loading the scene (navigation from its cache)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "engine/render/render_system.h"
#include "engine/window/window.h"
#include "platform/engine.h"
#include "platform/render.h"

namespace {

using namespace hc;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 600;
constexpr double kStep = 1.0 / 60;

double residentMb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// The camera's place on the path at frame f.
void place(Transform& cam, int f) {
  if (f < kFrames / 2) {
    const float t = float(f) / float(kFrames / 2);
    cam.setPosition({-46.5f, 2.2f, -260 + 320 * t});
    cam.setRotation(Quaternion::euler(2, 8 * std::sin(t * 6.28f), 0));
    return;
  }
  const float t = float(f - kFrames / 2) / float(kFrames / 2);
  const float a = t * 6.2831853f;
  const float height = 20 + 55 * std::min(1.0f, t * 4);
  const Vector3 p{150 * std::sin(a), height, -150 * std::cos(a)};
  cam.setPosition(p);
  cam.setRotation(Quaternion::lookRotation(Vector3{0, 15, 0} - p));
}

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

Transform* mainCamera() {
  Camera* c = Camera::main();
  return c ? &c->transform() : nullptr;
}

bool loadCity(Engine& engine, double& ms) {
  const auto t0 = Clock::now();
  if (!SceneManager::loadScene("GamePlay")) return false;
  engine.step(kStep);   // the switch takes effect at the end of the frame
  ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  return mainCamera() != nullptr;
}

void BM_CityFlyoverCpu(benchmark::State& state) {
  for (auto _ : state) {
    Engine engine;
    Screen::setSize(1280, 720);
    double loadMs = 0;
    if (!loadCity(engine, loadMs)) {
      state.SkipWithError("GamePlay did not load");
      return;
    }
    RenderSystem& rs = *RenderSystem::current();
    std::vector<double> ms, build;
    int culled = 0;
    for (int f = 0; f < kFrames; ++f) {
      place(*mainCamera(), f);
      const auto t0 = Clock::now();
      engine.step(kStep);
      const auto t1 = Clock::now();
      rs.buildFrame(1280, 720);   // what the window would draw, without drawing it
      const auto t2 = Clock::now();
      ms.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
      build.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
      culled += rs.culledLastFrame();
    }
    state.counters["batching_ms_median"] = percentile(build, 0.5);
    state.counters["cpu_ms_median"] = percentile(ms, 0.5);
    state.counters["cpu_ms_p99"] = percentile(ms, 0.99);
    state.counters["cpu_ms_p99_street"] = percentile({ms.begin(), ms.begin() + kFrames / 2}, 0.99);
    state.counters["cpu_ms_p99_rooftop"] = percentile({ms.begin() + kFrames / 2, ms.end()}, 0.99);
    state.counters["culled_per_frame"] = double(culled) / kFrames;
    state.counters["rss_mb"] = residentMb();
    state.counters["load_ms"] = loadMs;
  }
}
BENCHMARK(BM_CityFlyoverCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CityFlyoverWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  for (auto _ : state) {
    Engine engine;
    std::string problem;
    std::unique_ptr<Window> window = Window::open(WindowSettings{.width = 1280, .height = 720, .vsync = false}, problem);
    if (!window) {
      state.SkipWithError(("no OpenGL ES 3 context: " + problem).c_str());
      return;
    }
    double loadMs = 0;
    if (!loadCity(engine, loadMs)) {
      state.SkipWithError("GamePlay did not load");
      return;
    }
    std::vector<double> ms, calls;
    for (int f = 0; f < kFrames; ++f) {
      window->pumpEvents();
      place(*mainCamera(), f);
      const auto t0 = Clock::now();
      engine.step(kStep);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      calls.push_back(Rendering::lastFrame().drawCalls);
    }
    state.counters["frame_ms_median"] = percentile(ms, 0.5);
    state.counters["draw_calls_median"] = percentile(calls, 0.5);
    state.counters["draw_calls_max"] = percentile(calls, 1.0);
    const std::vector<double> street(calls.begin(), calls.begin() + kFrames / 2), roof(calls.begin() + kFrames / 2, calls.end());
    state.counters["draw_calls_street_max"] = percentile(street, 1.0);
    state.counters["draw_calls_rooftop_max"] = percentile(roof, 1.0);
    state.counters["rss_mb"] = residentMb();
  }
}
BENCHMARK(BM_CityFlyoverWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

HC_BENCHMARK_MAIN();
