// The engine's object model, time, scenes and loop: what the game's script components stand on.
//
// Sections: components / scripts / transforms / scene objects / spawning and destroying /
// time / scenes / project settings / the engine and its loop.
//
// Frame order (Engine::step): time; input; pending before-first-frame steps; physics steps
// (every-physics-step of scripts, simulation, trigger then collision callbacks); every-frame
// steps; due sequences and delayed calls; animation and IK pass; after-all-per-frame steps;
// before-first-frame steps of components created this frame; destroys, rendering, the
// interface pass, a pending scene switch, the preference store's frame transaction.
//
// Everything here runs on the main thread. Pointers to objects and components are valid until
// the end of the frame in which they are destroyed; keep handles (platform/handle.h) across frames.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "platform/log.h"
#include "platform/math.h"
#include "platform/reflect.h"
#include "platform/sequence.h"
#include "platform/status.h"

namespace hc {

class GameObject;
class Transform;
class Collider;
class PhysicsBody;
struct SceneData;
namespace detail {
struct TransformWatch;
}

// ---------------------------------------------------------------- components

template <class T> const ComponentType& componentTypeOf();

// Declares the class's type name and reflection hooks; put it first in every component class.
#define HC_COMPONENT(T, Base)                                                          \
public:                                                                                \
  using Self = T;                                                                      \
  using Super = Base;                                                                  \
  static constexpr const char* kTypeName = #T;                                         \
  const ::hc::ComponentType& componentType() const override { return ::hc::componentTypeOf<T>(); } \
                                                                                       \
private:

// In one .cpp per class: makes the class known by name before any scene loads.
#define HC_REGISTER_COMPONENT(T) \
  static const bool hcRegistered_##T = (::hc::componentTypeOf<T>(), true)

class Component : public detail::Identity {
public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;
  virtual const ComponentType& componentType() const = 0;

  GameObject& gameObject() const { return *object_; }
  Transform& transform() const;
  const std::string& name() const;
  const std::string& tag() const;
  bool compareTag(std::string_view tag) const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool isActiveAndEnabled() const;
  bool destroyed() const { return dead_; }

  template <class T> T* getComponent() const;
  template <class T> T* getComponentInChildren(bool includeInactive = false) const;
  template <class T> T* getComponentInParent() const;

  // Lifecycle, as the engine semantics say: created once at the first activation of the object
  // (also when disabled); activated / deactivated with the object and the enabled flag;
  // destroyed once, when the component or its object goes.
  virtual void onCreated() {}
  virtual void onActivated() {}
  virtual void onDeactivated() {}
  virtual void onDestroyed() {}

private:
  friend class GameObject;
  friend class Engine;
  friend struct EngineInternals;
  friend void destroy(Component*);
  friend void destroyImmediate(Component*);
  GameObject* object_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool activated_ = false;    // onActivated ran and onDeactivated has not yet
  bool started_ = false;      // before-first-frame ran
  bool startQueued_ = false;
  bool dead_ = false;

protected:
  bool runnable_ = false;     // active, enabled, started and alive: the frame steps may run
  friend class Script;
};

// ---------------------------------------------------------------- scripts

struct ContactPoint {
  Vector3 point;
  Vector3 normal;      // pointing from the other collider towards this one
  float separation = 0;
};

// What collision steps receive: the other side of the contact, as handles (like everything the
// physics hands out); they read empty once that side is destroyed, the call that ends its
// contacts still sees them set.
struct Collision {
  Ref<Collider> collider;           // the other collider
  Ref<PhysicsBody> body;            // the other body, if any
  ObjectRef gameObject;             // the other object (the body's, else the collider's)
  Vector3 relativeVelocity;
  std::vector<ContactPoint> contacts;
  Transform& transform() const;     // the other object's
};

namespace detail {
// A member operation a delayed call can run: of a script class, no argument, returning nothing
// or a sequence.
template <class Op> struct ScriptOperationTraits : std::false_type {};
template <class C, class R> struct ScriptOperationTraits<R (C::*)()>
    : std::bool_constant<std::is_base_of_v<Component, C> && (std::is_void_v<R> || std::is_same_v<R, Sequence>)> {};
template <class Op> concept ScriptOperation = ScriptOperationTraits<Op>::value;
}  // namespace detail

// Bits of ComponentType::steps.
enum StepBits : uint32_t {
  kStepFirstFrame = 1u << 0,
  kStepFrame = 1u << 1,
  kStepPhysics = 1u << 2,
  kStepLateFrame = 1u << 3,
  kStepInterface = 1u << 4,
  kStepIk = 1u << 5,
};

// The base of the game's script components: every fixed step, timed sequences, delayed calls.
class Script : public Component {
public:
  // Steps (override what the class needs; only overridden steps are dispatched).
  virtual void onFirstFrame() {}                    // before the first frame
  virtual void onFrame() {}                         // every frame
  virtual void onPhysicsStep() {}                   // every physics step
  virtual void onLateFrame() {}                     // after all per-frame updates
  // Contact steps reach the script even while it is disabled; check enabled() where it matters.
  virtual void onCollisionEnter(const Collision&) {}
  virtual void onCollisionStay(const Collision&) {}
  virtual void onCollisionExit(const Collision&) {}
  virtual void onTriggerEnter(Collider&) {}
  virtual void onTriggerExit(Collider&) {}
  virtual void onIkPass(int /*layer*/) {}           // after the animation step, when a layer asks
  virtual void onInterfacePass() {}                 // immediate-mode interface drawing

