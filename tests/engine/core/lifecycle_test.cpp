// The lifecycle steps and the frame order, as the engine semantics lay them down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"

using namespace hc;

namespace {

std::vector<std::string> g_trace;
bool g_tracePhysics = false;   // physics steps come and go with the accumulator; most tests skip them

// Records every step it receives, tagged with its object's name.
class Tracer : public Script {
  HC_COMPONENT(Tracer, Script)
public:
  void onCreated() override { log("created"); }
  void onActivated() override { log("activated"); }
  void onDeactivated() override { log("deactivated"); }
  void onFirstFrame() override { log("first"); }
  void onFrame() override { log("frame"); }
  void onPhysicsStep() override {
    if (g_tracePhysics) log("physics");
  }
  void onLateFrame() override { log("late"); }
  void onDestroyed() override { log("destroyed"); }

private:
  void log(const char* step) { g_trace.push_back(name() + ":" + step); }
};
HC_REGISTER_COMPONENT(Tracer);

// Spawns a copy of a template from its every-frame step, once.
class Spawner : public Script {
  HC_COMPONENT(Spawner, Script)
public:
  ObjectRef original;
  ObjectRef spawned;
  void onFrame() override {
    if (!spawned && original) {
      g_trace.push_back("spawn");
      spawned = spawn(*original);
      g_trace.push_back("spawned");
    }
  }
};
HC_REGISTER_COMPONENT(Spawner);

class EngineTest : public ::testing::Test {
protected:
  EngineTest() : engine(EngineSettings{.loadProject = false}) {
    g_trace.clear();
    g_tracePhysics = false;
  }
  std::vector<std::string> take() {
    std::vector<std::string> t;
    t.swap(g_trace);
    return t;
  }
  Engine engine;
};

using Trace = std::vector<std::string>;

}  // namespace

TEST_F(EngineTest, HelloWorldObjectGetsItsStepsInFrameOrder) {
  g_tracePhysics = true;
  GameObject* o = GameObject::create("A");
  o->addComponent<Tracer>();
  EXPECT_EQ(take(), (Trace{"A:created", "A:activated"}));   // inside the add call
  engine.step(0.02);   // exactly one physics step
  EXPECT_EQ(take(), (Trace{"A:first", "A:physics", "A:frame", "A:late"}));
  engine.step(0.01);   // not enough time for a physics step
  EXPECT_EQ(take(), (Trace{"A:frame", "A:late"}));
}

TEST_F(EngineTest, CreatedRunsOnceAtFirstActivationEvenWhenDisabled) {
  GameObject* o = GameObject::create("A");
  o->setActive(false);
  auto* t = o->addComponent<Tracer>();
  t->setEnabled(false);
  EXPECT_TRUE(take().empty());   // inactive: nothing yet
  o->setActive(true);
  EXPECT_EQ(take(), (Trace{"A:created"}));   // disabled: no activation, no first frame
  engine.step(1.0 / 60);
  EXPECT_TRUE(take().empty());
  t->setEnabled(true);
  EXPECT_EQ(take(), (Trace{"A:activated"}));
  engine.step(1.0 / 60);
  EXPECT_EQ(take(), (Trace{"A:first", "A:frame", "A:late"}));
  o->setActive(false);
  o->setActive(true);
  EXPECT_EQ(take(), (Trace{"A:deactivated", "A:activated"}));   // created and first never again
}

TEST_F(EngineTest, ActivationFollowsTheHierarchy) {
  GameObject* parent = GameObject::create("P");
  GameObject* child = GameObject::create("C", &parent->transform());
  child->addComponent<Tracer>();
  take();
  parent->setActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  EXPECT_EQ(take(), (Trace{"C:deactivated"}));
  child->setActive(false);
  parent->setActive(true);
  EXPECT_TRUE(take().empty());   // still off by its own flag
  child->setActive(true);
  EXPECT_EQ(take(), (Trace{"C:activated"}));
}

