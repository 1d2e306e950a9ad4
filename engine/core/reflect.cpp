// The component registry, basic type descriptions, event lists and layer masks.
#include <algorithm>
#include <map>

#include "engine/core/internals.h"

namespace hc {

// ---------------------------------------------------------------- type descriptions

const TypeDesc& detail::basicType(TypeKind kind) {
  static const TypeDesc types[] = {  // in TypeKind order
      {TypeKind::Bool, "bool"},           {TypeKind::Int, "int"},
      {TypeKind::Float, "float"},         {TypeKind::String, "string"},
      {TypeKind::Enum, "enum"},           {TypeKind::Vector2, "Vector2"},
      {TypeKind::Vector3, "Vector3"},     {TypeKind::Quaternion, "rotation"},
      {TypeKind::Color, "Color"},         {TypeKind::Object, "object reference"},
      {TypeKind::ComponentRef, "component reference"}, {TypeKind::Template, "template"},
      {TypeKind::Asset, "asset"},         {TypeKind::LayerMask, "layer mask"},
      {TypeKind::EventList, "event list"},
  };
  // The kind is used directly as the index, so a new TypeKind needs its row at the matching
  // position in the table.
  return types[int(kind)];
}

const FieldDesc* TypeDesc::findField(std::string_view fieldName) const {
  for (const FieldDesc& f : fields)
    if (f.name == fieldName) return &f;
  return nullptr;
}

const FieldDesc* ComponentType::findField(std::string_view fieldName) const {
  // Later declarations (derived classes) win over base fields of the same name.
  for (auto it = fields.rbegin(); it != fields.rend(); ++it)
    if (it->name == fieldName) return &*it;
  return nullptr;
}

// Searched from the back, as for fields: when a derived class declares an operation with a base's
// name, the later one wins.
const OpDesc* ComponentType::findOp(std::string_view opName) const {
  for (auto it = ops.rbegin(); it != ops.rend(); ++it)
    if (it->name == opName) return &*it;
  return nullptr;
}

const OpDesc* ComponentType::findOp(const MemberKey& member) const {
  for (auto it = ops.rbegin(); it != ops.rend(); ++it)
    if (it->member == member) return &*it;
  return nullptr;
}

// Turns "Red, Green, Blue" into three names. Blanks are dropped wherever they stand, so "Dark Red"
// becomes "DarkRed", and empty parts between commas are skipped. An explicit value is not
// understood: "A = 3" gives the name "A=3".
std::vector<std::string> splitEnumNames(const char* list) {
  std::vector<std::string> out;
  std::string cur;
  // The end of the string is handled inside the loop, because it has to store the last name just
  // as a comma would.
  for (const char* p = list;; ++p) {
    if (*p == ',' || *p == '\0') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      if (*p == '\0') break;
    } else if (*p != ' ' && *p != '\n' && *p != '\t') {
      cur += *p;
    }
  }
  return out;
}

const char* argKindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::None: return "no argument";
    case ArgKind::Int: return "an int";
    case ArgKind::Float: return "a float";
    case ArgKind::Bool: return "a bool";
    case ArgKind::String: return "a string";
    case ArgKind::Object: return "an object";
  }
  return "?";
}

// ---------------------------------------------------------------- registry

namespace {
// A local static, so that types registering during static initialization find the map built,
// whatever the order of the source files. std::less<> allows lookup by string_view without making
// a string.
std::map<std::string, const ComponentType*, std::less<>>& registry() {
  static std::map<std::string, const ComponentType*, std::less<>> r;
  return r;
}
}  // namespace

void detail::registerType(const ComponentType& type) { ComponentRegistry::add(type); }

// Keeps the address, so the type has to outlive the registry. Adding the same type again is
// harmless; with two types of one name, the first stays and the second is only logged.
void ComponentRegistry::add(const ComponentType& type) {
  auto [it, inserted] = registry().emplace(type.name, &type);
  if (!inserted && it->second != &type) logError("two component classes are named ", type.name);
}

