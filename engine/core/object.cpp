// Scene objects and components: creation, activation, the lifecycle steps and destruction.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/core/internals.h"
#include "engine/core/watch.h"

namespace hc {

namespace detail {

// Keeps the scene's objects and components: creates them, switches them on and off, finds them and
// destroys them. Slot tables give each one an index and a generation, which handles use in place
// of bare pointers. A new object gets its transform, is linked under a parent or into a root list,
// and then goes through propagateActive, which runs component steps down the tree. Those steps may
// call back into this code, so flags are set before calls and checked again after them.
// Destruction runs the final steps and gives back the slots; the memory stays until freeDead.
Identity SlotTable::add(void* ptr) {
  uint32_t index;
  if (!freeSlots.empty()) {
    index = freeSlots.back();
    freeSlots.pop_back();
  } else {
    index = uint32_t(slots.size());
    slots.push_back({});
  }
  Slot& s = slots[index];
  s.ptr = ptr;
  if (s.generation == 0) s.generation = 1;
  return {index, s.generation};
}

// A stale or repeated id does nothing, because its generation no longer matches. Example: removing
// {5, 3} moves slot 5 to generation 4, so the next user of the slot gets {5, 4} and an old {5, 3}
// cannot pass for it.
void SlotTable::remove(const Identity& id) {
  if (id.idIndex == 0 || id.idIndex >= slots.size()) return;
  Slot& s = slots[id.idIndex];
  if (s.generation != id.idGeneration) return;
  s.ptr = nullptr;
  if (++s.generation == 0) s.generation = 1;   // zero stays the empty handle
  freeSlots.push_back(id.idIndex);
}

// Objects and components are numbered in separate tables, so an object and a component may hold
// the same index and generation.
SlotTable& objectSlots() {
  static SlotTable t;
  return t;
}
SlotTable& componentSlots() {
  static SlotTable t;
  return t;
}

void emptyHandleUsed(const char* typeName) {
  logError("empty handle to ", typeName, " used");
  // Also straight to stderr: the log may be off, and the program stops here.
  std::fprintf(stderr, "herocity: empty handle to %s used\n", typeName);
  std::abort();
}

}  // namespace detail

ObjectRef::ObjectRef(const GameObject* object) {
  if (object) {
    index_ = object->idIndex;
    generation_ = object->idGeneration;
  }
}

// ---------------------------------------------------------------- creation

GameObject::~GameObject() = default;

// The result is not yet in a root list or under a parent, and it is inactive. The caller links it
// with placeInScene and then calls propagateActive, as create does.
GameObject* EngineInternals::newObject(std::string name, uint32_t sceneId) {
  auto* o = new GameObject();
  static_cast<detail::Identity&>(*o) = detail::objectSlots().add(o);
  o->name_ = std::move(name);
  o->sceneId_ = sceneId;
  o->prototype_ = sceneId == kPrototypeScene;
  auto* t = new Transform();
  attach(*o, t);
  o->transform_ = t;
  return o;
}

// Gives the component its identity and its owner but runs none of its steps; activateComponent
// does that. A script goes into one list for each step bit its type has set, so it can be in
// several at once, and freeDead has to clear it from all of them.
Component* EngineInternals::attach(GameObject& o, Component* c) {
  static_cast<detail::Identity&>(*c) = detail::componentSlots().add(c);
  c->object_ = &o;
  o.components_.push_back(c);
  if (auto* s = dynamic_cast<Script*>(c)) {
    EngineInternals& e = engineState();
    uint32_t steps = c->componentType().steps;
    if (steps & kStepFrame) e.frameList.push_back(s);
    if (steps & kStepPhysics) e.physicsList.push_back(s);
    if (steps & kStepLateFrame) e.lateList.push_back(s);
    if (steps & kStepInterface) e.interfaceList.push_back(s);
  }
  return c;
}

SceneRec* EngineInternals::sceneOf(uint32_t id) {
  EngineInternals& e = engineState();
  if (e.active.id == id) return &e.active;
  if (e.pendingSwitch && e.pendingSwitch->id == id) return e.pendingSwitch.get();
  if (e.building && e.building->id == id) return e.building;
  return nullptr;   // prototypes and scenes still being built
}

// An object is either in its parent's children or in one root list, not both. A root whose scene
// sceneOf cannot find goes into no list.
void EngineInternals::placeInScene(GameObject& o, Transform* parent) {
  if (parent) {
    o.transform_->parent_ = parent;
    parent->children_.push_back(o.transform_);
    detail::TransformWatch::joinedParent(*o.transform_);
    return;
  }
  EngineInternals& e = engineState();
  if (o.prototype_) e.prototypeRoots.push_back(&o);
  else if (SceneRec* s = sceneOf(o.sceneId_)) s->roots.push_back(&o);
}

// Undoes placeInScene. The watch is told while the parent link still stands, whereas joinedParent
// is called once the new link is complete.
void EngineInternals::removeFromParent(GameObject& o) {
  Transform* t = o.transform_;
  if (Transform* p = t->parent_) {
    detail::TransformWatch::leavingParent(*t);
    auto& c = p->children_;
    c.erase(std::remove(c.begin(), c.end(), t), c.end());
    t->parent_ = nullptr;
    return;
  }
  EngineInternals& e = engineState();
  auto drop = [&](std::vector<GameObject*>& v) { v.erase(std::remove(v.begin(), v.end(), &o), v.end()); };
  if (o.prototype_) drop(e.prototypeRoots);
  else if (SceneRec* s = sceneOf(o.sceneId_)) drop(s->roots);
}

GameObject* GameObject::create(std::string name, Transform* parent) {
  EngineInternals& e = engineState();
  uint32_t scene = parent ? parent->gameObject().sceneId_ : e.active.id;
  GameObject* o = EngineInternals::newObject(std::move(name), scene);
  // A child of a template is a template too. This has to be set before propagateActive, which
  // keeps templates inactive.
  if (parent && parent->gameObject().prototype_) o->prototype_ = true;
  EngineInternals::placeInScene(*o, parent);
  EngineInternals::propagateActive(*o);
  return o;
}

// On an inactive object the component is only attached; its onCreated waits until the object first
// becomes active. Dead objects, abstract types and a second Transform give null.
Component* GameObject::addComponent(const ComponentType& type) {
  if (dead_) return nullptr;
  if (!type.create) {
    logError("cannot add component ", type.name, " to ", name_, ": the type is abstract");
    return nullptr;
  }
  if (&type == &componentTypeOf<Transform>()) {
    logError("cannot add a second Transform to ", name_);
    return nullptr;
  }
  Component* c = EngineInternals::attach(*this, type.create());
  if (activeInHierarchy_) EngineInternals::activateComponent(*c);
  return c;
}

Component* GameObject::addComponent(std::string_view typeName) {
  const ComponentType* type = ComponentRegistry::find(typeName);
  if (!type) {
    logError("unknown component type \"", typeName, "\" (added to ", name_, ")");
    return nullptr;
  }
  return addComponent(*type);
}

Component* GameObject::getComponent(const ComponentType& type) const {
  for (Component* c : components_)
    if (!c->dead_ && type.isInstance(c)) return c;
  return nullptr;
}

Component* GameObject::getComponent(std::string_view typeName) const {
  const ComponentType* type = ComponentRegistry::find(typeName);
  return type ? getComponent(*type) : nullptr;
}

// Builds the path from the object upwards: for C under B under A it goes "C", "B/C", "A/B/C".
std::string GameObject::path() const {
  std::string p = name_;
  for (const Transform* t = transform_->parent_; t; t = t->parent_) p = t->gameObject().name_ + "/" + p;
  return p;
}

// An unknown tag is still set; it only draws a warning, once per tag for the whole run.
void GameObject::setTag(std::string tag) {
  if (!Project::hasTag(tag)) {
    static std::vector<std::string> warned;
    if (std::find(warned.begin(), warned.end(), tag) == warned.end()) {
      warned.push_back(tag);
      logWarning("tag \"", tag, "\" is not in the project's tags (set on ", name_, ")");
    }
  }
  tag_ = std::move(tag);
}

void GameObject::setLayer(int layer) {
  // Layer numbers double as bit positions in a 32-bit LayerMask, hence the limit of 31.
  if (layer < 0 || layer > 31) {
    logError("layer ", layer, " is out of range 0..31 (set on ", name_, ")");
    return;
  }
  if (layer == layer_) return;
  layer_ = layer;
  detail::TransformWatch::layerChanged(*this);
}

// ---------------------------------------------------------------- finding

GameObject* findByPath(const std::vector<GameObject*>& roots, std::string_view path) {
  // Paths with an empty part in the middle or at the end match nothing. A leading slash gives an
  // empty first part, which only a root with an empty name could match.
  if (path.empty() || path.back() == '/' || path.find("//") != std::string_view::npos) return nullptr;
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  for (GameObject* r : roots) {
    if (r->destroyed() || r->name() != first) continue;
    if (slash == std::string_view::npos) return r;
    // "A/B/C" looks for "B/C" below a root named A. If that fails the loop goes on, since several
    // roots may share a name.
    if (Transform* t = r->transform().find(path.substr(slash + 1))) return &t->gameObject();
  }
  return nullptr;
}

namespace {
// Depth first, parents before children. An inactive object ends the search of its whole branch,
// because nothing below it can be active.
template <class F> GameObject* walkActive(GameObject* o, const F& match) {
  if (!o->activeInHierarchy()) return nullptr;
  if (match(*o)) return o;
  for (Transform* c : o->transform().children())
    if (GameObject* hit = walkActive(&c->gameObject(), match)) return hit;
  return nullptr;
}
template <class F> void collectActive(GameObject* o, const F& match, std::vector<GameObject*>& out) {
  if (!o->activeInHierarchy()) return;
  if (match(*o)) out.push_back(o);
  for (Transform* c : o->transform().children()) collectActive(&c->gameObject(), match, out);
}
}  // namespace

GameObject* GameObject::find(std::string_view nameOrPath) {
  EngineInternals& e = engineState();
  if (nameOrPath.find('/') != std::string_view::npos) {
    GameObject* o = findByPath(e.active.roots, nameOrPath);
    // findByPath skips destroyed roots but does not ask whether they are active, so the object it
    // returns is tested here.
    return o && o->activeInHierarchy() ? o : nullptr;
  }
  for (GameObject* r : e.active.roots)
    if (GameObject* hit = walkActive(r, [&](const GameObject& o) { return o.name_ == nameOrPath; })) return hit;
  return nullptr;
}

GameObject* GameObject::findWithTag(std::string_view tag) {
  for (GameObject* r : engineState().active.roots)
    if (GameObject* hit = walkActive(r, [&](const GameObject& o) { return o.tag_ == tag; })) return hit;
  return nullptr;
}

std::vector<GameObject*> GameObject::findAllWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  for (GameObject* r : engineState().active.roots)
    collectActive(r, [&](const GameObject& o) { return o.tag_ == tag; }, out);
  return out;
}

