// Interface layout and hit testing on a menu-sized tree: the idle check every frame runs, a full
// recomputation, and a hit test at the bottom of the draw order.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include "platform/ui.h"

namespace {

struct Menu {
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  hc::RectTransform* first = nullptr;

  // `panels` panels of 10 buttons, each with a label: 21 objects per panel.
  explicit Menu(int panels) {
    hc::GameObject* canvas = hc::GameObject::create("Canvas");
    canvas->addComponent<hc::Canvas>();
    for (int p = 0; p < panels; ++p) {
      hc::GameObject* panel = hc::GameObject::create("Panel", &canvas->transform());
      auto* pr = panel->addComponent<hc::RectTransform>();
      pr->setAnchorMin({0, 0});
      pr->setAnchorMax({1, 1});
      for (int b = 0; b < 10; ++b) {
        hc::GameObject* button = hc::GameObject::create("Button", &panel->transform());
        auto* r = button->addComponent<hc::RectTransform>();
        r->setAnchoredPosition({float(b * 20), float(p)});
        button->addComponent<hc::Image>();
        button->addComponent<hc::Button>();
        hc::GameObject::create("Label", &button->transform())->addComponent<hc::Text>();
        if (!first) first = r;
      }
    }
    engine.step(1 / 60.0);
  }
};

void BM_LayoutIdle(benchmark::State& state) {
  Menu menu(int(state.range(0)));
  for (auto _ : state) hc::Ui::updateLayout();
  state.counters["objects"] = double(state.range(0) * 21);
}
BENCHMARK(BM_LayoutIdle)->Arg(5)->Arg(50);

void BM_LayoutAfterChange(benchmark::State& state) {
  Menu menu(int(state.range(0)));
  float x = 0;
  for (auto _ : state) {
    menu.first->setAnchoredPosition({x += 1, 0});
    hc::Ui::updateLayout();
  }
  state.counters["objects"] = double(state.range(0) * 21);
}
BENCHMARK(BM_LayoutAfterChange)->Arg(5)->Arg(50);

void BM_HitTestMiss(benchmark::State& state) {
  Menu menu(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(hc::Ui::hitTest({5, 5}));   // below every button
}
BENCHMARK(BM_HitTestMiss)->Arg(5)->Arg(50);

}  // namespace

HC_BENCHMARK_MAIN();
