// Armed characters: 50 of them (capsule body, input, motor, inventory, gun, health), walking in
// circles over a street with a kerb, half firing a rifle at a wall of targets, plus the
// third-person camera behind one of them; what one 1/60 s frame costs. The same 50 capsules
// moved by a one-line script that sets their velocity are the baseline: the difference is the
// framework's own cost (target: under 1 ms of CPU a frame).
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <cmath>
#include <memory>
#include <vector>

#include "platform/cover_shooter.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace {

constexpr int kCharacters = 50;
constexpr double kFrame = 1.0 / 60;

// The baseline's mover: what any game would do at the least to walk a capsule about.
class Walker : public hc::Script {
  HC_COMPONENT(Walker, hc::Script)
public:
  float phase = 0;
  void onPhysicsStep() override {
    phase += hc::Time::deltaTime();
    if (auto* b = getComponent<hc::PhysicsBody>()) b->setVelocity({std::cos(phase) * 4, 0, std::sin(phase) * 4});
  }
};
HC_REGISTER_COMPONENT(Walker);

hc::GameObject* staticBox(hc::Vector3 base, hc::Vector3 size) {
  hc::GameObject* o = hc::GameObject::create("Box");
  o->transform().setPosition(base + hc::Vector3(0, size.y * 0.5f, 0));
  o->addComponent<hc::BoxCollider>()->setSize(size);
  return o;
}

struct World {
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  std::vector<hc::CharacterInput*> inputs;
  float time = 0;

  explicit World(bool framework) {
    staticBox({0, -1, 0}, {400, 1, 400});
    staticBox({0, 0, 20}, {400, 0.15f, 6});   // a kerb they walk over
    for (int i = 0; i < 20; ++i) {            // targets with health to hit
      hc::GameObject* t = staticBox({float(i) * 3 - 30, 0, 60}, {1, 2, 1});
      if (framework) t->addComponent<hc::CharacterHealth>()->maxHealth = 1e9f;
    }
    hc::GameObject* cam = hc::GameObject::create("Camera");
    cam->addComponent<hc::Camera>();
    for (int i = 0; i < kCharacters; ++i) {
      hc::GameObject* o = hc::GameObject::create("Character");
      o->transform().setPosition({float(i % 10) * 4 - 20, 0, float(i / 10) * 4 + 10});
      auto* capsule = o->addComponent<hc::CapsuleCollider>();
      capsule->setRadius(0.3f);
      capsule->setHeight(1.45f);
      capsule->setCenter({0, 1.075f, 0});
      auto* body = o->addComponent<hc::PhysicsBody>();
      body->setMass(70);
      body->setFreezeRotation(true);
      if (!framework) {
        o->addComponent<Walker>()->phase = float(i);
        continue;
      }
      auto* input = o->addComponent<hc::CharacterInput>();
      input->readDevices = false;
      auto* motor = o->addComponent<hc::CharacterMotor>();
      motor->camera = cam->ref();
      o->addComponent<hc::CharacterInventory>()->current = 1;   // the rifle: the fastest fire
      auto* gun = o->addComponent<hc::Gun>();
      o->addComponent<hc::CharacterHealth>();
      if (i % 2 == 0) {
        gun->setTrigger(true);
        gun->aimAt({0, 1, 60});
      }
      inputs.push_back(input);
      if (i == 0) cam->addComponent<hc::ThirdPersonCamera>()->target = o->ref();
    }
    engine.step(kFrame);
  }

  void frame() {
    time += float(kFrame);
    for (size_t i = 0; i < inputs.size(); ++i) {
      const float a = time * 0.7f + float(i);
      inputs[i]->intent().move = {std::cos(a), std::sin(a)};
    }
    engine.step(kFrame);
  }
};

void run(benchmark::State& state, bool framework) {
  World world(framework);
  for (auto _ : state) world.frame();   // the time per iteration is the time per frame
}

void BM_ArmedCharacters(benchmark::State& state) { run(state, true); }
void BM_BareCapsules(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_ArmedCharacters)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(BM_BareCapsules)->Unit(benchmark::kMicrosecond)->MinTime(2);

}  // namespace

HC_BENCHMARK_MAIN();