  // Starts a sequence owned by this script; runs it at once up to its first wait. On an
  // inactive object it does nothing (logged). Returns whether it was started.
  bool startSequence(Sequence sequence);
  // Starts the operation of that name that returns a Sequence (logged when there is none).
  bool startSequence(std::string_view operation);
  int runningSequences() const { return sequenceCount_; }

  // Starts the sequence a member operation returns: startSequence(&Self::Blink).
  template <class C> requires std::derived_from<C, Script> bool startSequence(Sequence (C::*operation)()) {
    auto* self = dynamic_cast<C*>(this);
    if (!self) return startSequence(std::string_view{});   // logged: not an operation of this script
    return startSequence((self->*operation)());
  }

  // Calls the operation of that name after `seconds` of scaled game time, also when the object
  // is inactive or the script disabled; never while the time scale is 0.
  void callLater(std::string_view operation, float seconds);
  void callRepeating(std::string_view operation, float seconds, float interval);
  bool isCallPending(std::string_view operation) const;
  void cancelCalls(std::string_view operation = {});   // empty: all of this script's

  // The same, naming a reflected operation by its member, so that a typo or an operation that
  // takes an argument does not compile: callLater(&Self::Fire, 2), cancelCalls(&Self::Fire).
  template <class Op> requires detail::ScriptOperation<Op> void callLater(Op operation, float seconds) {
    if (const std::string_view name = operationName(memberKeyOf(operation)); !name.empty()) callLater(name, seconds);
  }
  template <class Op> requires detail::ScriptOperation<Op>
  void callRepeating(Op operation, float seconds, float interval) {
    if (const std::string_view name = operationName(memberKeyOf(operation)); !name.empty())
      callRepeating(name, seconds, interval);
  }
  template <class Op> requires detail::ScriptOperation<Op> bool isCallPending(Op operation) const {
    const std::string_view name = operationName(memberKeyOf(operation));
    return !name.empty() && isCallPending(name);
  }
  template <class Op> requires detail::ScriptOperation<Op> void cancelCalls(Op operation) {
    if (const std::string_view name = operationName(memberKeyOf(operation)); !name.empty()) cancelCalls(name);
  }

private:
  friend class Engine;
  friend struct EngineInternals;
  // The reflected name of a member operation of this script's class; "" (logged) when the
  // class does not reflect it.
  std::string_view operationName(const MemberKey& member) const;
  int sequenceCount_ = 0;
  int pendingCalls_ = 0;
};

// ---------------------------------------------------------------- transforms

enum class Space { Self, World };

class Transform final : public Component {
  HC_COMPONENT(Transform, Component)
public:
  Vector3 localPosition() const { return localPosition_; }
  Quaternion localRotation() const { return localRotation_; }
  Vector3 localScale() const { return localScale_; }
  void setLocalPosition(const Vector3& p) { localPosition_ = p; touch(); }
  void setLocalRotation(const Quaternion& q) { localRotation_ = q.normalized(); touch(); }
  void setLocalScale(const Vector3& s) { localScale_ = s; touch(); }
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void setLocalEulerAngles(const Vector3& e) { setLocalRotation(Quaternion::euler(e)); }

