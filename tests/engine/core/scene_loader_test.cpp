// Scene and template files: building, references, event lists, templates, refusals, async loads
// and the checker, against the small assets folder in tests/data/assets.
#include "engine/core/scene_loader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "platform/engine.h"
#include "platform/log.h"

namespace lt {
enum class LtMode { Walk, Run, Fly };
}
HC_ENUM_NAMES(lt::LtMode, Walk, Run, Fly)

namespace lt {

// Any scene file stands in for an asset: the loader only checks that the file is there.
struct LtSceneFile {
  static const hc::AssetKind& assetKind() {
    static const hc::AssetKind kind{"scene file", "scenes", ".json"};
    return kind;
  }
  static std::shared_ptr<LtSceneFile> loadAsset(const std::string&, hc::Status&) {
    return std::make_shared<LtSceneFile>();
  }
};

struct LtRecord {
  using Self = LtRecord;
  int hits = 0;
  std::string note;
  hc::ObjectRef who;
  static void reflect(hc::RecordReflector<LtRecord>& r) { r.HC_FIELD(hits).HC_FIELD(note).HC_FIELD(who); }
};

// Every call an event list makes, in order: "<object>.<op>(<arg>)".
std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}

class LoaderProbe : public hc::Script {
  HC_COMPONENT(LoaderProbe, hc::Script)
public:
  float speed = 1;
  int count = 0;
  bool flag = false;
  std::string label;
  hc::Vector2 point;
  hc::Vector3 offset;
  hc::Quaternion turn;
  hc::Color tint;
  hc::ObjectRef other;
  hc::Ref<hc::Transform> target;
  hc::Ref<LoaderProbe> peer;
  hc::Template bullet;
  hc::Asset<LtSceneFile> file;
  hc::LayerMask mask;
  hc::EventList onHit;
  std::vector<int> list;
  LtMode mode = LtMode::Walk;
  LtRecord rec;
  std::vector<LtRecord> recs;

  void Hit() { calls().push_back(name() + ".Hit()"); }
  void Add(int n) {
    count += n;
    calls().push_back(name() + ".Add(" + std::to_string(n) + ")");
  }
  void Say(std::string s) { calls().push_back(name() + ".Say(" + s + ")"); }

  static void reflect(hc::Reflector<LoaderProbe>& r) {
    r.HC_FIELD(speed).HC_FIELD(count).HC_FIELD(flag).HC_FIELD(label).HC_FIELD(point).HC_FIELD(offset)
        .HC_FIELD(turn).HC_FIELD(tint).HC_FIELD(other).HC_FIELD(target).HC_FIELD(peer).HC_FIELD(bullet)
        .HC_FIELD(file).HC_FIELD(mask).HC_FIELD(onHit).HC_FIELD(list).HC_FIELD(mode).HC_FIELD(rec).HC_FIELD(recs)
        .HC_OP(Hit).HC_OP(Add).HC_OP(Say);
  }
};
HC_REGISTER_COMPONENT(LoaderProbe);

// A scene-wide singleton, as game managers keep one.
class LtKeeper : public hc::Script {
  HC_COMPONENT(LtKeeper, hc::Script)
public:
  static inline hc::Ref<LtKeeper> instance;
  void onCreated() override { instance = this; }
};
HC_REGISTER_COMPONENT(LtKeeper);

// Lists of scripts and components of any type, as a scene sets them.
class LtSwitcher : public hc::Script {
  HC_COMPONENT(LtSwitcher, hc::Script)
public:
  std::vector<hc::Ref<hc::Script>> scripts;
  hc::Ref<hc::Script> first;
  hc::Ref<hc::Component> any;
  static void reflect(hc::Reflector<LtSwitcher>& r) { r.HC_FIELD(scripts).HC_FIELD(first).HC_FIELD(any); }
};
HC_REGISTER_COMPONENT(LtSwitcher);