// ---------------------------------------------------------------- activation

void EngineInternals::refresh(Component& c) {
  // runnable_ is a cached result of these four conditions. Code that changes one of them has to
  // call refresh or set the flag itself, as the destruction code does.
  c.runnable_ = !c.dead_ && c.started_ && c.enabled_ && c.object_->activeInHierarchy_;
}

// The two flags keep a script from entering the start queue twice, even if it is switched off and
// on before its start has run.
void EngineInternals::queueStart(Component& c) {
  if (c.started_ || c.startQueued_) return;
  if (!dynamic_cast<Script*>(&c)) {   // only scripts have a before-first-frame step
    c.started_ = true;
    return;
  }
  c.startQueued_ = true;
  engineState().startQueue.push_back(&c);
}

// Runs onCreated once in a component's life, then onActivated on each switch to active, then
// queues the start. A disabled component still gets onCreated when its object becomes active.
void EngineInternals::activateComponent(Component& c) {
  GameObject& o = *c.object_;
  if (!c.created_) {
    c.created_ = true;
    c.onCreated();
    // onCreated may have destroyed the component or switched its object off; going on would
    // activate it on an inactive object.
    if (c.dead_ || !o.activeInHierarchy_) return;
  }
  if (c.enabled_ && !c.activated_) {
    // Set before the call, so that an onActivated which disables its own component gets the
    // matching onDeactivated.
    c.activated_ = true;
    c.onActivated();
    if (c.dead_) return;
    queueStart(c);
  }
  refresh(c);
}