  Vector3 position() const;
  Quaternion rotation() const;
  Vector3 lossyScale() const;
  void setPosition(const Vector3& p);
  void setRotation(const Quaternion& q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void setEulerAngles(const Vector3& e) { setRotation(Quaternion::euler(e)); }
  void setPositionAndRotation(const Vector3& p, const Quaternion& q);

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  void setForward(const Vector3& f) { setRotation(Quaternion::lookRotation(f)); }

  void translate(const Vector3& delta, Space relativeTo = Space::Self);
  void rotate(const Vector3& eulerDegrees, Space relativeTo = Space::Self);
  void rotate(const Vector3& axis, float degrees, Space relativeTo = Space::Self);
  void rotateAround(const Vector3& point, const Vector3& axis, float degrees);
  void lookAt(const Vector3& worldPoint, const Vector3& worldUp = Vector3::up());
  void lookAt(const Transform& target, const Vector3& worldUp = Vector3::up()) { lookAt(target.position(), worldUp); }

  Vector3 transformPoint(const Vector3& p) const;
  Vector3 inverseTransformPoint(const Vector3& p) const;
  Vector3 transformDirection(const Vector3& d) const;          // rotation only
  Vector3 inverseTransformDirection(const Vector3& d) const;
  Vector3 transformVector(const Vector3& v) const;             // rotation and scale
  Vector3 inverseTransformVector(const Vector3& v) const;
  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

  Transform* parent() const { return parent_; }
  // worldPlacementStays: keep the world position, rotation and scale (else keep the local ones).
  void setParent(Transform* newParent, bool worldPlacementStays = true);
  Transform* root();
  int childCount() const { return int(children_.size()); }
  Transform* child(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  Transform* find(std::string_view path) const;   // "A/B" below this transform, inactive included
  bool isChildOf(const Transform& ancestor) const;
  int siblingIndex() const;
  void setSiblingIndex(int index);
  void setAsFirstSibling() { setSiblingIndex(0); }
  void setAsLastSibling() { setSiblingIndex(1 << 30); }
  void detachChildren();

  // Bumped on every change of this transform's placement (not its parents').
  uint32_t changeCount() const { return changeCount_; }

private:
  friend class GameObject;
  friend class Engine;
  friend struct EngineInternals;
  friend struct detail::TransformWatch;
  // Systems that mirror objects (physics) hear of a change here when something they follow
  // is on this object or below it (engine/core/watch.h).
  void touch() { ++changeCount_; if (watched_) notifyMoved(); }
  void notifyMoved();
  uint32_t watched_ = 0;
  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::one();
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  uint32_t changeCount_ = 0;
};

// ---------------------------------------------------------------- scene objects

class GameObject : public detail::Identity {
public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag);        // a tag unknown to the project logs once
  bool compareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void setLayer(int layer);            // 0..31
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);
  bool destroyed() const { return dead_; }
  bool isTemplate() const { return prototype_; }   // a hidden template prototype

  Transform& transform() { return *transform_; }
  const Transform& transform() const { return *transform_; }
  ObjectRef ref() const { return ObjectRef(this); }
  std::string path() const;            // "Root/Child/This"

  const std::vector<Component*>& components() const { return components_; }
  template <class T> T* addComponent();
  Component* addComponent(const ComponentType& type);
  Component* addComponent(std::string_view typeName);   // nullptr (logged) when unknown
  template <class T> T* getComponent() const;
  Component* getComponent(const ComponentType& type) const;
  Component* getComponent(std::string_view typeName) const;
  template <class T> std::vector<T*> getComponents() const;
  template <class T> T* getComponentInChildren(bool includeInactive = false) const;
  template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
  template <class T> T* getComponentInParent() const;