const ComponentType* ComponentRegistry::find(std::string_view name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

// Comes out sorted by name, since the map is ordered, and not in order of registration.
std::vector<const ComponentType*> ComponentRegistry::all() {
  std::vector<const ComponentType*> out;
  for (auto& [name, type] : registry()) out.push_back(type);
  return out;
}

Component* createComponentOfType(const ComponentType& type) { return type.create ? type.create() : nullptr; }

// ---------------------------------------------------------------- event lists

void EventList::invoke() const {
  // Copy: a call may change this list (a control rebinding itself, a scene switch).
  std::vector<Entry> calls = entries;
  for (const Entry& e : calls) {
    // The target may have been destroyed since the list was filled; its call is then skipped
    // without a warning.
    GameObject* target = e.target.get();
    if (!target) continue;
    // Switching an object on or off belongs to the object and not to a component, so it is handled
    // before the component search.
    if (e.component.empty() && e.operation == "setActive") {
      target->setActive(e.arg.b);
      continue;
    }
    Component* c = nullptr;
    const OpDesc* op = nullptr;
    // Takes the first live component that has the operation. With a component name given, those
    // that are not an instance of that type are passed over; an unknown name therefore matches
    // none and ends in the warning below.
    for (Component* candidate : target->components()) {
      if (candidate->destroyed()) continue;
      if (!e.component.empty()) {
        const ComponentType* wanted = ComponentRegistry::find(e.component);
        if (!wanted || !wanted->isInstance(candidate)) continue;
      }
      if ((op = candidate->componentType().findOp(e.operation))) {
        c = candidate;
        break;
      }
    }
    if (!c) {
      logWarning("event call skipped: ", target->path(), " has no operation ", e.operation);
      continue;
    }
    Sequence s;
    op->invoke(c, e.arg, &s);
    // An operation may hand back a sequence through s. A script runs it as its own; for other
    // components it is dropped here.
    if (s.valid())
      if (auto* script = dynamic_cast<Script*>(c)) script->startSequence(std::move(s));
  }
  // A copy, as above; each is looked up again before it runs, so that one removed (or whose
  // owner went) during this call does not run.
  std::vector<Listener> ls = listeners_;
  for (const Listener& l : ls) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& x) { return x.id == l.id; });
    // Calls the copy, so the function object stays alive even if the listener removes itself while
    // running. A listener added during this call is not in the copy and waits for the next invoke.
    if (it != listeners_.end() && runs(*it)) l.call();
  }
  std::erase_if(listeners_, [this](const Listener& l) { return !runs(l); });
}

// A listener without an owner runs until it is removed; an owned one runs only while its owner can
// still be reached.
bool EventList::runs(const Listener& l) const { return !l.owned || l.owner.get() != nullptr; }

// Clearing out listeners of departed owners here keeps a list that is often added to, but seldom
// invoked, from growing. Ids count upwards and are not reused when a listener goes, so an old id
// cannot remove a newer one.
EventList::ListenerId EventList::add(Listener listener) {
  std::erase_if(listeners_, [this](const Listener& l) { return !runs(l); });   // owners that went
  listener.id = ++lastId_;
  listeners_.push_back(std::move(listener));
  return listeners_.back().id;
}

EventList::ListenerId EventList::addListener(const Component& owner, std::function<void()> listener) {
  // The zero is a placeholder; add gives the real id.
  return add({0, true, Ref<Component>(&owner), std::move(listener)});
}

EventList::ListenerId EventList::addListener(std::function<void()> listener) {
  return add({0, false, {}, std::move(listener)});
}

void EventList::removeListener(ListenerId id) {
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

// Leaves out listeners whose owner has gone, although they may still be stored until the next add
// or invoke.
size_t EventList::listenerCount() const {
  return size_t(std::count_if(listeners_.begin(), listeners_.end(), [this](const Listener& l) { return runs(l); }));
}

// ---------------------------------------------------------------- layer masks

int LayerMask::nameToLayer(std::string_view name) { return Project::layerIndex(name); }
std::string LayerMask::layerToName(int layer) { return Project::layerName(layer); }
// Unknown names add no bit. Layers 0 and 3 contribute 1 and 8, which makes 9.
LayerMask LayerMask::getMask(std::initializer_list<std::string_view> names) {
  LayerMask m;
  for (std::string_view n : names)
    if (int i = nameToLayer(n); i >= 0) m.value |= 1u << i;
  return m;
}

}  // namespace hc