// Steps frames until the load is done; the file is parsed on a worker thread, so this waits in
// real time too (a generous guard against hanging, not a speed target).
void stepUntilDone(hc::Engine& engine, const hc::SceneLoad& load, const std::function<void()>& eachFrame = {}) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!load.isDone() && std::chrono::steady_clock::now() < deadline) {
    engine.step(1.0 / 60);
    if (eachFrame) eachFrame();
    if (!load.isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

size_t liveObjects() {
  size_t n = 0;
  for (const auto& s : hc::detail::objectSlots().slots) n += s.ptr != nullptr;
  return n;
}
size_t liveComponents() {
  size_t n = 0;
  for (const auto& s : hc::detail::componentSlots().slots) n += s.ptr != nullptr;
  return n;
}

LoaderProbe* probeAt(std::string_view path) {
  hc::GameObject* o = hc::SceneManager::findPath(path);
  return o ? o->getComponent<LoaderProbe>() : nullptr;
}

class SceneLoaderTest : public ::testing::Test {
protected:
  void SetUp() override { calls().clear(); }
  // Loads a scene from text and steps one frame so that it is the active one.
  void enter(const std::string& name, const std::string& text) {
    ASSERT_TRUE(hc::SceneManager::loadSceneFromText(name, text)) << name;
    engine.step(1.0 / 60);
    ASSERT_EQ(hc::SceneManager::activeSceneName(), name);
  }
  hc::Engine engine{hc::EngineSettings{.assetsDir = HC_TEST_DATA "/assets"}};
};

// ---------------------------------------------------------------- building and switching

const char* kFullScene = R"({"objects": [
  {"name": "Hero", "tag": "Player", "layer": "Characters", "position": [1, 2, 3], "rotation": [0, 90, 0],
   "scale": [2, 2, 2],
   "components": [{"type": "LoaderProbe", "speed": 2.5, "count": -7, "flag": true, "label": "hi",
     "point": [4, 5], "offset": [1, 2, 3], "turn": [0, 0, 90], "tint": "#ff000080",
     "other": "World/B", "target": "World/A", "peer": "World/B", "bullet": "lt_bullet", "file": "lt_second",
     "mask": ["Water", "UI"], "list": [3, 1, 2], "mode": "Fly",
     "rec": {"hits": 4, "note": "n", "who": "Hero"}, "recs": [{"hits": 1}, {"hits": 2, "who": "World/A"}],
     "onHit": [{"target": "World/A", "op": "Add", "arg": 5},
               {"target": "World/B", "component": "LoaderProbe", "op": "Say", "arg": "x"},
               {"target": "World/A", "op": "setActive", "arg": false},
               {"target": "World/B", "op": "Hit"}]}]},
  {"name": "World", "layer": 4, "children": [
    {"name": "A", "components": [{"type": "LoaderProbe"}]},
    {"name": "B", "components": [{"type": "LoaderProbe", "enabled": false}]},
    {"name": "C", "active": false}]},
  {"name": "Hidden", "active": false, "tag": "Enemy"}
]})";