void EngineInternals::deactivateComponent(Component& c) {
  // onDeactivated runs only for a component whose onActivated was run, so the two stay paired.
  if (c.activated_) {
    c.activated_ = false;
    c.onDeactivated();
  }
  refresh(c);
}

// Works out whether the object is active from its parent, its own switch, its death and its scene.
// If the result is unchanged the walk stops, since the children depend on nothing else that
// changed here. Example: a child with activeSelf_ true goes inactive with its parent, and comes
// back with it without its own switch being touched.
void EngineInternals::propagateActive(GameObject& o) {
  const Transform* parent = o.transform_->parent_;
  bool parentActive = parent ? parent->gameObject().activeInHierarchy_ : true;
  SceneRec* scene = o.prototype_ ? nullptr : sceneOf(o.sceneId_);
  bool live = scene && scene->live;
  bool now = parentActive && o.activeSelf_ && !o.dead_ && live;
  if (now == o.activeInHierarchy_) return;
  // Set before any step runs, because activateComponent and the children's own calls read it.
  o.activeInHierarchy_ = now;
  if (!now) cancelSequencesOf(o);
  // Steps may add components or children, or change activation again: walk copies, re-check.
  std::vector<Component*> comps = o.components_;
  for (Component* c : comps) {
    if (o.activeInHierarchy_ != now) return;   // a step changed it; that call finished the walk
    // The copied pointer can still be read here: a component destroyed by an earlier step is only
    // queued, and freeDead deletes it later.
    if (c->dead_) continue;
    if (now) activateComponent(*c);
    else deactivateComponent(*c);
  }
  // Copied after the component steps, so children which those steps added are included. One that
  // has since moved to another parent is skipped below.
  std::vector<Transform*> kids = o.transform_->children_;
  for (Transform* k : kids) {
    if (o.activeInHierarchy_ != now) return;
    if (k->parent_ == o.transform_) propagateActive(k->gameObject());
  }
}

