// Feeds arbitrary text to the scene loader as a scene file. A refused file must leave nothing
// behind; an accepted one is switched in by the next frame and torn down by the input after it,
// so building, switching and destroying all run under the sanitizers.
//
//   build/asan/fuzz_scene_loader_fuzz -max_total_time=60 tests/fuzz/corpus/scene_loader
//   HC_FUZZ_LOG=1 build/asan/fuzz_scene_loader_fuzz tests/fuzz/corpus/scene_loader/probe.json
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"

namespace hc {

enum class ProbeMode { Idle, Run, Fly };

}  // namespace hc
HC_ENUM_NAMES(hc::ProbeMode, Idle, Run, Fly)

namespace hc {

// Gives the fuzzer every field kind to reach (the game registers no components of its own yet).
struct ProbeRecord {
  int count = 0;
  std::string label;
  std::vector<Vector3> points;
  static void reflect(RecordReflector<ProbeRecord>& r) {
    r.field<&ProbeRecord::count>("count").field<&ProbeRecord::label>("label").field<&ProbeRecord::points>("points");
  }
};

class FuzzProbe : public Script {
  HC_COMPONENT(FuzzProbe, Script)
public:
  bool flag = false;
  int whole = 0;
  float amount = 0;
  std::string text;
  ProbeMode mode = ProbeMode::Idle;
  Vector2 size;
  Vector3 offset;
  Quaternion turn;
  Color tint;
  ObjectRef target;
  Ref<Transform> pivot;
  Ref<FuzzProbe> peer;
  Template prefab;
  LayerMask mask;
  EventList onHit;
  std::vector<int> numbers;
  std::vector<ObjectRef> others;
  std::vector<ProbeRecord> records;
  void Ping() {}
  void Take(int) {}
  void Name(std::string) {}
  void Point(GameObject*) {}
  static void reflect(Reflector<FuzzProbe>& r) {
    r.HC_FIELD(flag).HC_FIELD(whole).HC_FIELD(amount).HC_FIELD(text).HC_FIELD(mode).HC_FIELD(size)
        .HC_FIELD(offset).HC_FIELD(turn).HC_FIELD(tint).HC_FIELD(target).HC_FIELD(pivot).HC_FIELD(peer)
        .HC_FIELD(prefab).HC_FIELD(mask).HC_FIELD(onHit).HC_FIELD(numbers).HC_FIELD(others).HC_FIELD(records)
        .HC_OP(Ping).HC_OP(Take).HC_OP(Name).HC_OP(Point);
  }
};
HC_REGISTER_COMPONENT(FuzzProbe);

}  // namespace hc

namespace {

hc::Engine& engine() {
  // One engine for the whole run, on its own assets: the game's tags and layers, and templates
  // (some nesting, one cycle) built from FuzzProbe.
  static hc::Engine* e = [] {
    // HC_FUZZ_LOG=1 shows why inputs are refused, when checking a seed by hand.
    hc::setLogToStderr(std::getenv("HC_FUZZ_LOG") != nullptr);
    hc::setLogFile("");
    return new hc::Engine(hc::EngineSettings{.assetsDir = HC_FUZZ_ASSETS});
  }();
  return *e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hc::Engine& e = engine();
  const std::string text(reinterpret_cast<const char*>(data), size);
  hc::SceneManager::loadSceneFromText("Fuzz", text);
  e.step(1.0 / 60.0);
  return 0;
}