  // Creates an object in the active scene (under parent when given).
  static GameObject* create(std::string name, Transform* parent = nullptr);
  // First active object with this name, or at this path ("A/B/C" from a scene root).
  static GameObject* find(std::string_view nameOrPath);
  static GameObject* findWithTag(std::string_view tag);                   // first active one
  static std::vector<GameObject*> findAllWithTag(std::string_view tag);   // active ones

private:
  friend class Engine;
  friend class Transform;
  friend class Component;
  friend struct EngineInternals;
  friend void destroy(GameObject*, float);
  friend void destroyImmediate(GameObject*);
  GameObject() = default;
  ~GameObject();
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool dead_ = false;
  bool destroyQueued_ = false;
  bool prototype_ = false;
  uint32_t sceneId_ = 0;
  Transform* transform_ = nullptr;
  std::vector<Component*> components_;
};

// The common step of an optional reference that is otherwise skipped silently:
//   setActiveIfSet(m_Loading, true);   // nothing when the field was left empty
inline void setActiveIfSet(const ObjectRef& object, bool active) {
  if (GameObject* o = object.get()) o->setActive(active);
}
template <class T> void setActiveIfSet(const Ref<T>& component, bool active) {   // its object
  if (T* c = component.get()) c->gameObject().setActive(active);
}

// ---------------------------------------------------------------- spawning and destroying

// A copy of the original's hierarchy: references inside it point inside the copy, references
// to the outside stay; the root is named "<name>(Clone)", keeps the original's active flag and
// its own placement (or the one given) and has no parent unless one is given. The copy's
// creation steps run inside this call when it is active.
GameObject* spawn(const GameObject& original, Transform* parent = nullptr);
GameObject* spawn(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                  Transform* parent = nullptr);
GameObject* spawn(const Template& original, Transform* parent = nullptr);   // nullptr when empty
GameObject* spawn(const Template& original, const Vector3& position, const Quaternion& rotation,
                  Transform* parent = nullptr);
template <class T> T* spawn(const T& originalComponent, const Vector3& position, const Quaternion& rotation,
                            Transform* parent = nullptr);

// Destroyed after this frame's per-frame steps (still usable until then); with a delay, after
// that many seconds of scaled game time.
void destroy(GameObject* object, float delaySeconds = 0);
void destroy(Component* component);
// Destroyed at once: its handles read empty when this returns.
void destroyImmediate(GameObject* object);
void destroyImmediate(Component* component);

// ---------------------------------------------------------------- time

class Time {
public:
  // Scaled and capped: the real time since the last frame, at most 1/3 s, times the time scale;
  // the physics step inside physics steps. At most 20 physics steps run in one frame (a high
  // time scale drops the rest, logged once).
  static float deltaTime();
  static float unscaledDeltaTime();    // real seconds since the last frame, not capped
  static float fixedDeltaTime();       // 0.02 s unless set
  static void setFixedDeltaTime(float seconds);   // clamped to [0.001, 0.1]; for tools and benchmarks
  static float timeScale();
  static void setTimeScale(float scale);   // clamped to >= 0
  static double time();                // scaled seconds since start
  static double unscaledTime();        // real seconds since start, as the loop was given them
  static float realtimeSinceStartup() { return float(unscaledTime()); }
  static uint64_t frameCount();
  static bool inPhysicsStep();
};

// ---------------------------------------------------------------- scenes

// Progress of an asynchronous scene load; the engine keeps it up to date every frame.
class SceneLoad {
public:
  float progress() const { return progress_; }   // 0..1; 1 once the new scene is in place
  bool isDone() const { return done_; }
  const Status& status() const { return status_; }
  const std::string& sceneName() const { return name_; }

private:
  friend struct SceneLoadControl;   // the loader's side (engine/core/scene_loader.h)
  explicit SceneLoad(std::string name) : name_(std::move(name)) {}