TEST_F(SceneLoaderTest, SceneFromTextBuildsEverythingAndSwitchesAtTheEndOfTheFrame) {
  enter("old", R"({"objects": [{"name": "Old", "components": [{"type": "LtKeeper"}]}]})");
  hc::ObjectRef old = hc::SceneManager::findPath("Old");
  ASSERT_TRUE(old);
  ASSERT_TRUE(LtKeeper::instance);

  ASSERT_TRUE(hc::SceneManager::loadSceneFromText("full", kFullScene));
  // Built but not yet in place: the old scene runs until the end of the frame.
  EXPECT_EQ(hc::SceneManager::activeSceneName(), "old");
  ASSERT_EQ(hc::SceneManager::rootObjects().size(), 1u);
  EXPECT_EQ(hc::SceneManager::rootObjects()[0], old.get());
  EXPECT_EQ(hc::SceneManager::findPath("Hero"), nullptr);

  engine.step(1.0 / 60);
  EXPECT_EQ(hc::SceneManager::activeSceneName(), "full");
  EXPECT_FALSE(old);
  EXPECT_FALSE(LtKeeper::instance);   // static handles to the old scene read empty too
  std::vector<std::string> roots;
  for (hc::GameObject* r : hc::SceneManager::rootObjects()) roots.push_back(r->name());
  EXPECT_EQ(roots, (std::vector<std::string>{"Hero", "World", "Hidden"}));
  EXPECT_EQ(engine.objectCount(), 6u);

  hc::GameObject* hero = hc::SceneManager::findPath("Hero");
  EXPECT_EQ(hero->tag(), "Player");
  EXPECT_EQ(hero->layer(), 8);
  EXPECT_TRUE(hero->activeInHierarchy());
  EXPECT_EQ(hero->transform().localPosition(), hc::Vector3(1, 2, 3));
  EXPECT_NEAR(hero->transform().localEulerAngles().y, 90, 1e-3);
  EXPECT_EQ(hero->transform().localScale(), hc::Vector3(2, 2, 2));
  hc::GameObject* world = hc::SceneManager::findPath("World");
  EXPECT_EQ(world->layer(), 4);
  std::vector<std::string> kids;
  for (hc::Transform* k : world->transform().children()) kids.push_back(k->gameObject().name());
  EXPECT_EQ(kids, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(hc::SceneManager::findPath("World/C")->activeSelf());
  hc::GameObject* hidden = hc::SceneManager::findPath("Hidden");
  EXPECT_FALSE(hidden->activeSelf());
  EXPECT_FALSE(hidden->activeInHierarchy());
  EXPECT_EQ(hidden->tag(), "Enemy");
  EXPECT_FALSE(probeAt("World/B")->enabled());

  LoaderProbe& p = *hero->getComponent<LoaderProbe>();
  EXPECT_FLOAT_EQ(p.speed, 2.5f);
  EXPECT_EQ(p.count, -7);
  EXPECT_TRUE(p.flag);
  EXPECT_EQ(p.label, "hi");
  EXPECT_EQ(p.point, hc::Vector2(4, 5));
  EXPECT_EQ(p.offset, hc::Vector3(1, 2, 3));
  EXPECT_NEAR(p.turn.eulerAngles().z, 90, 1e-3);
  EXPECT_FLOAT_EQ(p.tint.r, 1);
  EXPECT_FLOAT_EQ(p.tint.g, 0);
  EXPECT_NEAR(p.tint.a, 128 / 255.0f, 1e-6);
  EXPECT_EQ(p.file.name, "lt_second");
  EXPECT_EQ(p.mask.value, (1u << 4) | (1u << 5));
  EXPECT_EQ(p.list, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(p.mode, LtMode::Fly);
  EXPECT_EQ(p.rec.hits, 4);
  EXPECT_EQ(p.rec.note, "n");
  ASSERT_EQ(p.recs.size(), 2u);
  EXPECT_EQ(p.recs[1].hits, 2);

  // References by path, resolved inside the file.
  EXPECT_EQ(p.other.get(), hc::SceneManager::findPath("World/B"));
  EXPECT_EQ(p.target.get(), &hc::SceneManager::findPath("World/A")->transform());
  EXPECT_EQ(p.peer.get(), probeAt("World/B"));
  EXPECT_EQ(p.rec.who.get(), hero);
  EXPECT_EQ(p.recs[1].who.get(), hc::SceneManager::findPath("World/A"));
  EXPECT_FALSE(p.recs[0].who);
  ASSERT_TRUE(p.bullet);
  EXPECT_EQ(p.bullet.get()->name(), "Bullet");
  EXPECT_TRUE(p.bullet.get()->isTemplate());
}

TEST_F(SceneLoaderTest, EventListsCallInOrderAndSkipDestroyedTargets) {
  enter("full", kFullScene);
  LoaderProbe& p = *probeAt("Hero");
  ASSERT_EQ(p.onHit.entries.size(), 4u);
  EXPECT_EQ(p.onHit.entries[0].arg.kind, hc::ArgKind::Int);
  EXPECT_EQ(p.onHit.entries[2].arg.kind, hc::ArgKind::Bool);
  size_t callsBeforeListener = 0;
  p.onHit.addListener([&] { callsBeforeListener = calls().size(); });

  p.onHit.invoke();
  EXPECT_EQ(calls(), (std::vector<std::string>{"A.Add(5)", "B.Say(x)", "B.Hit()"}));
  EXPECT_EQ(callsBeforeListener, 3u);   // listeners run after the bound entries
  EXPECT_EQ(probeAt("World/A")->count, 5);
  EXPECT_FALSE(hc::SceneManager::findPath("World/A")->activeSelf());   // the setActive entry

  calls().clear();
  hc::destroyImmediate(hc::SceneManager::findPath("World/B"));
  p.onHit.invoke();
  EXPECT_EQ(calls(), (std::vector<std::string>{"A.Add(5)"}));
  EXPECT_EQ(callsBeforeListener, 1u);
}

TEST_F(SceneLoaderTest, ALaterLoadInTheSameFrameWinsAndTheEarlierIsTakenBack) {
  enter("keep", R"({"objects": [{"name": "Keep"}]})");
  const size_t objects = liveObjects();
  ASSERT_TRUE(hc::SceneManager::loadSceneFromText("first", R"({"objects": [
    {"name": "A"}, {"name": "B"}, {"template": "lt_turret"}, {"name": "D"}]})"));
  ASSERT_TRUE(hc::SceneManager::loadSceneFromText("second", R"({"objects": [{"name": "S"}]})"));
  engine.step(1.0 / 60);
  EXPECT_EQ(hc::SceneManager::activeSceneName(), "second");
  EXPECT_EQ(engine.objectCount(), 1u);
  // Keep went, S came; of "first" only the hidden templates it built remain.
  EXPECT_EQ(liveObjects(), objects + 3);
}

TEST_F(SceneLoaderTest, ScriptAndComponentReferencesOfAnyType) {
  enter("switch", R"({"objects": [
    {"name": "Holder", "components": [{"type": "LtSwitcher", "scripts": ["Holder/A", "Holder/B"], "first": "Holder/B",
                                        "any": "Holder/A"}],
     "children": [{"name": "A", "components": [{"type": "LoaderProbe"}]},
                  {"name": "B", "components": [{"type": "LtKeeper"}]}, {"name": "C"}]}]})");
  hc::GameObject* holder = hc::SceneManager::findPath("Holder");
  LtKeeper* keeper = hc::SceneManager::findPath("Holder/B")->getComponent<LtKeeper>();
  auto* s = holder->getComponent<LtSwitcher>();
  ASSERT_EQ(s->scripts.size(), 2u);
  EXPECT_EQ(s->scripts[0].get(), probeAt("Holder/A"));
  EXPECT_EQ(s->scripts[1].get(), keeper);
  EXPECT_EQ(s->first.get(), keeper);
  EXPECT_EQ(s->any.get(), &hc::SceneManager::findPath("Holder/A")->transform());   // the first component
  EXPECT_EQ(hc::readField(*s, "scripts"), R"(["Holder/A","Holder/B"])");

  // A copy's references point inside the copy.
  hc::GameObject* copy = hc::spawn(*holder);
  auto* c = copy->getComponent<LtSwitcher>();
  ASSERT_EQ(c->scripts.size(), 2u);
  EXPECT_EQ(c->scripts[0].get(), copy->transform().find("A")->gameObject().getComponent<LoaderProbe>());
  EXPECT_NE(c->scripts[0].get(), s->scripts[0].get());

  EXPECT_TRUE(hc::writeField(*s, "scripts", R"(["Holder/B"])"));
  ASSERT_EQ(s->scripts.size(), 1u);
  EXPECT_EQ(s->scripts[0].get(), keeper);
  hc::Status bad = hc::writeField(*s, "first", R"("Holder/C")");
  EXPECT_FALSE(bad);
  EXPECT_NE(bad.error.find("\"Holder/C\" has no Script"), std::string::npos) << bad.error;
}

