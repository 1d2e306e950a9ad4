// A frame of the city fighting back, headless: the tornado pulling 40 caught things (people and
// props, listed by its outer volume) towards its magnet point, 20 gangsters that have seen the
// hero chasing and firing at it over the navigation mesh (bullets from their shooting animation),
// and 5 police cars driving after it. The hero walks a circle so that chases and fights keep
// changing. Measured: one engine step of 1/60 s (scripts, physics, navigation, animation and
// contacts; no rendering). Target: at most 3 ms.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "world/EffectedByTornado.h"
#include "world/GangsterAI.h"
#include "world/PoliceCarChaser.h"
#include "world/TornadoBehaviour.h"

namespace {

constexpr int kCaught = 40;
constexpr int kGangsters = 20;
constexpr int kPoliceCars = 5;
constexpr double kDt = 1.0 / 60;

std::string vec(float x, float y, float z) {
  return "[" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + "]";
}

std::string scene() {
  std::string s = R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [240, 1, 240]},
      {"type": "NavigationSettings", "agentRadius": 0.35, "cellSize": 0.35}]},
    {"name": "Hero", "tag": "Player", "position": [0, 0, 0], "components": [{"type": "CapsuleCollider", "center": [0, 0.9, 0]},
      {"type": "PhysicsBody", "isKinematic": true}]},
    {"template": "world/TornadoPlayer", "name": "Tornado Player", "position": [40, 0.1, 40]},
    {"name": "Caught", "children": [)";
  const char* looks = "ABCDEFGH";
  const char* props[] = {"Crate", "Barrel", "TrashBin", "TrashBag"};
  for (int i = 0; i < kCaught; ++i) {
    const float a = float(i) * 0.61f, r = 3 + float(i % 5);
    const std::string templ = i % 2 ? std::string("city/props/") + props[i / 2 % 4] : std::string("city/Civilian_") + looks[i / 2 % 8];
    s += std::string(i ? ", " : "") + R"({"template": ")" + templ + R"(", "name": "Thing )" + std::to_string(i) +
         R"(", "position": )" + vec(40 + r * std::cos(a), 0.02f, 40 + r * std::sin(a)) + "}";
  }
  s += R"(]}, {"name": "Gangsters", "children": [)";
  for (int i = 0; i < kGangsters; ++i) {
    const float a = float(i) * 6.2832f / kGangsters;
    s += std::string(i ? ", " : "") + R"({"template": "world/Gangster)" + std::to_string(i % 3 + 1) + R"(", "name": "G)" +
         std::to_string(i) + R"(", "position": )" + vec(22 * std::cos(a), 0, 22 * std::sin(a)) + "}";
  }
  s += R"(]}, {"name": "Police", "children": [)";
  for (int i = 0; i < kPoliceCars; ++i) {
    const float a = float(i) * 6.2832f / kPoliceCars + 0.3f;
    s += std::string(i ? ", " : "") + R"({"template": "PoliceCar", "name": "P)" + std::to_string(i) + R"(", "position": )" +
         vec(80 * std::cos(a), 0.05f, 80 * std::sin(a)) +
         R"(, "overrides": {"": {"PoliceCarChaser": {"target": "Hero", "stopDistance": 2}}}})";
  }
  return s + "]}]}";
}

// Everything in the tornado's list, every gangster on the hero (as their detection spheres
// would have it), the police on their way.
void catchAll() {
  hc::Collider* outerVolume = hc::SceneManager::findPath("Tornado Player/Outer")->getComponent<hc::Collider>();
  for (hc::GameObject* root : hc::SceneManager::rootObjects())
    for (EffectedByTornado* victim : root->getComponentsInChildren<EffectedByTornado>())
      {
        auto& list = TornadoBehaviour::instance->effectedByTornado;
        const bool listed = std::find(list.begin(), list.end(), &victim->transform()) != list.end();
        if (!listed && !victim->_isEnemy && !victim->_isPoliceCar && victim->transform().parent() &&
            victim->transform().parent()->parent() == &hc::SceneManager::findPath("Caught")->transform())
          victim->onTriggerEnter(*outerVolume);
      }
}

void setUp(hc::Engine& engine) {
  const hc::Status loaded = hc::SceneManager::loadSceneFromText("World", scene());
  if (!loaded) {
    hc::logError("world bench: ", loaded.error);
    std::abort();
  }
  engine.runFrames(2, kDt);
  hc::Navigation::rebuild();
  catchAll();
  hc::Collider* hero = hc::SceneManager::findPath("Hero")->getComponent<hc::Collider>();
  for (hc::Transform* g : hc::SceneManager::findPath("Gangsters")->transform().children())
    g->gameObject().getComponent<GangsterAI>()->onTriggerEnter(*hero);
  engine.advance(3.1, kDt);   // the gangsters' start-up wait
}

void BM_WorldFrame(benchmark::State& state) {
  hc::Engine engine;
  setUp(engine);
  hc::Transform& hero = hc::SceneManager::findPath("Hero")->transform();
  double t = 0;
  double caught = 0;
  int frames = 0;
  for (auto _ : state) {
    t += kDt;
    hero.setPosition({float(15 * std::cos(t * 0.3)), 0, float(15 * std::sin(t * 0.3))});
    // Things the tornado destroyed come back after their wait; it catches them again at once.
    if (++frames % 30 == 0) catchAll();
    engine.step(kDt);
    caught += double(TornadoBehaviour::instance->effectedByTornado.size());
  }
  state.counters["caught"] = caught / frames;   // on average over the run
  state.counters["bullets"] = double(hc::GameObject::findAllWithTag("EnemyBullet").size());
  state.counters["objects"] = double(engine.objectCount());
}
BENCHMARK(BM_WorldFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

HC_BENCHMARK_MAIN()