TEST_F(EngineTest, SpawnedCopyOfAnInactiveOriginalStaysInactive) {
  GameObject* original = GameObject::create("T");
  original->setActive(false);
  original->addComponent<Tracer>();
  GameObject* host = GameObject::create("Host");
  host->addComponent<Spawner>()->original = original;
  engine.step(1.0 / 60);
  // The copy keeps the original's inactive flag, so none of its steps ran.
  EXPECT_EQ(take(), (Trace{"spawn", "spawned"}));
  GameObject* copy = host->getComponent<Spawner>()->spawned.get();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "T(Clone)");
  EXPECT_FALSE(copy->activeSelf());
  copy->setActive(true);
  EXPECT_EQ(take(), (Trace{"T(Clone):created", "T(Clone):activated"}));
}

TEST_F(EngineTest, SpawnedActiveCopyGetsFirstFrameAtTheEndOfThatFrame) {
  GameObject* original = GameObject::create("T");
  original->addComponent<Tracer>();
  engine.step(1.0 / 60);
  take();
  GameObject* host = GameObject::create("Host");
  host->addComponent<Spawner>()->original = original;
  engine.step(1.0 / 60);
  Trace t = take();
  // The original runs its frame; the copy is created inside spawn, starts after the late step
  // and has no frame step in this frame.
  Trace expected{"T:frame", "spawn", "T(Clone):created", "T(Clone):activated", "spawned", "T:late", "T(Clone):first"};
  EXPECT_EQ(t, expected);
  engine.step(1.0 / 60);
  EXPECT_EQ(take(), (Trace{"T:frame", "T(Clone):frame", "T:late", "T(Clone):late"}));
}

TEST_F(EngineTest, DestroyTakesEffectAfterTheFrameAndEmptiesHandles) {
  GameObject* o = GameObject::create("A");
  GameObject* child = GameObject::create("B", &o->transform());
  auto* t = o->addComponent<Tracer>();
  child->addComponent<Tracer>();
  engine.step(1.0 / 60);
  take();
  ObjectRef ref = o;
  Ref<Tracer> tref = t;
  ObjectRef childRef = child;
  destroy(o);
  EXPECT_TRUE(ref);   // still there until the end of the frame
  EXPECT_EQ(GameObject::find("A"), o);
  engine.step(1.0 / 60);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(tref);
  EXPECT_FALSE(childRef);
  Trace trace = take();
  // The frame steps ran, then deactivation and destruction of both.
  ASSERT_GE(trace.size(), 4u);
  EXPECT_EQ(trace[0], "A:frame");
  EXPECT_NE(std::find(trace.begin(), trace.end(), "A:deactivated"), trace.end());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "B:destroyed"), trace.end());
  EXPECT_EQ(trace.back().substr(2), "destroyed");
  EXPECT_EQ(GameObject::find("A"), nullptr);
}

TEST_F(EngineTest, DestroyImmediateEmptiesHandlesAtOnceAndDelayedDestroyWaitsScaledTime) {
  GameObject* a = GameObject::create("A");
  ObjectRef ra = a;
  destroyImmediate(a);
  EXPECT_FALSE(ra);
  GameObject* b = GameObject::create("B");
  ObjectRef rb = b;
  destroy(b, 0.5f);
  engine.advance(0.4);
  EXPECT_TRUE(rb);
  Time::setTimeScale(0);
  engine.advance(1.0);
  EXPECT_TRUE(rb);   // game time stood still
  Time::setTimeScale(1);
  engine.advance(0.2);
  EXPECT_FALSE(rb);
}

TEST_F(EngineTest, HandlesAreReusedSafely) {
  GameObject* a = GameObject::create("A");
  ObjectRef ra = a;
  destroyImmediate(a);
  engine.step(1.0 / 60);
  // A new object may take the same slot; the old handle must not see it.
  GameObject* b = GameObject::create("B");
  EXPECT_FALSE(ra);
  EXPECT_TRUE(ObjectRef(b));
  ObjectRef empty;
  EXPECT_FALSE(empty);
}