// ---------------------------------------------------------------- templates

TEST_F(SceneLoaderTest, TemplatePlacementsAreIndependentCopiesWithOverrides) {
  enter("placed", R"({"objects": [
    {"template": "lt_turret", "name": "T1", "position": [5, 0, 0], "tag": "Player",
     "overrides": {"": {"LoaderProbe": {"speed": 9, "list": [1]}},
                   "Barrel": {"LoaderProbe": {"label": "hot", "other": "T2"}}},
     "children": [{"name": "Extra"}]},
    {"template": "lt_turret", "name": "T2", "active": false}
  ]})");
  hc::GameObject* t1 = hc::SceneManager::findPath("T1");
  hc::GameObject* t2 = hc::SceneManager::findPath("T2");
  ASSERT_TRUE(t1 && t2);
  EXPECT_EQ(t1->transform().localPosition(), hc::Vector3(5, 0, 0));
  EXPECT_EQ(t1->tag(), "Player");
  EXPECT_EQ(t2->tag(), "Enemy");   // the template's own
  EXPECT_TRUE(t1->activeInHierarchy());
  EXPECT_FALSE(t2->activeSelf());
  EXPECT_FALSE(t1->isTemplate());
  ASSERT_EQ(t1->transform().childCount(), 2);
  EXPECT_EQ(t1->transform().child(1)->gameObject().name(), "Extra");

  LoaderProbe* root1 = probeAt("T1");
  LoaderProbe* root2 = probeAt("T2");
  LoaderProbe* barrel1 = probeAt("T1/Barrel");
  LoaderProbe* barrel2 = probeAt("T2/Barrel");
  EXPECT_FLOAT_EQ(root1->speed, 9);
  EXPECT_EQ(root1->list, (std::vector<int>{1}));
  EXPECT_FLOAT_EQ(root2->speed, 1);
  EXPECT_EQ(barrel1->label, "hot");
  EXPECT_EQ(barrel2->label, "cold");
  EXPECT_EQ(barrel1->other.get(), t2);   // an override's path is the scene's
  EXPECT_EQ(barrel2->other.get(), t2);   // the template's own path, into its copy

  // Inside references point inside each copy.
  EXPECT_EQ(root1->other.get(), hc::SceneManager::findPath("T1/Barrel"));
  EXPECT_EQ(root2->other.get(), hc::SceneManager::findPath("T2/Barrel"));
  EXPECT_EQ(root1->target.get(), &barrel1->transform());
  EXPECT_EQ(root1->peer.get(), barrel1);
  EXPECT_EQ(root2->peer.get(), barrel2);
  ASSERT_EQ(root1->onHit.entries.size(), 1u);
  root1->onHit.invoke();
  EXPECT_EQ(barrel1->count, 1);
  EXPECT_EQ(barrel2->count, 0);
  // Both copies name the same hidden template for their bullets.
  EXPECT_EQ(root1->bullet.get(), root2->bullet.get());
  EXPECT_EQ(engine.objectCount(), 5u);
}

TEST_F(SceneLoaderTest, LoadSceneByNameFromTheAssetsFolder) {
  EXPECT_TRUE(hc::SceneManager::exists("lt_main"));
  EXPECT_FALSE(hc::SceneManager::exists("lt_missing"));
  EXPECT_FALSE(hc::SceneManager::exists("../lt_main"));
  ASSERT_TRUE(hc::SceneManager::loadScene("lt_main"));
  engine.step(1.0 / 60);
  EXPECT_EQ(hc::SceneManager::activeSceneName(), "lt_main");
  EXPECT_EQ(hc::SceneManager::findPath("Ground")->layer(), 4);
  EXPECT_FLOAT_EQ(probeAt("Right")->speed, 4);
  EXPECT_FLOAT_EQ(probeAt("Left")->speed, 1);
  EXPECT_EQ(probeAt("Left")->other.get(), hc::SceneManager::findPath("Left/Barrel"));

  hc::Status missing = hc::SceneManager::loadScene("lt_missing");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.error.find("assets/scenes/lt_missing.json"), std::string::npos) << missing.error;
  hc::Status bad = hc::SceneManager::loadScene("lt_bad_syntax");
  EXPECT_FALSE(bad);
  EXPECT_NE(bad.error.find("assets/scenes/lt_bad_syntax.json: parse error at line 3"), std::string::npos) << bad.error;
  engine.step(1.0 / 60);
  EXPECT_EQ(hc::SceneManager::activeSceneName(), "lt_main");
}

