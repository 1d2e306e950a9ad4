// The loop: time, the frame order, timed sequences, delayed calls and the scene switch.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/internals.h"
#include "engine/core/scene_loader.h"
#include "platform/app.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "engine/prefs/prefs_store.h"
#include "engine/input/input_system.h"

namespace hc {

namespace {
// The one context: everything the engine in use owns (scene, time, lists, systems) hangs off
// this pointer, so nesting an engine switches all of it at once.
EngineInternals* g_engine = nullptr;
constexpr double kMaxFrameTime = 1.0 / 3.0;   // of the scaled frame time
// Past this many physics steps in one frame the rest of the frame's time is dropped: a high time
// scale must slow the frame rate a little, not stall it (a scale of 100 would ask for 1,666).
constexpr int kMaxPhysicsSteps = 20;
}  // namespace

EngineInternals& engineState() {
  if (!g_engine) [[unlikely]] {
    logError("no engine: create an hc::Engine first");
    std::abort();
  }
  return *g_engine;
}
bool engineAlive() { return g_engine != nullptr; }

double detail::scaledClock() { return g_engine ? g_engine->time : 0; }
double detail::realClock() { return g_engine ? g_engine->unscaledTime : 0; }
uint64_t detail::frameClock() { return g_engine ? g_engine->frame : 0; }

// ---------------------------------------------------------------- engine

namespace {
struct SystemFactory {
  const char* name;
  std::unique_ptr<EngineSystem> (*create)();
};
std::vector<SystemFactory>& systemFactories() {
  static std::vector<SystemFactory> f;
  return f;
}
}  // namespace

void registerSystemFactory(const char* name, std::unique_ptr<EngineSystem> (*create)()) {
  systemFactories().push_back({name, create});
}

namespace {
// The files an engine reads: its assets, the generated assets and the project's tags and
// layers. Process-wide in Assets and Project, so they follow the engine in use.
void useFilesOf(const EngineInternals& e, bool reportProblems) {
  Assets::setRoot(e.settings.assetsDir);
  Assets::setGeneratedRoot(e.settings.generatedDir);
  if (!e.settings.loadProject) {
    Project::load("");   // no project: every tag and layer name is accepted
  } else if (Status s = Project::load(e.settings.assetsDir); !s && reportProblems) {
    logError(s.error);
  }
}
}  // namespace


Engine::Engine(EngineSettings settings) {
  if (g_engine) {
    logWarning("a second engine was created; it runs until it is destroyed, then the first one goes on");
    previous_ = reinterpret_cast<EngineInternalsHandle*>(g_engine);
  }
  g_engine = new EngineInternals();
  g_engine->object = this;
  g_engine->settings = std::move(settings);
  g_engine->active.id = g_engine->nextSceneId++;
  g_engine->active.live = true;
  useFilesOf(*g_engine, true);
  InputSystem::reset();
  App::clearQuitRequest();
  for (const SystemFactory& f : systemFactories()) {
    g_engine->owned.push_back(f.create());
    g_engine->systems.push_back(g_engine->owned.back().get());
    g_engine->systemStages.push_back(frameStageOfSystem(f.name));
    g_engine->ownedView.push_back(g_engine->owned.back().get());
  }
}

Engine::~Engine() {
  EngineInternals& e = *g_engine;
  for (EngineSystem* s : e.systems) s->sceneUnloading();
  EngineInternals::tearDown(e.active);
  if (e.pendingSwitch) EngineInternals::tearDown(*e.pendingSwitch);
  cancelSceneJobs();
  while (!e.prototypeRoots.empty()) {
    GameObject* r = e.prototypeRoots.front();
    e.prototypeRoots.erase(e.prototypeRoots.begin());
    r->prototype_ = false;   // templates go with the engine
    EngineInternals::destroyObjectNow(*r);
  }
  // Whatever the destroy steps made on the way out goes too.
  EngineInternals::tearDown(e.active);
  for (SequenceEntry& q : e.sequences)
    if (q.root) q.root.destroy();
  e.sequences.clear();
  e.listsDirty = true;
  EngineInternals::freeDead();
  PrefsStore::endFrame();
  e.systems.clear();
  e.systemStages.clear();
  e.ownedView.clear();
  while (!e.owned.empty()) e.owned.pop_back();   // last registered goes first
  delete g_engine;
  g_engine = reinterpret_cast<EngineInternals*>(previous_);
  if (g_engine) useFilesOf(*g_engine, false);   // the outer engine's assets and project again
}

Engine& Engine::current() { return *engineState().object; }

bool Engine::exists() { return g_engine != nullptr; }

const std::vector<EngineSystem*>& Engine::ownedSystems() {
  static const std::vector<EngineSystem*> none;
  return g_engine ? g_engine->ownedView : none;
}

size_t Engine::systemSlot(bool (*matches)(EngineSystem*)) {
  const std::vector<EngineSystem*>& owned = ownedSystems();
  for (size_t i = 0; i < owned.size(); ++i)
    if (matches(owned[i])) return i;
  return kNoSystem;
}

EngineSystem* Engine::systemAt(size_t slot) {
  return g_engine && slot < g_engine->ownedView.size() ? g_engine->ownedView[slot] : nullptr;
}

void Engine::addSystem(EngineSystem* system) {
  g_engine->systems.push_back(system);
  g_engine->systemStages.push_back(FrameStage::Other);
}
void Engine::removeSystem(EngineSystem* system) {
  auto& v = g_engine->systems;
  for (size_t i = v.size(); i-- > 0;)
    if (v[i] == system) {
      v.erase(v.begin() + long(i));
      g_engine->systemStages.erase(g_engine->systemStages.begin() + long(i));
    }
}

size_t Engine::objectCount() const {
  size_t n = 0;
  auto count = [&](auto& self, GameObject* o) -> void {
    ++n;
    for (Transform* c : o->transform().children()) self(self, &c->gameObject());
  };
  for (GameObject* r : g_engine->active.roots) count(count, r);
  return n;
}

void Engine::runFrames(int frames, double frameSeconds) {
  for (int i = 0; i < frames; ++i) step(frameSeconds);
}

void Engine::advance(double seconds, double frameSeconds) {
  double target = g_engine->unscaledTime + seconds - 1e-9;
  while (g_engine->unscaledTime < target) step(frameSeconds);
}

// ---------------------------------------------------------------- sequences

namespace {

detail::SequenceHandle leafOf(detail::SequenceHandle h) {
  while (h.promise().child) h = h.promise().child;
  return h;
}

bool due(const detail::SequencePromise& p, const EngineInternals& e) {
  if (e.frame <= p.waitFrame) return false;
  switch (p.wait) {
    case detail::WaitKind::Scaled: return e.time >= p.resumeAt - 1e-9;
    case detail::WaitKind::Realtime: return e.unscaledTime >= p.resumeAt - 1e-9;
    case detail::WaitKind::Frame: return true;
    case detail::WaitKind::Condition: return !p.condition || p.condition();
    case detail::WaitKind::None: return true;
    case detail::WaitKind::Child: return false;
  }
  return false;
}

}  // namespace

void EngineInternals::finishIfDone(SequenceEntry& q) {
  if (q.done || !q.root.promise().finished) return;
  q.done = true;
  if (q.owner) --q.owner->sequenceCount_;
  q.owner = nullptr;
}

namespace {

void resumeSequences(EngineInternals& e) {
  for (size_t i = 0, n = e.sequences.size(); i < n; ++i) {
    if (e.sequences[i].cancelled || e.sequences[i].done) continue;
    detail::SequenceHandle leaf = leafOf(e.sequences[i].root);
    if (!due(leaf.promise(), e)) continue;
    leaf.promise().wait = detail::WaitKind::None;
    leaf.promise().condition = nullptr;
    leaf.resume();   // may start more sequences: index again afterwards
    EngineInternals::finishIfDone(e.sequences[i]);
  }
  // Frames of ended sequences are freed here, never while one of them runs.
  auto& v = e.sequences;
  auto end = std::remove_if(v.begin(), v.end(), [](SequenceEntry& q) {
    if (!q.cancelled && !q.done) return false;
    q.root.destroy();
    return true;
  });
  v.erase(end, v.end());
}

}  // namespace

bool Script::startSequence(Sequence sequence) {
  if (!sequence.valid()) return false;
  if (destroyed() || !gameObject().activeInHierarchy()) {
    logWarning("sequence not started: ", name(), " is inactive (", componentType().name, ")");
    return false;   // the sequence's frame goes with `sequence`
  }
  EngineInternals& e = engineState();
  e.sequences.push_back({this, sequence.release(), false, false});
  ++sequenceCount_;
  size_t index = e.sequences.size() - 1;
  detail::SequenceHandle root = e.sequences[index].root;
  root.resume();
  // The vector may have grown while it ran; find our entry by its frame.
  for (SequenceEntry& q : e.sequences)
    if (q.root == root) {
      EngineInternals::finishIfDone(q);
      break;
    }
  return true;
}

bool Script::startSequence(std::string_view operation) {
  const OpDesc* op = componentType().findOp(operation);
  if (!op || !op->returnsSequence) {
    logError("no sequence named ", operation, " on ", componentType().name);
    return false;
  }
  if (op->arg != ArgKind::None) {   // by name there is no argument to give it
    logError("sequence ", operation, " on ", componentType().name, " not started by name: it takes ",
             argKindName(op->arg));
    return false;
  }
  Sequence s;
  op->invoke(this, OpArg{}, &s);
  return startSequence(std::move(s));
}

void EngineInternals::cancelSequencesOf(GameObject& o) {
  EngineInternals& e = engineState();
  for (Component* c : o.components_) {
    auto* s = dynamic_cast<Script*>(c);
    if (!s || s->sequenceCount_ == 0) continue;
    for (SequenceEntry& q : e.sequences)
      if (q.owner == s) {
        q.owner = nullptr;
        q.cancelled = true;
      }
    s->sequenceCount_ = 0;
  }
}

// ---------------------------------------------------------------- delayed calls

namespace {
void addCall(Script& s, std::string_view operation, float seconds, float interval, bool repeating) {
  const OpDesc* op = s.componentType().findOp(operation);
  if (!op) {
    logError("no operation named ", operation, " on ", s.componentType().name, " for a delayed call");
    return;
  }
  if (op->arg != ArgKind::None) {
    logError("delayed call of ", operation, " on ", s.componentType().name, ": it takes an argument");
    return;
  }
  EngineInternals& e = engineState();
  e.calls.push_back({&s, op, e.time + std::max(0.0f, seconds), std::max(0.0f, interval), repeating, e.frame, false});
}

void runCalls(EngineInternals& e) {
  if (e.timeScale <= 0) return;
  for (size_t i = 0, n = e.calls.size(); i < n; ++i) {
    if (e.calls[i].cancelled || e.frame <= e.calls[i].frame || e.time < e.calls[i].due - 1e-9) continue;
    Script* owner = e.calls[i].owner;
    const OpDesc* op = e.calls[i].op;
    if (e.calls[i].repeating) {
      e.calls[i].due += std::max(e.calls[i].interval, 1e-4f);
      e.calls[i].frame = e.frame;
    } else {
      e.calls[i].cancelled = true;
    }
    Sequence s;
    op->invoke(owner, OpArg{}, &s);   // may add or cancel calls: index again afterwards
    if (s.valid() && !owner->destroyed()) owner->startSequence(std::move(s));
  }
  auto& v = e.calls;
  v.erase(std::remove_if(v.begin(), v.end(), [](const PendingCall& c) { return c.cancelled; }), v.end());
}
}  // namespace

std::string_view Script::operationName(const MemberKey& member) const {
  if (const OpDesc* op = componentType().findOp(member)) return op->name;
  logError("a delayed call names an operation that ", componentType().name, " does not reflect (add it with HC_OP)");
  return {};
}

void Script::callLater(std::string_view operation, float seconds) { addCall(*this, operation, seconds, 0, false); }
void Script::callRepeating(std::string_view operation, float seconds, float interval) {
  addCall(*this, operation, seconds, interval, true);
}

bool Script::isCallPending(std::string_view operation) const {
  for (const PendingCall& c : engineState().calls)
    if (c.owner == this && !c.cancelled && c.op->name == operation) return true;
  return false;
}

void Script::cancelCalls(std::string_view operation) {
  for (PendingCall& c : engineState().calls)
    if (c.owner == this && (operation.empty() || c.op->name == operation)) c.cancelled = true;
}

void EngineInternals::cancelCallsOf(Script& s) {
  for (PendingCall& c : engineState().calls)
    if (c.owner == &s) c.cancelled = true;
}

// ---------------------------------------------------------------- time

float Time::deltaTime() { return g_engine->inPhysics ? g_engine->fixedDeltaTime : g_engine->deltaTime; }
float Time::unscaledDeltaTime() { return g_engine->unscaledDeltaTime; }
float Time::fixedDeltaTime() { return g_engine->fixedDeltaTime; }
void Time::setFixedDeltaTime(float seconds) {
  g_engine->fixedDeltaTime = std::isfinite(seconds) ? std::clamp(seconds, 0.001f, 0.1f) : 0.02f;
}
float Time::timeScale() { return g_engine->timeScale; }
void Time::setTimeScale(float scale) { g_engine->timeScale = std::isfinite(scale) ? std::max(0.0f, scale) : 1.0f; }
double Time::time() { return g_engine->time; }
double Time::unscaledTime() { return g_engine->unscaledTime; }
uint64_t Time::frameCount() { return g_engine->frame; }
bool Time::inPhysicsStep() { return g_engine->inPhysics; }

// ---------------------------------------------------------------- the frame

void EngineInternals::runStarts(EngineInternals& e) {
  // Starts may enable or spawn more components; those start in this same pass.
  while (!e.startQueue.empty()) {
    std::vector<Component*> queue;
    queue.swap(e.startQueue);
    for (Component* c : queue) {
      c->startQueued_ = false;
      if (c->dead_ || c->started_ || !c->isActiveAndEnabled()) continue;   // queued again when activated
      c->started_ = true;
      EngineInternals::refresh(*c);
      if (c->componentType().steps & kStepFirstFrame) static_cast<Script*>(c)->onFirstFrame();
    }
  }
}

namespace {

template <class F> void dispatch(const std::vector<Script*>& list, F&& step) {
  // Scripts added during the walk wait for the next frame: walk what was there at the start.
  for (size_t i = 0, n = list.size(); i < n; ++i) {
    Script* s = list[i];
    if (EngineInternals::runnable(*s)) step(s);
  }
}

void processDestroys(EngineInternals& e) {
  for (size_t i = 0; i < e.timedDestroys.size();) {
    if (e.time >= e.timedDestroys[i].due) {
      if (GameObject* o = e.timedDestroys[i].object.get()) destroy(o);
      e.timedDestroys.erase(e.timedDestroys.begin() + long(i));
    } else {
      ++i;
    }
  }
  // Destroy steps may destroy more; go on until nothing is queued.
  while (!e.destroyQueue.empty() || !e.componentDestroyQueue.empty()) {
    std::vector<Component*> comps;
    comps.swap(e.componentDestroyQueue);
    for (Component* c : comps) EngineInternals::destroyComponentNow(*c);
    std::vector<GameObject*> objects;
    objects.swap(e.destroyQueue);
    for (GameObject* o : objects) EngineInternals::destroyObjectNow(*o);
  }
}

}  // namespace

void EngineInternals::tearDown(SceneRec& scene) {
  // Going first: no step run by the teardown (a deactivation waking an object, a destroy step
  // creating one) can make anything of this scene active again.
  scene.live = false;
  // Objects made by destroy steps land in this scene's roots too: go on until none is left.
  while (!scene.roots.empty()) {
    GameObject* r = scene.roots.front();
    destroyObjectNow(*r);
    if (!scene.roots.empty() && scene.roots.front() == r) scene.roots.erase(scene.roots.begin());   // already dead
  }
}

void EngineInternals::switchScene(EngineInternals& e) {
  std::unique_ptr<SceneRec> next = std::move(e.pendingSwitch);
  std::shared_ptr<SceneLoad> load = std::move(e.pendingSwitchLoad);
  for (EngineSystem* s : e.systems) s->sceneUnloading();
  EngineInternals::tearDown(e.active);
  e.timedDestroys.clear();
  e.active = std::move(*next);
  e.active.live = true;
  std::vector<GameObject*> roots = e.active.roots;
  for (GameObject* r : roots) EngineInternals::propagateActive(*r);
  logInfo("scene ", e.active.name, " is active (", roots.size(), " root objects)");
  if (load) SceneLoadControl::finish(*load, {});
}

namespace {
// Runs one hook of every system; with statistics on, each system's time counts to its stage.
template <class F> void forSystems(EngineInternals& e, FrameStats* stats, F&& hook) {
  for (size_t i = 0; i < e.systems.size(); ++i) {
    hook(e.systems[i]);
    if (stats) stats->lap(e.systemStages[i]);
  }
}
}  // namespace

void Engine::step(double realDeltaSeconds) {
  EngineInternals& e = *g_engine;
  FrameStats* stats = e.stats.get();   // null unless measuring: then a clock read per lap
  auto lap = [stats](FrameStage stage) {
    if (stats) stats->lap(stage);
  };
  if (stats) stats->beginFrame();
  // 1. Time.
  // Real time stays real (a 4 s real-time wait is 4 s after a hitch too); only the game's
  // scaled time is capped.
  double real = std::isfinite(realDeltaSeconds) ? std::max(realDeltaSeconds, 0.0) : 0.0;
  ++e.frame;
  e.unscaledDeltaTime = float(real);
  e.unscaledTime += real;
  e.deltaTime = float(std::min(real, kMaxFrameTime) * e.timeScale);
  e.time += e.deltaTime;
  e.accumulator += e.deltaTime;
  // 2. Input.
  InputSystem::beginFrame(real);
  lap(FrameStage::Other);
  // 3. Pending before-first-frame steps.
  EngineInternals::runStarts(e);
  lap(FrameStage::Scripts);
  // 4. Physics steps.
  if (e.timeScale > 0) {
    for (int steps = 0; e.accumulator >= e.fixedDeltaTime - 1e-7; ++steps) {
      if (steps == kMaxPhysicsSteps) {
        if (!e.warnedStepCap)
          logWarning("physics steps capped at ", kMaxPhysicsSteps, " per frame (time scale ", e.timeScale,
                     "); the rest of such frames is not simulated");
        e.warnedStepCap = true;
        e.accumulator = std::fmod(e.accumulator, double(e.fixedDeltaTime));
        break;
      }
      e.accumulator -= e.fixedDeltaTime;
      e.inPhysics = true;
      dispatch(e.physicsList, [](Script* s) { s->onPhysicsStep(); });
      lap(FrameStage::Scripts);
      forSystems(e, stats, [&](EngineSystem* sys) { sys->simulate(e.fixedDeltaTime); });
      forSystems(e, stats, [](EngineSystem* sys) { sys->deliverContacts(); });   // contact steps count to physics
      e.inPhysics = false;
    }
  }
  // 5. Every frame.
  dispatch(e.frameList, [](Script* s) { s->onFrame(); });
  // 6. Sequences and delayed calls.
  resumeSequences(e);
  runCalls(e);
  lap(FrameStage::Scripts);
  // 7. Animation and the IK pass.
  forSystems(e, stats, [&](EngineSystem* sys) { sys->animate(e.deltaTime); });
  // 8. After all per-frame updates.
  dispatch(e.lateList, [](Script* s) { s->onLateFrame(); });
  // 9. Components created during this frame.
  EngineInternals::runStarts(e);
  lap(FrameStage::Scripts);
  // 10. Destroys, rendering, interface pass, scene switch.
  processDestroys(e);
  EngineInternals::freeDead();
  lap(FrameStage::Other);
  forSystems(e, stats, [](EngineSystem* sys) { sys->render(); });
  dispatch(e.interfaceList, [](Script* s) { s->onInterfacePass(); });
  lap(FrameStage::Interface);
  pumpSceneJobs(e);
  if (e.pendingSwitch) {
    EngineInternals::switchScene(e);
    processDestroys(e);
    EngineInternals::freeDead();
  }
  lap(FrameStage::Other);
  forSystems(e, stats, [](EngineSystem* sys) { sys->frameEnd(); });
  PrefsStore::endFrame();
  if (stats) {
    lap(FrameStage::Other);
    const RenderStats& drawn = Rendering::lastFrame();
    stats->endFrame(drawn.drawCalls, drawn.triangles, drawn.drawn);
    if (stats->wantsObjectSample()) stats->sampleObjects(objectCount());
  }
}

}  // namespace hc