// In every build, the optimised one included: a stop with the type's name, not a stray read.
TEST_F(EngineTest, UsingAnEmptyHandleStopsWithTheTypesName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  GameObject* a = GameObject::create("A");
  Ref<Tracer> tracer = a->addComponent<Tracer>();
  ObjectRef object = a;
  destroyImmediate(a);
  EXPECT_DEATH(tracer->enabled(), "empty handle to Tracer used");
  EXPECT_DEATH((void)object->name(), "empty handle to GameObject used");
  EXPECT_DEATH((void)(*Ref<Transform>()).localPosition(), "empty handle to Transform used");
}

TEST_F(EngineTest, AllComponentsOfATypeInTheSceneAndActivatingOptionalReferences) {
  GameObject* a = GameObject::create("A");
  a->addComponent<Tracer>();
  GameObject* b = GameObject::create("B", &a->transform());
  Tracer* below = b->addComponent<Tracer>();
  GameObject* hidden = GameObject::create("Hidden");
  hidden->setActive(false);
  hidden->addComponent<Tracer>();
  EXPECT_EQ(SceneManager::findComponents<Tracer>().size(), 2u);
  EXPECT_EQ(SceneManager::findComponents<Tracer>(true).size(), 3u);
  EXPECT_EQ(SceneManager::findComponents<Tracer>()[1], below);   // hierarchy order
  EXPECT_EQ(SceneManager::findComponents<Spawner>().size(), 0u);

  setActiveIfSet(ObjectRef(hidden), true);
  EXPECT_TRUE(hidden->activeSelf());
  setActiveIfSet(Ref<Tracer>(below), false);
  EXPECT_FALSE(b->activeSelf());
  setActiveIfSet(ObjectRef(), true);   // empty: nothing, and no stop
  setActiveIfSet(Ref<Tracer>(), true);
}

TEST_F(EngineTest, FindByNamePathAndTag) {
  GameObject* root = GameObject::create("Canvas");
  GameObject* menu = GameObject::create("Menu", &root->transform());
  GameObject* play = GameObject::create("Play", &menu->transform());
  play->setTag("Player");
  GameObject::create("Play");   // a second root of the same name comes later in order
  EXPECT_EQ(GameObject::find("Canvas/Menu/Play"), play);
  EXPECT_EQ(GameObject::find("Play"), play);
  EXPECT_EQ(GameObject::findWithTag("Player"), play);
  menu->setActive(false);
  EXPECT_EQ(GameObject::find("Canvas/Menu/Play"), nullptr);   // find sees active objects only
  EXPECT_EQ(SceneManager::findPath("Canvas/Menu/Play"), play); // the path lookup sees all
  EXPECT_EQ(GameObject::findWithTag("Player"), nullptr);
  EXPECT_EQ(root->transform().find("Menu/Play"), &play->transform());
  EXPECT_EQ(play->path(), "Canvas/Menu/Play");
}