// ---------------------------------------------------------------- refusals

struct BadCase {
  const char* what;
  std::string text;
  const char* place;     // "" when the message has no place
  const char* problem;
};

// Several roots: a refused scene must take all of them back, not every other one.
std::string withProbe(const std::string& fields) {
  return R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", )" + fields +
         R"(}]}, {"name": "Plain"}, {"name": "More"}, {"name": "Last"}]})";
}

TEST_F(SceneLoaderTest, BadScenesAreRefusedWithOneClearErrorAndLeaveNothing) {
  const BadCase cases[] = {
      {"syntax", R"({"objects": [{"name": "A",, }]})", "", "parse error at line 1, column 27"},
      {"huge number", R"({"objects": [{"name": "A", "position": [1e999, 0, 0]}]})", "", "number overflow"},
      {"not a scene", R"([1, 2])", "", "expected {\"objects\": [...]} at the top"},
      {"unknown component", R"({"objects": [{"name": "A", "components": [{"type": "NoSuchThing"}]}]})",
       "objects[0].components[0].type", "unknown component type \"NoSuchThing\""},
      {"unknown field", withProbe(R"("nope": 1)"), "objects[0].components[0] (LoaderProbe)", "unknown field \"nope\""},
      {"unknown object key", R"({"objects": [{"name": "A", "colour": 1}]})", "objects[0]", "unknown key \"colour\""},
      {"missing name", R"({"objects": [{"name": "A", "children": [{"tag": "Player"}]}]})", "objects[0].children[0]",
       "an object needs a \"name\""},
      {"float", withProbe(R"("speed": "fast")"), "objects[0].components[0] (LoaderProbe).speed",
       "expected a number, found \"fast\""},
      {"int", withProbe(R"("count": 1.5)"), "(LoaderProbe).count", "expected a whole number, found 1.5"},
      {"int too big", withProbe(R"("count": 18446744073709551615)"), "(LoaderProbe).count", "out of range"},
      {"bool", withProbe(R"("flag": 1)"), "(LoaderProbe).flag", "expected true or false"},
      {"vector", withProbe(R"("offset": [1, 2])"), "(LoaderProbe).offset", "expected [x, y, z]"},
      {"vector element", withProbe(R"("offset": [1, "y", 2])"), "(LoaderProbe).offset[1]", "expected a number"},
      {"colour", withProbe(R"("tint": "#12")"), "(LoaderProbe).tint", "expected a colour"},
      {"enum", withProbe(R"("mode": "Swim")"), "(LoaderProbe).mode", "expected one of Walk, Run, Fly"},
      {"list element", withProbe(R"("list": [1, "a"])"), "(LoaderProbe).list[1]", "expected a whole number"},
      {"record field", withProbe(R"("recs": [{}, {"hits": true}])"), "(LoaderProbe).recs[1].hits",
       "expected a whole number"},
      {"record unknown field", withProbe(R"("rec": {"miss": 1})"), "(LoaderProbe).rec", "unknown field \"miss\""},
      {"dangling object", withProbe(R"("other": "Plain/Nope")"), "(LoaderProbe).other",
       "dangling reference: no object at \"Plain/Nope\""},
      {"missing component", withProbe(R"("peer": "Plain")"), "(LoaderProbe).peer",
       "dangling reference: \"Plain\" has no LoaderProbe"},
      {"reference kind", withProbe(R"("other": 3)"), "(LoaderProbe).other", "expected an object path"},
      {"unknown tag", R"({"objects": [{"name": "A", "tag": "Boss"}]})", "objects[0].tag", "unknown tag \"Boss\""},
      {"unknown layer", R"({"objects": [{"name": "A", "layer": "Lava"}]})", "objects[0].layer",
       "unknown layer \"Lava\""},
      {"layer range", R"({"objects": [{"name": "A", "layer": 4294967296}]})", "objects[0].layer", "unknown layer"},
      {"unknown mask layer", withProbe(R"("mask": ["Water", "Lava"])"), "(LoaderProbe).mask",
       "unknown layer \"Lava\""},
      {"template cycle", R"({"objects": [{"template": "lt_cycle_a"}]})", "objects[0].template",
       "template cycle: lt_cycle_a -> lt_cycle_b -> lt_cycle_a"},
      {"missing template", R"({"objects": [{"template": "lt_nowhere"}]})", "objects[0].template",
       "no template named \"lt_nowhere\""},
      {"broken template", R"({"objects": [{"template": "lt_broken"}]})", "objects[0].template",
       "assets/templates/lt_broken.json: components[0] (LoaderProbe): unknown field \"nope\""},
      {"override path", R"({"objects": [{"template": "lt_turret", "overrides": {"Gun": {}}}]})",
       "objects[0].overrides[\"Gun\"]", "the template has no object \"Gun\""},
      {"template up", withProbe(R"("bullet": "../lt_bullet")"), "(LoaderProbe).bullet", "leaves"},
      {"template absolute", withProbe(R"("bullet": "/etc/passwd")"), "(LoaderProbe).bullet", "/etc/passwd"},
      {"template backslash", withProbe(R"("bullet": "a\\b")"), "(LoaderProbe).bullet", "not a template name"},
      {"placement up", R"({"objects": [{"template": "../templates/lt_bullet"}]})", "objects[0].template", "leaves"},
      {"asset up", withProbe(R"("file": "../project")"), "(LoaderProbe).file", "leaves"},
      {"asset absolute", withProbe(R"("file": "/etc/passwd")"), "(LoaderProbe).file", "/etc/passwd"},
      {"asset backslash", withProbe(R"("file": "a\\b")"), "(LoaderProbe).file", "forbidden character"},
      {"missing asset", withProbe(R"("file": "lt_nowhere")"), "(LoaderProbe).file", "no scene file named"},
      {"event op", withProbe(R"("onHit": [{"target": "A", "op": "Jump"}])"), "(LoaderProbe).onHit[0].op",
       "\"A\" has no operation \"Jump\""},
      {"event op on component", withProbe(R"("onHit": [{"target": "A", "component": "LtKeeper", "op": "Hit"}])"),
       "(LoaderProbe).onHit[0].op", "has no operation \"Hit\" on LtKeeper"},
      {"event arg kind", withProbe(R"("onHit": [{"target": "A", "op": "Add", "arg": "five"}])"),
       "(LoaderProbe).onHit[0].arg", "expected a whole number, found \"five\""},
      {"event arg missing", withProbe(R"("onHit": [{"target": "A", "op": "Say"}])"), "(LoaderProbe).onHit[0].arg",
       "needs an argument"},
      {"event arg extra", withProbe(R"("onHit": [{"target": "A", "op": "Hit", "arg": 1}])"),
       "(LoaderProbe).onHit[0].arg", "takes no argument"},
      {"event setActive arg", withProbe(R"("onHit": [{"target": "A", "op": "setActive", "arg": 1}])"),
       "(LoaderProbe).onHit[0].arg", "expected true or false"},
      {"event target", withProbe(R"("onHit": [{"target": "Nope", "op": "Hit"}])"), "(LoaderProbe).onHit[0].target",
       "dangling reference"},
      // A duplicated list or event field was read twice, leaving references into a freed list.
      {"duplicate object key", R"({"objects": [{"name": "A", "tag": "Player", "name": "B"}]})", "objects[0]",
       "duplicate key \"name\""},
      {"duplicate list field", withProbe(R"("recs": [{"who": "A"}], "recs": [{"who": "A"}, {"who": "A"}])"),
       "objects[0].components[0]", "duplicate key \"recs\""},
      {"duplicate event field",
       withProbe(R"("onHit": [{"target": "A", "op": "Hit"}], "onHit": [{"target": "A", "op": "Hit"}, {"target": "A", "op": "Hit"}])"),
       "objects[0].components[0]", "duplicate key \"onHit\""},
      {"duplicate in a record", withProbe(R"("recs": [{}, {"hits": 1, "note": "a", "hits": 2}])"),
       "objects[0].components[0].recs[1]", "duplicate key \"hits\""},
      {"override twice", R"({"objects": [{"template": "lt_turret", "overrides": {"Barrel": {"LoaderProbe": {"recs": [{"who": "Turret"}]}}, "Barrel/": {"LoaderProbe": {"recs": [{}, {}]}}}}]})",
       "objects[0].overrides[\"Barrel/\"]", "names the same object as \"Barrel\""},
      {"duplicate at the top", R"({"objects": [], "objects": []})", "", "duplicate key \"objects\""},
      {"event arg range", withProbe(R"("onHit": [{"target": "A", "op": "Add", "arg": 4294967297}])"),
       "(LoaderProbe).onHit[0].arg", "out of range"},
  };
  enter("keep", R"({"objects": [{"name": "Keep", "components": [{"type": "LtKeeper"}]}]})");
  // Templates the cases use successfully are built once here, so that what stays afterwards is a leak.
  ASSERT_TRUE(hc::SceneManager::loadSceneFromText("warm", R"({"objects": [{"template": "lt_turret"}]})"));
  engine.step(1.0 / 60);
  enter("keep", R"({"objects": [{"name": "Keep", "components": [{"type": "LtKeeper"}]}]})");
  const size_t objects = liveObjects();
  const size_t components = liveComponents();

  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    hc::LogCapture log;
    hc::Status s = hc::SceneManager::loadSceneFromText("bad", c.text);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error.rfind("<bad>: ", 0), 0u) << s.error;
    EXPECT_NE(s.error.find(c.place), std::string::npos) << s.error;
    EXPECT_NE(s.error.find(c.problem), std::string::npos) << s.error;
    EXPECT_EQ(log.count("scene not loaded"), 1);
    engine.step(1.0 / 60);
    EXPECT_EQ(hc::SceneManager::activeSceneName(), "keep");
    EXPECT_TRUE(LtKeeper::instance);
    EXPECT_EQ(liveObjects(), objects);
    EXPECT_EQ(liveComponents(), components);
  }
}