  std::string name_;
  float progress_ = 0;
  bool done_ = false;
  Status status_;
};

class SceneManager {
public:
  // Reads, checks and builds the scene now; it replaces the current one at the end of the
  // frame. A bad scene is refused with one error naming the file, the place and the problem;
  // the current scene stays.
  static Status loadScene(const std::string& name);
  // Builds the scene over several frames (the file is read and checked off the main thread).
  static std::shared_ptr<SceneLoad> loadSceneAsync(const std::string& name);
  // A scene from text, for tests and tools ("name" is what activeSceneName() reports).
  static Status loadSceneFromText(const std::string& name, const std::string& jsonText);
  static const std::string& activeSceneName();
  // Waits (real time) until the background parsing of pending asynchronous loads is done, so
  // that a run at a fixed frame time sees the same frames every time (the scenario runner).
  static void finishBackgroundWork();
  static bool exists(const std::string& name);
  static std::vector<GameObject*> rootObjects();   // of the active scene, in order
  // Every component of type T (or derived from it) in the active scene, in hierarchy order;
  // on inactive objects too when includeInactive. Walks the whole scene: for set-up, not for
  // every frame.
  template <class T> static std::vector<T*> findComponents(bool includeInactive = false);
  // An object by path from the scene root ("Canvas/Menu/Play"), inactive ones included; where
  // several share the path the first in child order is taken.
  static GameObject* findPath(std::string_view path);
};

// ---------------------------------------------------------------- project settings

// assets/project.json: the scenes (the first starts the game), tags and layer names.
class Project {
public:
  static Status load(const std::string& assetsDir);
  static const std::vector<std::string>& scenes();
  static const std::vector<std::string>& tags();
  static bool hasTag(std::string_view tag);
  static const std::string& layerName(int layer);   // "" when unnamed
  static int layerIndex(std::string_view name);      // -1 when unknown
};

// ---------------------------------------------------------------- static state

// State that lives for the process rather than for a scene (a service, the game's static values,
// a device's state) registers, next to its definition, how to go back to how the process began:
//   HC_REGISTER_STATIC_RESET(RemoteConfig, [] { RemoteConfigService::reset(); });
// Tests run them all before each case, so no case depends on another.
void registerStaticReset(const char* name, void (*reset)());
#define HC_REGISTER_STATIC_RESET(Name, fn) \
  static const bool hcStaticReset_##Name = (::hc::registerStaticReset(#Name, fn), true)

// ---------------------------------------------------------------- the engine and its loop

// A subsystem the loop drives at its place in the frame order (physics, animation, audio,
// rendering). Every hook is optional.
class EngineSystem {
public:
  virtual ~EngineSystem() = default;
  virtual void simulate(float /*dt*/) {}           // inside each physics step, after scripts
  virtual void deliverContacts() {}                // inside each physics step, after simulate
  virtual void animate(float /*dt*/) {}            // after sequences
  virtual void render() {}                         // after destroys
  virtual void frameEnd() {}                       // after a scene switch, last in the frame
  virtual void sceneUnloading() {}                 // before the old scene's objects go
};

// Systems every engine creates for itself, in registration order (physics, animation, ...):
// HC_REGISTER_SYSTEM(PhysicsSystem) in the system's .cpp.
void registerSystemFactory(const char* name, std::unique_ptr<EngineSystem> (*create)());
#define HC_REGISTER_SYSTEM(T)                                                          \
  static const bool hcSystemRegistered_##T = (::hc::registerSystemFactory(             \
      #T, []() -> std::unique_ptr<::hc::EngineSystem> { return std::make_unique<T>(); }), true)

struct EngineSettings {
  std::string assetsDir = Assets::shippedRoot();
  bool loadProject = true;          // read assets/project.json (tags, layers, scenes)
  std::string generatedDir = Assets::shippedGeneratedRoot();   // build-time generated assets
};

struct EngineInternalsHandle;   // the engine's private state (engine/core)

class Engine {
public:
  explicit Engine(EngineSettings settings = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& current();          // the one engine of the process
  static bool exists();

  // One frame, `realDeltaSeconds` after the previous one.
  void step(double realDeltaSeconds);
  void runFrames(int frames, double frameSeconds = 1.0 / 60.0);
  void advance(double seconds, double frameSeconds = 1.0 / 60.0);   // frames until that much real time passed

  void addSystem(EngineSystem* system);      // not owned
  void removeSystem(EngineSystem* system);
  // The engine in use's own instance of a registered system (see HC_REGISTER_SYSTEM), or
  // nullptr without an engine. This is the one way to reach a system: an inner engine's while
  // it runs, the outer one's again once it has gone.
  template <class T> static T* system() {
    // Every engine creates the registered systems in the same order: find the place once.
    static size_t slot = kNoSystem;
    if (slot == kNoSystem) slot = systemSlot([](EngineSystem* s) { return dynamic_cast<T*>(s) != nullptr; });
    return static_cast<T*>(systemAt(slot));
  }
  static const std::vector<EngineSystem*>& ownedSystems();   // empty without an engine

  // Object counts, for tests and tools.
  size_t objectCount() const;        // live objects of the active scene (templates excluded)

private:
  static constexpr size_t kNoSystem = ~size_t(0);
  static size_t systemSlot(bool (*matches)(EngineSystem*));   // kNoSystem when none (yet)
  static EngineSystem* systemAt(size_t slot);                 // nullptr when out of range
  // A second engine made while one runs takes over until it goes, then hands back.
  EngineInternalsHandle* previous_ = nullptr;
};

// ---------------------------------------------------------------- templates of the above

template <class T> const ComponentType& componentTypeOf();

namespace detail {
template <class T> const ComponentType& componentTypeThunk() { return componentTypeOf<T>(); }
template <class T> concept HasReflect = requires(Reflector<T>& r) { T::reflect(r); };
template <class T> uint32_t stepsOf() {
  uint32_t s = 0;
  if constexpr (std::is_base_of_v<Script, T>) {
    if (!std::is_same_v<decltype(&T::onFirstFrame), void (Script::*)()>) s |= kStepFirstFrame;
    if (!std::is_same_v<decltype(&T::onFrame), void (Script::*)()>) s |= kStepFrame;
    if (!std::is_same_v<decltype(&T::onPhysicsStep), void (Script::*)()>) s |= kStepPhysics;
    if (!std::is_same_v<decltype(&T::onLateFrame), void (Script::*)()>) s |= kStepLateFrame;
    if (!std::is_same_v<decltype(&T::onInterfacePass), void (Script::*)()>) s |= kStepInterface;
    if (!std::is_same_v<decltype(&T::onIkPass), void (Script::*)(int)>) s |= kStepIk;
  }
  return s;
}
void registerType(const ComponentType& type);
}  // namespace detail

template <class T> const ComponentType& componentTypeOf() {
  static const ComponentType* type = [] {
    auto* t = new ComponentType;   // lives for the process, like the class itself
    if constexpr (std::is_same_v<T, Component> || std::is_same_v<T, Script>) {
      // The bases, as targets of references (Ref<Script>: any script); never placed by name.
      t->name = std::is_same_v<T, Script> ? "Script" : "Component";
      t->isInstance = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
    } else {
      t->name = T::kTypeName;
      if constexpr (!std::is_abstract_v<T>) t->create = []() -> Component* { return new T(); };
      t->isInstance = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
      using Base = typename T::Super;
      if constexpr (!std::is_same_v<Base, Script> && !std::is_same_v<Base, Component>) {
        const ComponentType& base = componentTypeOf<Base>();
        t->fields = base.fields;
        t->ops = base.ops;
      }
      if constexpr (detail::HasReflect<T>) {
        Reflector<T> r(*t);
        T::reflect(r);
      }
      t->steps = detail::stepsOf<T>();
      detail::registerType(*t);
    }
    return t;
  }();
  return *type;
}

template <class T> T* GameObject::addComponent() {
  return static_cast<T*>(addComponent(componentTypeOf<T>()));
}
template <class T> T* GameObject::getComponent() const {
  for (Component* c : components_)
    if (!c->destroyed())
      if (auto* t = dynamic_cast<T*>(c)) return t;
  return nullptr;
}
template <class T> std::vector<T*> GameObject::getComponents() const {
  std::vector<T*> out;
  for (Component* c : components_)
    if (!c->destroyed())
      if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
  return out;
}
template <class T> T* GameObject::getComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* t = getComponent<T>()) return t;
  for (Transform* c : transform_->children())
    if (T* t = c->gameObject().getComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}
template <class T> std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy_) return out;
  for (T* t : getComponents<T>()) out.push_back(t);
  for (Transform* c : transform_->children())
    for (T* t : c->gameObject().getComponentsInChildren<T>(includeInactive)) out.push_back(t);
  return out;
}
template <class T> T* GameObject::getComponentInParent() const {
  for (const Transform* t = transform_; t; t = t->parent())
    if (T* c = t->gameObject().getComponent<T>()) return c;
  return nullptr;
}
template <class T> T* Component::getComponent() const { return object_->getComponent<T>(); }
template <class T> T* Component::getComponentInChildren(bool includeInactive) const {
  return object_->getComponentInChildren<T>(includeInactive);
}
template <class T> T* Component::getComponentInParent() const { return object_->getComponentInParent<T>(); }
inline Transform& Component::transform() const { return object_->transform(); }
inline const std::string& Component::name() const { return object_->name(); }
inline const std::string& Component::tag() const { return object_->tag(); }
inline bool Component::compareTag(std::string_view t) const { return object_->compareTag(t); }

template <class T> std::vector<T*> SceneManager::findComponents(bool includeInactive) {
  std::vector<T*> out;
  for (GameObject* root : rootObjects())
    for (T* c : root->getComponentsInChildren<T>(includeInactive)) out.push_back(c);
  return out;
}

template <class T> T* spawn(const T& originalComponent, const Vector3& position, const Quaternion& rotation,
                            Transform* parent) {
  const GameObject& original = originalComponent.gameObject();
  GameObject* copy = spawn(original, position, rotation, parent);
  if (!copy) return nullptr;
  // The same component position in the copy.
  const auto& from = original.components();
  for (size_t i = 0; i < from.size(); ++i)
    if (from[i] == &originalComponent) return static_cast<T*>(copy->components()[i]);
  return nullptr;
}

}  // namespace hc