void GameObject::setActive(bool active) {
  if (activeSelf_ == active || dead_) return;
  activeSelf_ = active;
  EngineInternals::propagateActive(*this);
}

// On an inactive object only the switch is stored; propagateActive acts on it when the object
// becomes active.
void Component::setEnabled(bool on) {
  if (enabled_ == on || dead_) return;
  if (dynamic_cast<Transform*>(this)) return;   // a transform is always on
  enabled_ = on;
  if (object_->activeInHierarchy_) {
    if (on) EngineInternals::activateComponent(*this);
    else EngineInternals::deactivateComponent(*this);
  }
  EngineInternals::refresh(*this);
}

bool Component::isActiveAndEnabled() const { return !dead_ && enabled_ && object_->activeInHierarchy_; }

// ---------------------------------------------------------------- destruction

void destroy(GameObject* object, float delaySeconds) {
  if (!object || object->dead_ || object->prototype_) {
    if (object && object->prototype_) logError("cannot destroy the template ", object->name());
    return;
  }
  EngineInternals& e = engineState();
  if (delaySeconds > 0) {
    // Held as a handle, not a pointer, since the object may be gone by then. At time 10 a delay of
    // 2.5 is due at 12.5. destroyQueued_ stays unset, so an undelayed destroy can still come
    // first.
    e.timedDestroys.push_back({ObjectRef(object), e.time + delaySeconds});
    return;
  }
  if (object->destroyQueued_) return;
  object->destroyQueued_ = true;
  e.destroyQueue.push_back(object);
}

void destroy(Component* component) {
  if (!component || component->dead_) return;
  if (dynamic_cast<Transform*>(component)) {
    logError("a Transform cannot be destroyed; destroy its object (", component->name(), ")");
    return;
  }
  engineState().componentDestroyQueue.push_back(component);
}

void destroyImmediate(GameObject* object) {
  if (object && object->prototype_) {
    logError("cannot destroy the template ", object->name());
    return;
  }
  if (object) EngineInternals::destroyObjectNow(*object);
}