// Templates placing each other many times, and very deep hierarchies, are refused before they
// exhaust memory or the stack; nothing built stays behind.
TEST(SceneLoaderLimits, ExpansionAndNestingAreCapped) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("hc_loader_limits_" + std::to_string(::getpid()));
  fs::create_directories(dir / "templates");
  fs::create_directories(dir / "scenes");
  auto write = [&](const fs::path& file, const std::string& text) { std::ofstream(dir / file) << text; };
  // chain P of N files, file k placing file k+1 `copies` times.
  auto chain = [&](const std::string& prefix, int files, int copies) {
    for (int k = 0; k < files; ++k) {
      std::string kids;
      for (int i = 0; k + 1 < files && i < copies; ++i)
        kids += std::string(i ? "," : "") + R"({"template": ")" + prefix + std::to_string(k + 1) + R"("})";
      write("templates/" + prefix + std::to_string(k) + ".json", R"({"name": "T", "children": [)" + kids + "]}");
    }
    write("scenes/" + prefix + ".json", R"({"objects": [{"template": ")" + prefix + R"(0"}]})");
  };
  chain("doubling", 25, 2);   // 2^25 objects unchecked
  chain("wide", 12, 8);       // shallow enough, but 8^6 objects by the sixth file
  std::string deep = R"({"name": "D"})";
  for (int i = 0; i < 200; ++i) deep = R"({"name": "D", "children": [)" + deep + "]}";
  write("scenes/deep.json", R"({"objects": [)" + deep + "]}");
  {
    hc::Engine engine{hc::EngineSettings{.assetsDir = dir.string(), .loadProject = false}};
    const struct {
      const char* scene;
      const char* problem;
    } cases[] = {
        {"doubling", "templates placing templates more than 16 deep"},
        {"wide", "more than 250000 objects once templates are expanded"},
        {"deep", "objects nested more than 128 deep"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.scene);
      hc::LogCapture log;
      hc::Status s = hc::SceneManager::loadScene(c.scene);
      EXPECT_FALSE(s);
      EXPECT_NE(s.error.find(c.problem), std::string::npos) << s.error;
      // Named by the folder in use, not as if it were the shipped assets/.
      EXPECT_EQ(s.error.rfind((dir / "scenes" / c.scene).string() + ".json: ", 0), 0u) << s.error;
      auto load = hc::SceneManager::loadSceneAsync(c.scene);
      stepUntilDone(engine, *load);
      EXPECT_FALSE(load->status());
      EXPECT_NE(load->status().error.find(c.problem), std::string::npos) << load->status().error;
      engine.step(1.0 / 60);
      EXPECT_EQ(engine.objectCount(), 0u);
    }
  }
  fs::remove_all(dir);
}

