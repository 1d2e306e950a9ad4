// The loop: time, the frame order, timed sequences, delayed calls and the scene switch.
#include <algorithm>
#include <cmath>

#include "engine/core/internals.h"
#include "engine/core/scene_loader.h"
#include "platform/app.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "engine/prefs/prefs_store.h"
#include "engine/input/input_system.h"

namespace hc {

namespace {
EngineInternals* g_engine = nullptr;
Engine* g_engineObject = nullptr;
constexpr double kMaxFrameTime = 1.0 / 3.0;
}  // namespace

EngineInternals& engineState() {
  assert(g_engine && "no engine: create an hc::Engine first");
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


Engine::Engine(EngineSettings settings) {
  if (g_engine) {
    logWarning("a second engine was created; it runs until it is destroyed, then the first one goes on");
    previous_ = reinterpret_cast<EngineInternalsHandle*>(g_engine);
    previousObject_ = g_engineObject;
  }
  g_engine = new EngineInternals();
  g_engineObject = this;
  g_engine->settings = std::move(settings);
  g_engine->active.id = g_engine->nextSceneId++;
  g_engine->active.live = true;
  Assets::setRoot(g_engine->settings.assetsDir);
  if (g_engine->settings.loadProject) {
    if (Status s = Project::load(g_engine->settings.assetsDir); !s) logError(s.error);
  } else {
    Project::load("");   // no project: every tag and layer name is accepted
  }
  InputSystem::reset();
  App::clearQuitRequest();
  for (const SystemFactory& f : systemFactories()) {
    g_engine->owned.push_back(f.create());
    g_engine->systems.push_back(g_engine->owned.back().get());
    g_engine->ownedView.push_back(g_engine->owned.back().get());
  }
}

Engine::~Engine() {
  EngineInternals& e = *g_engine;
  for (EngineSystem* s : e.systems) s->sceneUnloading();
  std::vector<GameObject*> roots = e.active.roots;
  for (GameObject* r : roots) EngineInternals::destroyObjectNow(*r);
  if (e.pendingSwitch) {
    std::vector<GameObject*> staged = e.pendingSwitch->roots;
    for (GameObject* r : staged) EngineInternals::destroyObjectNow(*r);
  }
  cancelSceneJobs();
  std::vector<GameObject*> protos = e.prototypeRoots;
  for (GameObject* r : protos) {
    r->prototype_ = false;   // templates go with the engine
    EngineInternals::destroyObjectNow(*r);
  }
  for (SequenceEntry& q : e.sequences)
    if (q.root) q.root.destroy();
  e.sequences.clear();
  e.listsDirty = true;
  EngineInternals::freeDead();
  PrefsStore::endFrame();
  e.systems.clear();
  e.ownedView.clear();
  while (!e.owned.empty()) e.owned.pop_back();   // last registered goes first
  delete g_engine;
  g_engine = reinterpret_cast<EngineInternals*>(previous_);
  g_engineObject = previousObject_;
  if (g_engine) {   // the outer engine's assets and project again
    Assets::setRoot(g_engine->settings.assetsDir);
    Project::load(g_engine->settings.loadProject ? g_engine->settings.assetsDir : "");
  }
}

Engine& Engine::current() {
  assert(g_engineObject && "no engine: create an hc::Engine first");
  return *g_engineObject;
}

bool Engine::exists() { return g_engine != nullptr; }

const std::vector<EngineSystem*>& Engine::ownedSystems() { return g_engine->ownedView; }

void Engine::addSystem(EngineSystem* system) { g_engine->systems.push_back(system); }
void Engine::removeSystem(EngineSystem* system) {
  auto& v = g_engine->systems;
  v.erase(std::remove(v.begin(), v.end(), system), v.end());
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

void EngineInternals::switchScene(EngineInternals& e) {
  std::unique_ptr<SceneRec> next = std::move(e.pendingSwitch);
  std::shared_ptr<SceneLoad> load = std::move(e.pendingSwitchLoad);
  for (EngineSystem* s : e.systems) s->sceneUnloading();
  std::vector<GameObject*> old = e.active.roots;
  for (GameObject* r : old) EngineInternals::destroyObjectNow(*r);
  e.timedDestroys.clear();
  e.active = std::move(*next);
  e.active.live = true;
  std::vector<GameObject*> roots = e.active.roots;
  for (GameObject* r : roots) EngineInternals::propagateActive(*r);
  logInfo("scene ", e.active.name, " is active (", roots.size(), " root objects)");
  if (load) SceneLoadControl::finish(*load, {});
}

void Engine::step(double realDeltaSeconds) {
  EngineInternals& e = *g_engine;
  // 1. Time.
  double real = std::isfinite(realDeltaSeconds) ? std::clamp(realDeltaSeconds, 0.0, kMaxFrameTime) : 0.0;
  ++e.frame;
  e.unscaledDeltaTime = float(real);
  e.unscaledTime += real;
  e.deltaTime = float(real * e.timeScale);
  e.time += e.deltaTime;
  e.accumulator += e.deltaTime;
  // 2. Input.
  InputSystem::beginFrame();
  // 3. Pending before-first-frame steps.
  EngineInternals::runStarts(e);
  // 4. Physics steps.
  if (e.timeScale > 0) {
    while (e.accumulator >= e.fixedDeltaTime - 1e-7) {
      e.accumulator -= e.fixedDeltaTime;
      e.inPhysics = true;
      dispatch(e.physicsList, [](Script* s) { s->onPhysicsStep(); });
      for (EngineSystem* sys : e.systems) sys->simulate(e.fixedDeltaTime);
      for (EngineSystem* sys : e.systems) sys->deliverContacts();
      e.inPhysics = false;
    }
  }
  // 5. Every frame.
  dispatch(e.frameList, [](Script* s) { s->onFrame(); });
  // 6. Sequences and delayed calls.
  resumeSequences(e);
  runCalls(e);
  // 7. Animation and the IK pass.
  for (EngineSystem* sys : e.systems) sys->animate(e.deltaTime);
  // 8. After all per-frame updates.
  dispatch(e.lateList, [](Script* s) { s->onLateFrame(); });
  // 9. Components created during this frame.
  EngineInternals::runStarts(e);
  // 10. Destroys, rendering, interface pass, scene switch.
  processDestroys(e);
  EngineInternals::freeDead();
  for (EngineSystem* sys : e.systems) sys->render();
  dispatch(e.interfaceList, [](Script* s) { s->onInterfacePass(); });
  pumpSceneJobs(e);
  if (e.pendingSwitch) {
    EngineInternals::switchScene(e);
    processDestroys(e);
    EngineInternals::freeDead();
  }
  for (EngineSystem* sys : e.systems) sys->frameEnd();
  PrefsStore::endFrame();
}

}  // namespace hc