void destroyImmediate(Component* component) {
  if (!component || component->dead_) return;
  if (dynamic_cast<Transform*>(component)) {
    logError("a Transform cannot be destroyed; destroy its object (", component->name(), ")");
    return;
  }
  EngineInternals::destroyComponentNow(*component);
}

namespace {
void subtree(GameObject& o, std::vector<GameObject*>& order) {
  order.push_back(&o);
  for (Transform* k : o.transform().children()) subtree(k->gameObject(), order);
}
}  // namespace

// Works in passes over the whole subtree: deactivate, mark dead and run onDestroyed, unlink, then
// give back the slots and queue the memory. A second call on a dead object returns at once.
void EngineInternals::destroyObjectNow(GameObject& o) {
  if (o.dead_) return;
  EngineInternals& e = engineState();
  // Deactivation steps first, as for any object that goes inactive: a dead object is never
  // active, so this walks the subtree's deactivation.
  o.dead_ = true;
  propagateActive(o);
  std::vector<GameObject*> order;
  // Collected after the deactivation steps, so that children they added or removed are taken into
  // account.
  subtree(o, order);
  for (GameObject* g : order) {
    g->dead_ = true;
    g->activeInHierarchy_ = false;
    for (Component* c : g->components_) {
      if (c->dead_) continue;
      // Marked before onDestroyed, so a destroy call on the same component from inside it returns
      // without running it twice.
      c->dead_ = true;
      c->runnable_ = false;
      if (c->created_) c->onDestroyed();
      if (auto* s = dynamic_cast<Script*>(c)) cancelCallsOf(*s);
    }
    cancelSequencesOf(*g);
  }
  // Only the top object is unlinked. The links inside the subtree can stay, as all of it is
  // deleted together.
  removeFromParent(o);
  for (GameObject* g : order) {
    for (Component* c : g->components_) {
      detail::componentSlots().remove(*c);
      e.deadComponents.push_back(c);
    }
    // Ownership has passed to deadComponents, which freeDead deletes.
    g->components_.clear();
    detail::objectSlots().remove(*g);
    e.deadObjects.push_back(g);
  }
  e.listsDirty = true;
}

void EngineInternals::destroyComponentNow(Component& c) {
  if (c.dead_) return;
  EngineInternals& e = engineState();
  // Deactivation comes before the dead mark, so onDeactivated runs on a component that still
  // counts as alive, and before onDestroyed.
  if (c.object_->activeInHierarchy_) deactivateComponent(c);
  c.dead_ = true;
  c.runnable_ = false;
  if (c.created_) c.onDestroyed();
  if (auto* s = dynamic_cast<Script*>(&c)) {
    cancelCallsOf(*s);
    // Sequences are marked cancelled and lose their owner pointer rather than being erased, so the
    // list keeps its layout and no entry points at the script once it is deleted.
    if (s->sequenceCount_ > 0)
      for (SequenceEntry& q : e.sequences)
        if (q.owner == s) q.owner = nullptr, q.cancelled = true;
    s->sequenceCount_ = 0;
  }
  auto& list = c.object_->components_;
  list.erase(std::remove(list.begin(), list.end(), &c), list.end());
  detail::componentSlots().remove(c);
  e.deadComponents.push_back(&c);
  e.listsDirty = true;
}

// Takes dead components out of the step lists and the start queue first, because the test reads
// the component itself, and only then deletes. It must not run while one of those lists is being
// walked or while a step of a dead object is still on the stack.
void EngineInternals::freeDead() {
  EngineInternals& e = engineState();
  if (!e.listsDirty) return;
  auto compact = [](std::vector<Script*>& v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](Script* s) { return s->destroyed(); }), v.end());
  };
  compact(e.frameList);
  compact(e.physicsList);
  compact(e.lateList);
  compact(e.interfaceList);
  auto& q = e.startQueue;
  q.erase(std::remove_if(q.begin(), q.end(), [](Component* c) { return c->destroyed(); }), q.end());
  for (Component* c : e.deadComponents) delete c;
  for (GameObject* o : e.deadObjects) delete o;
  e.deadComponents.clear();
  e.deadObjects.clear();
  e.listsDirty = false;
}

}  // namespace hc
