// The engine's private state and the operations the core's source files share.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/frame_stats.h"
#include "platform/engine.h"

namespace hc {

struct SceneRec {
  uint32_t id = 0;
  std::string name;
  bool live = false;                 // objects of a live scene can be active
  std::vector<GameObject*> roots;
};

struct SequenceEntry {
  Script* owner = nullptr;           // null once cancelled
  detail::SequenceHandle root;
  bool cancelled = false;
  bool done = false;
};

struct PendingCall {
  Script* owner = nullptr;
  const OpDesc* op = nullptr;
  double due = 0;
  float interval = 0;
  bool repeating = false;
  uint64_t frame = 0;                // not in the frame it was asked for
  bool cancelled = false;
};

struct TimedDestroy {
  ObjectRef object;
  double due = 0;
};

struct AsyncSceneJob;                // scene_loader.cpp

constexpr uint32_t kPrototypeScene = 0xffffffffu;

struct EngineInternals {
  Engine* object = nullptr;          // the Engine this state belongs to
  EngineSettings settings;

  // Time.
  double time = 0, unscaledTime = 0, accumulator = 0;
  float deltaTime = 0, unscaledDeltaTime = 0, timeScale = 1;
  float fixedDeltaTime = 0.02f;     // Time::setFixedDeltaTime
  uint64_t frame = 0;
  bool inPhysics = false;
  bool warnedStepCap = false;        // the physics step cap is logged once per engine

  // Scenes.
  uint32_t nextSceneId = 1;
  SceneRec active;
  SceneRec* building = nullptr;                      // a scene being built by the loader
  std::unique_ptr<SceneRec> pendingSwitch;           // built, waiting for the end of the frame
  std::shared_ptr<SceneLoad> pendingSwitchLoad;      // its progress record, when asynchronous
  std::vector<std::unique_ptr<AsyncSceneJob>> asyncJobs;
  std::unordered_map<std::string, ObjectRef> prototypes;   // template name -> hidden root
  std::vector<GameObject*> prototypeRoots;

  // Dispatch lists: scripts that override the step, in creation order.
  std::vector<Script*> frameList, physicsList, lateList, interfaceList;
  std::vector<Component*> startQueue;
  bool listsDirty = false;

  std::vector<SequenceEntry> sequences;
  std::vector<PendingCall> calls;
  std::vector<TimedDestroy> timedDestroys;
  std::vector<GameObject*> destroyQueue;
  std::vector<Component*> componentDestroyQueue;
  std::vector<GameObject*> deadObjects;
  std::vector<Component*> deadComponents;

  std::vector<EngineSystem*> systems;
  std::vector<FrameStage> systemStages;                // where each system's time counts (--stats)
  std::unique_ptr<FrameStats> stats;                   // null unless measuring
  std::vector<std::unique_ptr<EngineSystem>> owned;   // created from the registered factories
  std::vector<EngineSystem*> ownedView;

  // --- objects (object.cpp)
  static GameObject* newObject(std::string name, uint32_t sceneId);
  static Component* attach(GameObject& o, Component* c);   // registers and lists a new component
  static void placeInScene(GameObject& o, Transform* parent);   // parent or the scene's roots
  static void removeFromParent(GameObject& o);
  static void propagateActive(GameObject& o);
  static void activateComponent(Component& c);
  static void deactivateComponent(Component& c);
  static void refresh(Component& c);
  static void queueStart(Component& c);
  static void destroyObjectNow(GameObject& o);
  static void destroyComponentNow(Component& c);
  static void freeDead();
  static SceneRec* sceneOf(uint32_t id);
  static uint32_t sceneIdOf(const GameObject& o) { return o.sceneId_; }

  EngineInternals();
  ~EngineInternals();

  // --- the frame (engine.cpp)
  static void runStarts(EngineInternals& e);
  static void switchScene(EngineInternals& e);
  static void tearDown(SceneRec& scene);   // destroys the scene's roots until none is left
  static bool runnable(const Component& c) { return c.runnable_; }
  static void finishIfDone(SequenceEntry& q);

  // --- sequences and calls (engine.cpp)
  static void cancelSequencesOf(GameObject& o);
  static void cancelCallsOf(Script& s);

  // --- cloning (spawn.cpp)
  static GameObject* cloneHierarchy(const GameObject& original, uint32_t sceneId, bool asPrototype);
};

EngineInternals& engineState();      // stops the program (logged) without an engine
bool engineAlive();

// Copies one reflected value from src to dst, remapping references into a copied hierarchy.
struct Remap {
  std::unordered_map<const GameObject*, GameObject*> objects;
  std::unordered_map<const Component*, Component*> components;
};
void copyValue(const TypeDesc& type, void* dst, const void* src, const Remap& remap);

// Walks a path of object names ("A/B/C") from a list of roots; the first match in child order.
GameObject* findByPath(const std::vector<GameObject*>& roots, std::string_view path);

}  // namespace hc