TEST_F(EngineTest, TransformsKeepWorldOrLocalPlacementWhenParented) {
  GameObject* p = GameObject::create("P");
  p->transform().setPosition({10, 0, 0});
  p->transform().setRotation(Quaternion::euler(0, 90, 0));
  p->transform().setLocalScale({2, 2, 2});
  GameObject* c = GameObject::create("C");
  c->transform().setPosition({10, 0, 5});
  c->transform().setParent(&p->transform(), true);
  EXPECT_NEAR(Vector3::distance(c->transform().position(), {10, 0, 5}), 0, 1e-4);
  EXPECT_NEAR(Vector3::distance(c->transform().localPosition(), {-2.5f, 0, 0}), 0, 1e-4);
  GameObject* d = GameObject::create("D");
  d->transform().setLocalPosition({1, 0, 0});
  d->transform().setParent(&p->transform(), false);
  EXPECT_NEAR(Vector3::distance(d->transform().localPosition(), {1, 0, 0}), 0, 1e-4);
  // Local +X of a parent yawed 90 degrees points along world -Z, scaled by 2.
  EXPECT_NEAR(Vector3::distance(d->transform().position(), {10, 0, -2}), 0, 1e-4);
  EXPECT_NEAR(Vector3::distance(p->transform().forward(), {1, 0, 0}), 0, 1e-5);
  EXPECT_NEAR(Vector3::distance(p->transform().right(), {0, 0, -1}), 0, 1e-5);
  Vector3 w = p->transform().transformPoint({0, 0, 1});
  EXPECT_NEAR(Vector3::distance(p->transform().inverseTransformPoint(w), {0, 0, 1}), 0, 1e-4);
  d->transform().translate({0, 0, 1}, Space::Self);   // own forward = world +X; direction, not scaled
  EXPECT_NEAR(Vector3::distance(d->transform().position(), {11, 0, -2}), 0, 1e-4);
  d->transform().translate({0, 0, 1}, Space::World);
  EXPECT_NEAR(Vector3::distance(d->transform().position(), {11, 0, -1}), 0, 1e-4);
  // Children stay in order and a cycle is refused.
  EXPECT_EQ(p->transform().child(0), &c->transform());
  EXPECT_EQ(p->transform().child(1), &d->transform());
  p->transform().setParent(&c->transform());
  EXPECT_EQ(p->transform().parent(), nullptr);
}

TEST_F(EngineTest, TimeIsCappedScaledAndCounted) {
  engine.step(1.0);   // a long hitch caps the game's time; real time stays real
  EXPECT_NEAR(Time::deltaTime(), 1.0f / 3, 1e-6);
  EXPECT_NEAR(Time::unscaledDeltaTime(), 1.0f, 1e-6);
  EXPECT_NEAR(Time::unscaledTime(), 1.0, 1e-9);
  Time::setTimeScale(0.5f);
  engine.step(0.1);
  EXPECT_NEAR(Time::deltaTime(), 0.05f, 1e-6);
  EXPECT_NEAR(Time::unscaledDeltaTime(), 0.1f, 1e-6);
  EXPECT_NEAR(Time::time(), 1.0 / 3 + 0.05, 1e-6);
  EXPECT_NEAR(Time::unscaledTime(), 1.1, 1e-9);
  EXPECT_EQ(Time::frameCount(), 2u);
  EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f);
}

TEST_F(EngineTest, AHighTimeScaleRunsAtMostTwentyPhysicsStepsAFrameAndSaysSoOnce) {
  g_tracePhysics = true;
  GameObject::create("A")->addComponent<Tracer>();
  engine.step(1.0 / 60);
  take();
  Time::setTimeScale(100);
  LogCapture log;
  engine.step(1.0 / 3);   // 33 s of game time: 1,666 steps uncapped
  engine.step(1.0 / 60);
  Trace t = take();
  EXPECT_EQ(std::count(t.begin(), t.end(), "A:physics"), 40);
  EXPECT_EQ(log.count("physics steps capped"), 1);
  Time::setTimeScale(1);
  engine.step(0.1);
  t = take();
  EXPECT_EQ(std::count(t.begin(), t.end(), "A:physics"), 5);   // nothing owed from before
}

TEST_F(EngineTest, PhysicsStepsFollowTheAccumulatorAndStopAtTimeScaleZero) {
  g_tracePhysics = true;
  GameObject* o = GameObject::create("A");
  o->addComponent<Tracer>();
  engine.step(1.0 / 60);
  take();
  engine.step(0.1);   // 0.1 s at scale 1: five physics steps
  Trace t = take();
  EXPECT_EQ(std::count(t.begin(), t.end(), "A:physics"), 5);
  Time::setTimeScale(0);
  engine.step(0.1);
  t = take();
  EXPECT_EQ(std::count(t.begin(), t.end(), "A:physics"), 0);
  EXPECT_EQ(std::count(t.begin(), t.end(), "A:frame"), 1);
}