// ---------------------------------------------------------------- asynchronous loads

TEST_F(SceneLoaderTest, AsyncLoadReportsProgressAndIsDoneWhenTheSceneIsActive) {
  enter("keep", R"({"objects": [{"name": "Keep"}]})");
  auto load = hc::SceneManager::loadSceneAsync("lt_main");
  EXPECT_EQ(load->progress(), 0);
  EXPECT_FALSE(load->isDone());
  float last = 0;
  int frames = 0;
  stepUntilDone(engine, *load, [&] {
    ++frames;
    EXPECT_GE(load->progress(), last);
    last = load->progress();
    EXPECT_EQ(load->isDone(), hc::SceneManager::activeSceneName() == "lt_main");
  });
  ASSERT_TRUE(load->isDone());
  EXPECT_TRUE(load->status()) << load->status().error;
  EXPECT_EQ(load->progress(), 1);
  EXPECT_GE(frames, 2);
  EXPECT_EQ(probeAt("Left")->other.get(), hc::SceneManager::findPath("Left/Barrel"));
}

TEST_F(SceneLoaderTest, ALaterLoadReplacesAnAsyncLoadStillUnderWay) {
  for (bool afterParsing : {false, true}) {
    SCOPED_TRACE(afterParsing ? "while building" : "while parsing");
    enter("keep", R"({"objects": [{"name": "Keep"}]})");
    auto load = hc::SceneManager::loadSceneAsync("lt_main");
    if (afterParsing) {
      hc::SceneManager::finishBackgroundWork();
      engine.step(1.0 / 60);   // parsed; building starts next frame
      ASSERT_FALSE(load->isDone());
    }
    ASSERT_TRUE(hc::SceneManager::loadSceneFromText("now", R"({"objects": [{"name": "N"}]})"));
    EXPECT_TRUE(load->isDone());
    EXPECT_FALSE(load->status());
    EXPECT_NE(load->status().error.find("replaced by a later scene load"), std::string::npos);
    for (int i = 0; i < 10; ++i) {
      engine.step(1.0 / 60);
      hc::SceneManager::finishBackgroundWork();
    }
    EXPECT_EQ(hc::SceneManager::activeSceneName(), "now");
    EXPECT_EQ(engine.objectCount(), 1u);
  }
  // An asynchronous load asked for after the synchronous one still wins.
  ASSERT_TRUE(hc::SceneManager::loadSceneFromText("first", R"({"objects": [{"name": "F"}]})"));
  auto later = hc::SceneManager::loadSceneAsync("lt_main");
  stepUntilDone(engine, *later);
  EXPECT_TRUE(later->status()) << later->status().error;
  EXPECT_EQ(hc::SceneManager::activeSceneName(), "lt_main");
}