namespace {
// Every engine creates the registered systems; this one counts the hooks it gets.
class CountingSystem : public EngineSystem {
public:
  int simulated = 0, animated = 0, ended = 0;
  void simulate(float dt) override {
    EXPECT_FLOAT_EQ(dt, 0.02f);
    ++simulated;
  }
  void animate(float) override { ++animated; }
  void frameEnd() override { ++ended; }
};
HC_REGISTER_SYSTEM(CountingSystem);
}  // namespace

TEST_F(EngineTest, RegisteredSystemsAreCreatedPerEngineAndDrivenInFrameOrder) {
  auto* s = Engine::system<CountingSystem>();
  ASSERT_NE(s, nullptr);
  engine.step(0.05);   // two physics steps
  EXPECT_EQ(s->simulated, 2);
  EXPECT_EQ(s->animated, 1);
  EXPECT_EQ(s->ended, 1);
}

namespace {
// Leaves something behind when it goes: an object made in a destroy step (during a scene
// switch that is the old scene's teardown), and wakes a sibling from its deactivation step.
class Straggler : public Script {
  HC_COMPONENT(Straggler, Script)
public:
  ObjectRef sibling;
  void onDeactivated() override {
    if (GameObject* o = sibling.get()) {
      o->setActive(false);
      o->setActive(true);
    }
  }
  void onDestroyed() override { GameObject::create("Left behind")->addComponent<Tracer>(); }
  static void reflect(Reflector<Straggler>& r) { r.HC_FIELD(sibling); }
};
HC_REGISTER_COMPONENT(Straggler);
}  // namespace

TEST_F(EngineTest, NothingMadeOrWokenDuringASceneTeardownSurvivesIt) {
  ASSERT_TRUE(SceneManager::loadSceneFromText("Old", R"({"objects": [
    {"name": "S", "components": [{"type": "Straggler", "sibling": "Sibling"}]},
    {"name": "Sibling", "components": [{"type": "Tracer"}]}]})"));
  engine.step(1.0 / 60);
  ASSERT_TRUE(SceneManager::loadSceneFromText("New", R"({"objects": [{"name": "N"}]})"));
  engine.step(1.0 / 60);
  take();
  engine.runFrames(2);
  EXPECT_EQ(SceneManager::activeSceneName(), "New");
  EXPECT_EQ(engine.objectCount(), 1u);
  EXPECT_EQ(GameObject::find("Left behind"), nullptr);
  EXPECT_TRUE(take().empty());   // nothing of the old scene runs any more
}

TEST_F(EngineTest, ObjectsMadeByDestroyStepsAtShutdownGoToo) {
  int before = 0;
  {
    Engine inner(EngineSettings{.loadProject = false});
    GameObject::create("S")->addComponent<Straggler>();
    inner.step(1.0 / 60);
    before = int(detail::objectSlots().slots.size() - detail::objectSlots().freeSlots.size());
  }
  // The object "Left behind" made on the way out is freed with the rest.
  const int after = int(detail::objectSlots().slots.size() - detail::objectSlots().freeSlots.size());
  EXPECT_EQ(after, before - 1);
}

TEST_F(EngineTest, ASecondEngineHandsBackToTheFirstWhenItGoes) {
  GameObject* outer = GameObject::create("Outer");
  {
    LogCapture log;
    Engine inner(EngineSettings{.loadProject = false});
    EXPECT_TRUE(log.contains("second engine"));
    GameObject::create("Inner");
    EXPECT_EQ(GameObject::find("Outer"), nullptr);   // the inner engine has a scene of its own
    inner.step(1.0 / 60);
  }
  EXPECT_EQ(GameObject::find("Outer"), outer);
  engine.step(1.0 / 60);
  EXPECT_EQ(Time::frameCount(), 1u);
}