TEST_F(SceneLoaderTest, AsyncLoadOfABadFileFailsAndTheSceneStays) {
  for (const char* name : {"lt_bad_syntax", "lt_bad_ref", "lt_cycle", "lt_missing"}) {
    SCOPED_TRACE(name);
    enter("keep", R"({"objects": [{"name": "Keep", "components": [{"type": "LtKeeper"}]}]})");
    const size_t objects = liveObjects();
    auto load = hc::SceneManager::loadSceneAsync(name);
    stepUntilDone(engine, *load);
    ASSERT_TRUE(load->isDone());
    EXPECT_FALSE(load->status());
    EXPECT_NE(load->status().error.find(std::string("assets/scenes/") + name + ".json"), std::string::npos)
        << load->status().error;
    EXPECT_LT(load->progress(), 1);
    engine.step(1.0 / 60);
    EXPECT_EQ(hc::SceneManager::activeSceneName(), "keep");
    EXPECT_TRUE(LtKeeper::instance);
    EXPECT_EQ(liveObjects(), objects);
  }
}

TEST(SceneLoaderAsync, ALargeSceneBuildsOverSeveralFrames) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("hc_loader_async_" + std::to_string(::getpid()));
  fs::create_directories(dir / "scenes");
  {
    std::ofstream out(dir / "scenes" / "big.json");
    out << R"({"objects": [)";
    for (int i = 0; i < 5000; ++i) out << (i ? "," : "") << R"({"name": "N)" << i << R"("})";
    out << "]}";
  }
  {
    hc::Engine engine{hc::EngineSettings{.assetsDir = dir.string(), .loadProject = false}};
    auto load = hc::SceneManager::loadSceneAsync("big");
    std::vector<float> seen;
    stepUntilDone(engine, *load, [&] {
      if (seen.empty() || seen.back() != load->progress()) seen.push_back(load->progress());
      EXPECT_EQ(load->isDone(), hc::SceneManager::activeSceneName() == "big");
    });
    ASSERT_TRUE(load->isDone());
    EXPECT_TRUE(load->status()) << load->status().error;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1);
    EXPECT_GE(seen.size(), 4u);   // parsed, at least two building frames, in place
    EXPECT_EQ(engine.objectCount(), 5000u);
  }
  fs::remove_all(dir);
}

// ---------------------------------------------------------------- the checker

TEST_F(SceneLoaderTest, CheckerReportsEveryBadFile) {
  std::vector<std::string> messages;
  int bad = hc::checkAllAssets(HC_TEST_DATA "/assets", messages);
  auto reported = [&](const std::string& fragment) {
    return std::count_if(messages.begin(), messages.end(),
                         [&](const std::string& m) { return m.find(fragment) != std::string::npos; });
  };
  EXPECT_EQ(bad, 6);
  EXPECT_EQ(reported("assets/templates/lt_broken.json: components[0] (LoaderProbe): unknown field"), 1);
  EXPECT_EQ(reported("template cycle"), 3);   // a, b and the scene that places a
  EXPECT_EQ(reported("assets/scenes/lt_bad_syntax.json: parse error"), 1);
  EXPECT_EQ(reported("assets/scenes/lt_bad_ref.json: objects[0].components[0] (LoaderProbe).other: dangling"), 1);
  EXPECT_EQ(reported("assets/scenes/lt_cycle.json: objects[0].template"), 1);
  EXPECT_EQ(reported("scene lt_main: ok"), 1);
  EXPECT_EQ(reported("template lt_turret: ok"), 1);
  EXPECT_EQ(hc::SceneManager::rootObjects().size(), 0u);   // the checker leaves no scene behind

  // Another folder than the engine's would be read through the engine's: refused.
  messages.clear();
  EXPECT_EQ(hc::checkAllAssets(HC_TEST_DATA, messages), 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("not the engine's assets folder"), std::string::npos);
}

}  // namespace lt
