// Scene and template files: JSON in, hidden objects out, or one clear error.
//
// The loader builds into a scene that is not live, so no step of the game runs until the whole
// file has been built and every reference resolved; a bad file leaves nothing behind.
#include "engine/core/scene_loader.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/core/json_view.h"

namespace hc {

using json = JsonView;   // what the loader reads; nlohmann builds what readField writes

namespace {

// Thrown inside the loader only; every entry point turns it into a Status.
struct LoadError {
  std::string message;
};

[[noreturn]] void fail(const std::string& file, const std::string& place, const std::string& problem) {
  throw LoadError{file + ": " + (place.empty() ? "" : place + ": ") + problem};
}

// A place inside `place`; a template file's root has the empty place, its parts read "children[0]".
std::string sub(const std::string& place, const std::string& part) { return place.empty() ? part : place + "." + part; }

std::string describe(const json& v) {
  std::string s = v.dump();
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

struct PendingRef {
  void* address;
  const TypeDesc* type;   // Object, ComponentRef or Template
  std::string path;
  std::string place;
};

struct PendingEvent {
  EventList::Entry* entry;
  std::string targetPath;
  json arg;
  bool hasArg;
  std::string place;
};

struct Context {
  std::string file;
  uint32_t sceneId = 0;
  bool prototype = false;
  std::vector<GameObject*> roots;       // this file's roots: what its paths start from
  std::vector<PendingRef> refs;
  std::vector<PendingEvent> events;
  std::vector<GameObject*>* scope = nullptr;   // roots for immediate resolution (run-time writes)
  size_t objects = 0;                          // built so far, template copies included
  int depth = 0;                               // of the object being built below the file's root
};

// Where the object count and depth of what a file builds stand against the limits; a template's
// copy counts with everything it holds.
void checkGrowth(Context& c, size_t adding, int deepest, const std::string& place) {
  const SceneLimits& limits = sceneLimits();
  c.objects += adding;
  if (c.objects > limits.maxObjects)
    fail(c.file, place,
         "more than " + std::to_string(limits.maxObjects) + " objects once templates are expanded");
  if (c.depth + deepest > limits.maxDepth)
    fail(c.file, place, "objects nested more than " + std::to_string(limits.maxDepth) + " deep");
}

// Objects in a hierarchy, and its depth (1 for a lone object).
void measureTree(const GameObject& o, size_t& count, int& depth, int at = 1) {
  ++count;
  depth = std::max(depth, at);
  for (const Transform* child : o.transform().children()) measureTree(child->gameObject(), count, depth, at + 1);
}

// Templates being built, innermost last: a template that contains itself is refused.
std::vector<std::string>& templateStack() {
  static std::vector<std::string> s;
  return s;
}

// A whole number in int range; the JSON's unsigned values above INT64_MAX must not wrap.
int wholeNumber(const json& v, const Context& c, const std::string& place) {
  if (!v.is_number_integer()) fail(c.file, place, "expected a whole number, found " + describe(v));
  bool fits = v.is_number_unsigned() ? v.get<unsigned long long>() <= uint64_t(INT32_MAX)
                                     : v.get<long long>() >= INT32_MIN && v.get<long long>() <= INT32_MAX;
  if (!fits) fail(c.file, place, "number out of range: " + describe(v));
  return int(v.get<long long>());
}

float number(const json& v, const Context& c, const std::string& place) {
  if (!v.is_number()) fail(c.file, place, "expected a number, found " + describe(v));
  double d = v.get<double>();
  if (!std::isfinite(d)) fail(c.file, place, "number is not finite");
  return float(d);
}

// Up to four numbers of a vector, rotation or colour; the place of an element is only spelt
// out when it is wrong, since loading a big scene reads hundreds of thousands of them.
struct Numbers {
  std::array<float, 4> v{};
  size_t count = 0;
  float operator[](size_t i) const { return v[i]; }
  size_t size() const { return count; }
};

Numbers numbers(const json& v, size_t minCount, size_t maxCount, const Context& c, const std::string& place,
                const char* what) {
  if (!v.is_array() || v.size() < minCount || v.size() > maxCount)
    fail(c.file, place, std::string("expected ") + what + ", found " + describe(v));
  Numbers out;
  for (size_t i = 0; i < v.size(); ++i) {
    const json& e = v[i];
    double d = e.is_number() ? e.get<double>() : 0.0;
    if (!e.is_number() || !std::isfinite(d)) number(e, c, place + "[" + std::to_string(i) + "]");   // fails
    out.v[out.count++] = float(d);
  }
  return out;
}

Color parseColor(const json& v, const Context& c, const std::string& place) {
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    auto hex = [&](size_t at) {
      return float(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f;
    };
    bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
              s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!ok) fail(c.file, place, "expected a colour \"#rrggbb\" or \"#rrggbbaa\", found " + describe(v));
    return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
  }
  auto n = numbers(v, 3, 4, c, place, "a colour [r, g, b] or [r, g, b, a]");
  return {n[0], n[1], n[2], n.size() == 4 ? n[3] : 1.0f};
}

GameObject* resolvePath(const std::vector<GameObject*>& roots, const std::string& path) {
  return findByPath(roots, path);
}

void parseValue(const TypeDesc& t, void* addr, const json& v, const std::string& place, Context& c);

void setRef(const TypeDesc& t, void* addr, GameObject* target, const std::string& path, const std::string& place,
            const Context& c) {
  if (!target) fail(c.file, place, "dangling reference: no object at \"" + path + "\"");
  switch (t.kind) {
    case TypeKind::Object: *static_cast<ObjectRef*>(addr) = ObjectRef(target); return;
    case TypeKind::Template: static_cast<Template*>(addr)->object = ObjectRef(target); return;
    case TypeKind::ComponentRef: {
      const ComponentType& want = t.componentType();
      Component* comp = target->getComponent(want);
      if (!comp) fail(c.file, place, "dangling reference: \"" + path + "\" has no " + want.name);
      *static_cast<Ref<Component>*>(addr) = Ref<Component>(comp);
      return;
    }
    default: return;
  }
}

void reference(const TypeDesc& t, void* addr, const std::string& path, const std::string& place, Context& c) {
  if (c.scope) setRef(t, addr, resolvePath(*c.scope, path), path, place, c);
  else c.refs.push_back({addr, &t, path, place});
}

void parseEvents(EventList& list, const json& v, const std::string& place, Context& c) {
  if (!v.is_array()) fail(c.file, place, "expected an event list [ {\"target\", \"op\", ...} ], found " + describe(v));
  list.entries.clear();
  const std::vector<json> items = v.elements();
  list.entries.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    std::string at = place + "[" + std::to_string(i) + "]";
    const json e = items[i];
    if (!e.is_object()) fail(c.file, at, "expected an event entry object, found " + describe(e));
    for (auto it = e.begin(); it != e.end(); ++it)
      if (it.key() != "target" && it.key() != "component" && it.key() != "op" && it.key() != "arg")
        fail(c.file, at, "unknown key \"" + it.key() + "\" (an entry has target, component, op and arg)");
    if (!e.contains("target") || !e["target"].is_string()) fail(c.file, at, "an event entry needs a \"target\" path");
    if (!e.contains("op") || !e["op"].is_string()) fail(c.file, at, "an event entry needs an \"op\" name");
    EventList::Entry& entry = list.entries[i];
    entry.operation = e["op"].get<std::string>();
    if (e.contains("component")) {
      if (!e["component"].is_string()) fail(c.file, at + ".component", "expected a component type name");
      entry.component = e["component"].get<std::string>();
      if (!ComponentRegistry::find(entry.component))
        fail(c.file, at + ".component", "unknown component type \"" + entry.component + "\"");
    }
    c.events.push_back({&entry, e["target"].get<std::string>(), e.value("arg", json()), e.contains("arg"), at});
  }
}

void bindEvent(PendingEvent& p, const std::vector<GameObject*>& roots, const Context& c) {
  GameObject* target = resolvePath(roots, p.targetPath);
  if (!target) fail(c.file, p.place + ".target", "dangling reference: no object at \"" + p.targetPath + "\"");
  EventList::Entry& e = *p.entry;
  e.target = ObjectRef(target);
  ArgKind want = ArgKind::None;
  if (e.component.empty() && e.operation == "setActive") {
    want = ArgKind::Bool;
  } else {
    const OpDesc* op = nullptr;
    for (Component* comp : target->components()) {
      if (!e.component.empty() && !ComponentRegistry::find(e.component)->isInstance(comp)) continue;
      if ((op = comp->componentType().findOp(e.operation))) break;
    }
    if (!op)
      fail(c.file, p.place + ".op",
           "\"" + p.targetPath + "\" has no operation \"" + e.operation + "\"" +
               (e.component.empty() ? "" : " on " + e.component));
    want = op->arg;
  }
  e.arg = OpArg{};
  e.arg.kind = want;
  const std::string at = p.place + ".arg";
  if (want == ArgKind::None) {
    if (p.hasArg && !p.arg.is_null()) fail(c.file, at, "operation \"" + e.operation + "\" takes no argument");
    return;
  }
  if (!p.hasArg) fail(c.file, at, "operation \"" + e.operation + "\" needs an argument");
  switch (want) {
    case ArgKind::Int: e.arg.i = wholeNumber(p.arg, c, at); break;
    case ArgKind::Float: e.arg.f = number(p.arg, c, at); break;
    case ArgKind::Bool:
      if (!p.arg.is_boolean()) fail(c.file, at, "expected true or false, found " + describe(p.arg));
      e.arg.b = p.arg.get<bool>();
      break;
    case ArgKind::String:
      if (!p.arg.is_string()) fail(c.file, at, "expected a string, found " + describe(p.arg));
      e.arg.s = p.arg.get<std::string>();
      break;
    case ArgKind::Object: {
      if (!p.arg.is_string()) fail(c.file, at, "expected an object path, found " + describe(p.arg));
      GameObject* o = resolvePath(roots, p.arg.get<std::string>());
      if (!o) fail(c.file, at, "dangling reference: no object at " + describe(p.arg));
      e.arg.o = ObjectRef(o);
      break;
    }
    case ArgKind::None: break;
  }
}

void parseValue(const TypeDesc& t, void* addr, const json& v, const std::string& place, Context& c) {
  switch (t.kind) {
    case TypeKind::Bool:
      if (!v.is_boolean()) fail(c.file, place, "expected true or false, found " + describe(v));
      *static_cast<bool*>(addr) = v.get<bool>();
      return;
    case TypeKind::Int: *static_cast<int*>(addr) = wholeNumber(v, c, place); return;
    case TypeKind::Float: *static_cast<float*>(addr) = number(v, c, place); return;
    case TypeKind::String:
      if (!v.is_string()) fail(c.file, place, "expected a string, found " + describe(v));
      *static_cast<std::string*>(addr) = v.get<std::string>();
      return;
    case TypeKind::Enum: {
      const auto& names = *t.enumNames;
      if (v.is_string())
        for (size_t i = 0; i < names.size(); ++i)
          if (names[i] == v.get<std::string>()) {
            t.enumSet(addr, int(i));
            return;
          }
      std::string all;
      for (const auto& n : names) all += (all.empty() ? "" : ", ") + n;
      fail(c.file, place, "expected one of " + all + ", found " + describe(v));
    }
    case TypeKind::Vector2: {
      auto n = numbers(v, 2, 2, c, place, "[x, y]");
      *static_cast<Vector2*>(addr) = {n[0], n[1]};
      return;
    }
    case TypeKind::Vector3: {
      auto n = numbers(v, 3, 3, c, place, "[x, y, z]");
      *static_cast<Vector3*>(addr) = {n[0], n[1], n[2]};
      return;
    }
    case TypeKind::Quaternion: {
      auto n = numbers(v, 3, 4, c, place, "Euler angles [x, y, z] in degrees or a quaternion [x, y, z, w]");
      *static_cast<Quaternion*>(addr) =
          n.size() == 3 ? Quaternion::euler(n[0], n[1], n[2]) : Quaternion{n[0], n[1], n[2], n[3]}.normalized();
      return;
    }
    case TypeKind::Color: *static_cast<Color*>(addr) = parseColor(v, c, place); return;
    case TypeKind::Object:
    case TypeKind::ComponentRef:
      if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
        if (t.kind == TypeKind::Object) static_cast<ObjectRef*>(addr)->reset();
        else static_cast<Ref<Component>*>(addr)->reset();
        return;
      }
      if (!v.is_string()) fail(c.file, place, "expected an object path such as \"Root/Child\", found " + describe(v));
      reference(t, addr, v.get<std::string>(), place, c);
      return;
    case TypeKind::Template: {
      auto* tp = static_cast<Template*>(addr);
      if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
        tp->object.reset();
        return;
      }
      if (v.is_object() && v.size() == 1 && v.contains("path") && v["path"].is_string()) {
        reference(t, addr, v["path"].get<std::string>(), place, c);
        return;
      }
      if (!v.is_string())
        fail(c.file, place, "expected a template name or {\"path\": \"Root/Child\"}, found " + describe(v));
      Status st;
      GameObject* proto = templatePrototype(v.get<std::string>(), st);
      if (!proto) fail(c.file, place, st.error);
      tp->object = ObjectRef(proto);
      return;
    }
    case TypeKind::Asset: {
      auto* a = static_cast<Asset<int>*>(addr);
      if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
        a->name.clear();
        return;
      }
      if (!v.is_string()) fail(c.file, place, "expected an asset name, found " + describe(v));
      const AssetKind& kind = t.assetKind();
      std::string name = v.get<std::string>();
      std::string err;
      std::string firstExtension = std::string(kind.extension).substr(0, std::string(kind.extension).find('|'));
      std::string resolved = Assets::resolve(std::string(kind.folder) + "/" + name + firstExtension, &err);
      if (resolved.empty()) fail(c.file, place, err);
      if (!Assets::exists(kind, name)) {
        std::string tried = kind.extension;
        for (size_t bar; (bar = tried.find('|')) != std::string::npos;) tried.replace(bar, 1, " or ");
        fail(c.file, place,
             std::string("no ") + kind.name + " named \"" + name + "\" (" + Assets::displayPath(std::string(kind.folder) + "/" + name + tried) + ")");
      }
      a->name = name;
      return;
    }
    case TypeKind::LayerMask: {
      auto* m = static_cast<LayerMask*>(addr);
      if (v.is_number_unsigned() && v.get<unsigned long long>() <= 0xffffffffull) {
        m->value = uint32_t(v.get<unsigned long long>());
        return;
      }
      if (!v.is_array()) fail(c.file, place, "expected a list of layer names or a number, found " + describe(v));
      m->value = 0;
      for (const json& n : v) {
        if (!n.is_string()) fail(c.file, place, "expected a layer name, found " + describe(n));
        int layer = Project::layerIndex(n.get<std::string>());
        if (layer < 0) fail(c.file, place, "unknown layer " + describe(n));
        m->value |= 1u << layer;
      }
      return;
    }
    case TypeKind::EventList: parseEvents(*static_cast<EventList*>(addr), v, place, c); return;
    case TypeKind::Array: {
      if (!v.is_array()) fail(c.file, place, "expected a list, found " + describe(v));
      const std::vector<json> items = v.elements();
      t.arrayResize(addr, items.size());
      for (size_t i = 0; i < items.size(); ++i)
        parseValue(*t.element, t.arrayAt(addr, i), items[i], place + "[" + std::to_string(i) + "]", c);
      return;
    }
    case TypeKind::Record: {
      if (!v.is_object()) fail(c.file, place, "expected an object of fields, found " + describe(v));
      for (auto it = v.begin(); it != v.end(); ++it) {
        const FieldDesc* f = t.findField(it.key());
        if (!f) fail(c.file, place, "unknown field \"" + it.key() + "\"");
        parseValue(*f->type, f->address(addr), it.value(), place + "." + it.key(), c);
      }
      return;
    }
  }
}

void parseComponentFields(Component& comp, const json& fields, const std::string& place, Context& c,
                          bool allowTypeKeys) {
  const ComponentType& type = comp.componentType();
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    const std::string& key = it.key();
    if (allowTypeKeys && key == "type") continue;
    if (key == "enabled") {
      if (!it.value().is_boolean()) fail(c.file, place + ".enabled", "expected true or false, found " + describe(it.value()));
      comp.setEnabled(it.value().get<bool>());
      continue;
    }
    const FieldDesc* f = type.findField(key);
    if (!f) fail(c.file, place, "unknown field \"" + key + "\" of " + type.name);
    parseValue(*f->type, f->address(&comp), it.value(), place + "." + key, c);
  }
}

void applyPlacement(GameObject& o, const json& node, const std::string& place, Context& c) {
  Transform& t = o.transform();
  if (node.contains("position")) {
    auto n = numbers(node["position"], 3, 3, c, sub(place, "position"), "[x, y, z]");
    t.setLocalPosition({n[0], n[1], n[2]});
  }
  if (node.contains("rotation")) {
    Quaternion q;
    parseValue(typeOf<Quaternion>(), &q, node["rotation"], sub(place, "rotation"), c);
    t.setLocalRotation(q);
  }
  if (node.contains("scale")) {
    auto n = numbers(node["scale"], 3, 3, c, sub(place, "scale"), "[x, y, z]");
    t.setLocalScale({n[0], n[1], n[2]});
  }
  if (node.contains("name")) {
    if (!node["name"].is_string() || node["name"].get<std::string>().empty())
      fail(c.file, sub(place, "name"), "expected a non-empty name");
    o.setName(node["name"].get<std::string>());
  }
  if (node.contains("tag")) {
    if (!node["tag"].is_string()) fail(c.file, sub(place, "tag"), "expected a tag name");
    std::string tag = node["tag"].get<std::string>();
    if (!Project::hasTag(tag)) fail(c.file, sub(place, "tag"), "unknown tag \"" + tag + "\" (not in project.json)");
    o.setTag(tag);
  }
  if (node.contains("layer")) {
    const json& l = node["layer"];
    int layer = -1;
    if (l.is_number_unsigned() && l.get<unsigned long long>() < 32) layer = int(l.get<unsigned long long>());
    else if (l.is_string()) layer = Project::layerIndex(l.get<std::string>());
    if (layer < 0) fail(c.file, sub(place, "layer"), "unknown layer " + describe(l));
    o.setLayer(layer);
  }
  if (node.contains("active")) {
    if (!node["active"].is_boolean()) fail(c.file, sub(place, "active"), "expected true or false");
    o.setActive(node["active"].get<bool>());
  }
}

GameObject* buildNode(const json& node, const std::string& place, Transform* parent, Context& c);

void buildChildren(GameObject& o, const json& node, const std::string& place, Context& c) {
  if (!node.contains("children")) return;
  const json kids = node["children"];
  if (!kids.is_array()) fail(c.file, sub(place, "children"), "expected a list of objects");
  const std::vector<json> items = kids.elements();
  ++c.depth;
  for (size_t i = 0; i < items.size(); ++i)
    buildNode(items[i], sub(place, "children[" + std::to_string(i) + "]"), &o.transform(), c);
  --c.depth;
}

GameObject* newNodeObject(const std::string& name, Transform* parent, Context& c, const std::string& place) {
  checkGrowth(c, 1, 1, place);
  GameObject* o = EngineInternals::newObject(name, c.prototype ? kPrototypeScene : c.sceneId);
  EngineInternals::placeInScene(*o, parent);
  if (!parent) c.roots.push_back(o);
  return o;
}

GameObject* placeTemplate(const json& node, const std::string& place, Transform* parent, Context& c) {
  static const char* keys[] = {"template", "name", "tag", "layer", "active", "position", "rotation", "scale",
                               "overrides", "children"};
  for (auto it = node.begin(); it != node.end(); ++it)
    if (std::find(std::begin(keys), std::end(keys), it.key()) == std::end(keys))
      fail(c.file, place, "unknown key \"" + it.key() + "\" of a template placement");
  if (!node["template"].is_string()) fail(c.file, sub(place, "template"), "expected a template name");
  Status st;
  GameObject* proto = templatePrototype(node["template"].get<std::string>(), st);
  if (!proto) fail(c.file, sub(place, "template"), st.error);
  size_t count = 0;
  int deepest = 0;
  measureTree(*proto, count, deepest);
  checkGrowth(c, count, deepest, place);
  GameObject* o = EngineInternals::cloneHierarchy(*proto, c.sceneId, c.prototype);
  EngineInternals::placeInScene(*o, parent);
  if (!parent) c.roots.push_back(o);
  applyPlacement(*o, node, place, c);
  if (node.contains("overrides")) {
    const json& ov = node["overrides"];
    if (!ov.is_object()) fail(c.file, sub(place, "overrides"), "expected {\"path\": {\"Component\": {fields}}}");
    std::vector<std::pair<GameObject*, std::string>> overridden;
    for (auto it = ov.begin(); it != ov.end(); ++it) {
      std::string at = sub(place, "overrides[\"" + it.key() + "\"]");
      GameObject* target = o;
      if (!it.key().empty()) {
        Transform* t = o->transform().find(it.key());
        if (!t) fail(c.file, at, "the template has no object \"" + it.key() + "\"");
        target = &t->gameObject();
      }
      // Two spellings of one path ("Gun", "Gun/") would read the same fields twice.
      for (const auto& [seen, key] : overridden)
        if (seen == target) fail(c.file, at, "names the same object as \"" + key + "\"");
      overridden.emplace_back(target, it.key());
      if (!it.value().is_object()) fail(c.file, at, "expected {\"Component\": {fields}}");
      for (auto ct = it.value().begin(); ct != it.value().end(); ++ct) {
        Component* comp = target->getComponent(std::string_view(ct.key()));
        if (!comp) fail(c.file, at, "the object has no component " + ct.key());
        if (!ct.value().is_object()) fail(c.file, at + "." + ct.key(), "expected an object of fields");
        parseComponentFields(*comp, ct.value(), at + "." + ct.key(), c, false);
      }
    }
  }
  buildChildren(*o, node, place, c);
  return o;
}

GameObject* buildNode(const json& node, const std::string& place, Transform* parent, Context& c) {
  if (!node.is_object()) fail(c.file, place, "expected an object, found " + describe(node));
  if (node.contains("template")) return placeTemplate(node, place, parent, c);
  static const char* keys[] = {"name", "tag", "layer", "active", "position", "rotation", "scale", "components",
                               "children"};
  for (auto it = node.begin(); it != node.end(); ++it)
    if (std::find(std::begin(keys), std::end(keys), it.key()) == std::end(keys))
      fail(c.file, place, "unknown key \"" + it.key() + "\" of an object");
  if (!node.contains("name")) fail(c.file, place, "an object needs a \"name\"");
  GameObject* o = newNodeObject("", parent, c, place);
  applyPlacement(*o, node, place, c);
  if (node.contains("components")) {
    const json comps = node["components"];
    if (!comps.is_array()) fail(c.file, sub(place, "components"), "expected a list of components");
    const std::vector<json> items = comps.elements();
    for (size_t i = 0; i < items.size(); ++i) {
      std::string at = sub(place, "components[" + std::to_string(i) + "]");
      const json cj = items[i];
      if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
        fail(c.file, at, "a component needs a \"type\" name");
      std::string typeName = cj["type"].get<std::string>();
      const ComponentType* type = ComponentRegistry::find(typeName);
      if (!type) fail(c.file, at + ".type", "unknown component type \"" + typeName + "\"");
      if (!type->create) fail(c.file, at + ".type", "component type \"" + typeName + "\" cannot be placed");
      Component* comp = type == &componentTypeOf<Transform>() ? nullptr : EngineInternals::attach(*o, type->create());
      if (!comp) fail(c.file, at + ".type", "an object has exactly one Transform; use position, rotation and scale");
      parseComponentFields(*comp, cj, at + " (" + typeName + ")", c, true);
    }
  }
  buildChildren(*o, node, place, c);
  return o;
}

// Roots by name, so that resolving many references does not scan every root for each one.
class RootIndex {
public:
  explicit RootIndex(const std::vector<GameObject*>& roots) {
    for (GameObject* r : roots) byName_[r->name()].push_back(r);
  }
  GameObject* find(std::string_view path) const {
    size_t slash = path.find('/');
    auto it = byName_.find(std::string(path.substr(0, slash)));
    if (it == byName_.end()) return nullptr;
    return findByPath(it->second, path);   // the first match in order, as without the index
  }

private:
  std::unordered_map<std::string, std::vector<GameObject*>> byName_;
};

void resolveAll(Context& c) {
  RootIndex index(c.roots);
  for (PendingRef& r : c.refs) setRef(*r.type, r.address, index.find(r.path), r.path, r.place, c);
  for (PendingEvent& e : c.events) bindEvent(e, c.roots, c);
  c.refs.clear();
  c.events.clear();
}

void discard(std::vector<GameObject*>& roots) {
  // Destroying a root removes it from its scene's list, which is often `roots` itself: walk a copy.
  std::vector<GameObject*> gone;
  gone.swap(roots);
  for (GameObject* r : gone)
    if (!r->destroyed()) EngineInternals::destroyObjectNow(*r);
}

// Where in a document the duplicate-key walk is; spelt out only when a duplicate is found.
struct KeyPlace {
  const KeyPlace* up = nullptr;
  std::string_view key;
  size_t index = 0;
  bool element = false;   // an array element: index, not key
};

std::string spell(const KeyPlace* p) {
  std::vector<const KeyPlace*> chain;
  for (; p && p->up; p = p->up) chain.push_back(p);   // the root has no name
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->element) out += "[" + std::to_string((*it)->index) + "]";
    else out += (out.empty() ? "" : ".") + std::string((*it)->key);
  }
  return out;
}

// The fast parser keeps every member of an object, duplicates included, and the loader would
// read a duplicated field twice: a list read twice is reallocated while references waiting to
// be resolved still point into the first copy. Refused before anything is built.
void refuseDuplicateKeys(simdjson::dom::element e, const KeyPlace& place, const std::string& file) {
  using simdjson::dom::element_type;
  if (e.type() == element_type::ARRAY) {
    size_t i = 0;
    for (simdjson::dom::element item : simdjson::dom::array(e)) {
      KeyPlace at{&place, {}, i++, true};
      refuseDuplicateKeys(item, at, file);
    }
    return;
  }
  if (e.type() != element_type::OBJECT) return;
  simdjson::dom::object object(e);
  auto duplicate = [&](std::string_view key) {
    std::string where = spell(&place);
    throw LoadError{file + ": " + (where.empty() ? "" : where + ": ") + "duplicate key \"" + std::string(key) + "\""};
  };
  const size_t n = object.size();
  if (n <= 12) {   // the usual small object: compare pairwise, no allocation
    std::array<std::string_view, 12> seen;
    size_t k = 0;
    for (auto [key, value] : object) {
      for (size_t j = 0; j < k; ++j)
        if (seen[j] == key) duplicate(key);
      seen[k++] = key;
    }
  } else {
    std::vector<std::string_view> keys;
    keys.reserve(n);
    for (auto [key, value] : object) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    if (auto d = std::adjacent_find(keys.begin(), keys.end()); d != keys.end()) duplicate(*d);
  }
  for (auto [key, value] : object) {
    KeyPlace at{&place, key, 0};
    refuseDuplicateKeys(value, at, file);
  }
}

JsonDocument parseText(const std::string& file, const std::string& text) {
  JsonDocument doc;
  doc.parser = std::make_unique<simdjson::dom::parser>();
  simdjson::dom::element root;
  auto error = doc.parser->parse(text).get(root);
  if (!error) {
    refuseDuplicateKeys(root, KeyPlace{}, file);
    doc.root = JsonView(root);
    return doc;
  }
  // The fast parser names no line or column: ask the thorough one where the text goes wrong.
  try {
    nlohmann::json checked = nlohmann::json::parse(text);
    (void)checked;
  } catch (const nlohmann::json::exception& e) {
    // Syntax errors carry the line and column; overflowing numbers ("1e999") come as range errors.
    std::string what = e.what();
    size_t at = what.find("] ");
    throw LoadError{file + ": " + (at == std::string::npos ? what : what.substr(at + 2))};
  }
  throw LoadError{file + ": " + simdjson::error_message(error)};
}

json sceneObjects(const json& doc, const std::string& file) {
  if (!doc.is_object()) throw LoadError{file + ": expected {\"objects\": [...]} at the top"};
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it.key() != "objects") throw LoadError{file + ": unknown key \"" + it.key() + "\" at the top"};
  if (!doc.contains("objects") || !doc["objects"].is_array())
    throw LoadError{file + ": expected {\"objects\": [...]} at the top"};
  return doc["objects"];
}

bool readText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

bool safeName(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  for (char ch : name)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == ' ' || ch == '.' || ch == '/'))
      return false;
  return true;
}

// Builds roots [from, to) of a scene document into the scene being built.
void buildRoots(const std::vector<json>& objects, size_t from, size_t to, Context& c) {
  for (size_t i = from; i < to; ++i) buildNode(objects[i], "objects[" + std::to_string(i) + "]", nullptr, c);
}

struct BuildScope {
  // Makes the loader's objects land in `scene` while it builds.
  explicit BuildScope(SceneRec* scene) : saved(engineState().building) { engineState().building = scene; }
  ~BuildScope() { engineState().building = saved; }
  SceneRec* saved;
};

}  // namespace

// ---------------------------------------------------------------- templates

SceneLimits& sceneLimits() {
  static SceneLimits limits;
  return limits;
}

GameObject* templatePrototype(const std::string& name, Status& status) {
  EngineInternals& e = engineState();
  if (auto it = e.prototypes.find(name); it != e.prototypes.end())
    if (GameObject* o = it->second.get()) return o;
  std::string file = Assets::displayPath("templates/" + name + ".json");
  auto& stack = templateStack();
  if (std::find(stack.begin(), stack.end(), name) != stack.end()) {
    std::string chain;
    for (const auto& s : stack) chain += s + " -> ";
    status = Status::failure(file + ": template cycle: " + chain + name);
    return nullptr;
  }
  if (!safeName(name)) {
    status = Status::failure("\"" + name + "\" is not a template name");
    return nullptr;
  }
  if (stack.size() >= size_t(sceneLimits().maxTemplateNesting)) {
    status = Status::failure(file + ": templates placing templates more than " +
                             std::to_string(sceneLimits().maxTemplateNesting) + " deep");
    return nullptr;
  }
  std::string err;
  std::string path = Assets::resolve("templates/" + name + ".json", &err);
  std::string text;
  if (path.empty() || !readText(path, text)) {
    status = Status::failure(path.empty() && !err.empty() ? err : "no template named \"" + name + "\" (" + file + ")");
    return nullptr;
  }
  stack.push_back(name);
  Context c;
  c.file = file;
  c.prototype = true;
  GameObject* root = nullptr;
  try {
    JsonDocument doc = parseText(file, text);
    root = buildNode(doc.root, "", nullptr, c);
    resolveAll(c);
  } catch (const LoadError& le) {
    stack.pop_back();
    discard(c.roots);
    status = Status::failure(le.message);
    return nullptr;
  }
  stack.pop_back();
  e.prototypes[name] = ObjectRef(root);
  return root;
}

// ---------------------------------------------------------------- scenes

Status readSceneFile(const std::string& sceneName, std::string& file, std::string& text) {
  file = Assets::displayPath("scenes/" + sceneName + ".json");
  if (!safeName(sceneName)) return Status::failure("\"" + sceneName + "\" is not a scene name");
  std::string err;
  std::string path = Assets::resolve("scenes/" + sceneName + ".json", &err);
  if (path.empty()) return Status::failure(err);
  if (!readText(path, text)) return Status::failure("no scene named \"" + sceneName + "\" (" + file + ")");
  return {};
}

Status buildSceneFromText(const std::string& sceneName, const std::string& file, const std::string& text,
                          std::unique_ptr<SceneRec>& out) {
  EngineInternals& e = engineState();
  auto scene = std::make_unique<SceneRec>();
  scene->id = e.nextSceneId++;
  scene->name = sceneName;
  BuildScope scope(scene.get());
  Context c;
  c.file = file;
  c.sceneId = scene->id;
  try {
    JsonDocument doc = parseText(file, text);
    const std::vector<json> objects = sceneObjects(doc.root, file).elements();
    buildRoots(objects, 0, objects.size(), c);
    resolveAll(c);
  } catch (const LoadError& le) {
    discard(scene->roots);
    return Status::failure(le.message);
  }
  out = std::move(scene);
  return {};
}

namespace {

// Loads in the order they were asked for: the later request wins, also over an asynchronous
// load still under way.
uint64_t nextLoadOrder() {
  static uint64_t order = 0;
  return ++order;
}

void supersedeJobsBefore(EngineInternals& e, uint64_t order);

void stage(EngineInternals& e, std::unique_ptr<SceneRec> scene, std::shared_ptr<SceneLoad> load,
           uint64_t order) {
  supersedeJobsBefore(e, order);
  if (e.pendingSwitch) {
    BuildScope scope(e.pendingSwitch.get());
    discard(e.pendingSwitch->roots);   // the later request wins
    if (e.pendingSwitchLoad) {
      e.pendingSwitchLoad->finish(Status::failure("replaced by a later scene load"));
    }
  }
  e.pendingSwitch = std::move(scene);
  e.pendingSwitchLoad = std::move(load);
}

}  // namespace

Status SceneManager::loadScene(const std::string& name) {
  std::string file, text;
  Status s = readSceneFile(name, file, text);
  if (s) {
    std::unique_ptr<SceneRec> scene;
    s = buildSceneFromText(name, file, text, scene);
    if (s) stage(engineState(), std::move(scene), nullptr, nextLoadOrder());
  }
  if (!s) logError("scene not loaded: ", s.error);
  return s;
}

Status SceneManager::loadSceneFromText(const std::string& name, const std::string& jsonText) {
  std::unique_ptr<SceneRec> scene;
  Status s = buildSceneFromText(name, "<" + name + ">", jsonText, scene);
  if (s) stage(engineState(), std::move(scene), nullptr, nextLoadOrder());
  else logError("scene not loaded: ", s.error);
  return s;
}

const std::string& SceneManager::activeSceneName() { return engineState().active.name; }

bool SceneManager::exists(const std::string& name) {
  if (!safeName(name)) return false;
  std::string path = Assets::resolve("scenes/" + name + ".json");
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::vector<GameObject*> SceneManager::rootObjects() { return engineState().active.roots; }

GameObject* SceneManager::findPath(std::string_view path) { return findByPath(engineState().active.roots, path); }

// ---------------------------------------------------------------- asynchronous loads

struct ParsedScene {
  JsonDocument doc;
  std::vector<json> objects;   // the roots, in order
  std::string error;
};

struct AsyncSceneJob {
  std::shared_ptr<SceneLoad> load;
  std::string file;
  std::future<ParsedScene> parsing;
  ParsedScene parsedScene;
  bool parsed = false;
  size_t next = 0;   // next root to build
  std::unique_ptr<SceneRec> scene;
  Context context;
  uint64_t order = 0;   // when it was asked for
  // Still parsing on the worker: the job must stay until then, or dropping it would wait.
  bool parsingPending() const {
    return !parsed && parsing.valid() && parsing.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  }
};

namespace {
constexpr size_t kNodesPerFrame = 2000;   // keeps a loading frame short on a phone

size_t countNodes(const json& n) {
  size_t k = 1;
  if (n.is_object() && n.contains("children") && n["children"].is_array())
    for (json c : n["children"]) k += countNodes(c);
  return k;
}

void failJob(AsyncSceneJob& job, const std::string& message) {
  if (job.scene) {
    BuildScope scope(job.scene.get());
    discard(job.scene->roots);
  }
  job.load->finish(Status::failure(message));
  logError("scene not loaded: ", message);
}
}  // namespace

namespace {
void supersedeJobsBefore(EngineInternals& e, uint64_t order) {
  for (auto& job : e.asyncJobs) {
    if (job->order >= order || job->load->isDone()) continue;
    if (job->scene) {
      BuildScope scope(job->scene.get());
      discard(job->scene->roots);
      job->scene.reset();
    }
    job->load->finish(Status::failure("replaced by a later scene load"));
  }
}
}  // namespace

std::shared_ptr<SceneLoad> SceneManager::loadSceneAsync(const std::string& name) {
  EngineInternals& e = engineState();
  auto load = std::make_shared<SceneLoad>(name);
  std::string file, text;
  Status s = readSceneFile(name, file, text);
  if (!s) {
    load->finish(s);
    logError("scene not loaded: ", s.error);
    return load;
  }
  auto job = std::make_unique<AsyncSceneJob>();
  job->load = load;
  job->file = file;
  job->order = nextLoadOrder();
  // Parsing touches nothing of the engine: it runs on a worker thread.
  job->parsing = std::async(std::launch::async, [file, text = std::move(text)] {
    ParsedScene p;
    try {
      p.doc = parseText(file, text);
      p.objects = sceneObjects(p.doc.root, file).elements();
    } catch (const LoadError& le) {
      p.error = le.message;
    }
    return p;
  });
  e.asyncJobs.push_back(std::move(job));
  return load;
}

void pumpSceneJobs(EngineInternals& e) {
  for (auto& jobPtr : e.asyncJobs) {
    AsyncSceneJob& job = *jobPtr;
    if (job.load->isDone()) continue;
    if (!job.parsed) {
      if (job.parsing.wait_for(std::chrono::seconds(0)) != std::future_status::ready) continue;
      ParsedScene p = job.parsing.get();
      if (!p.error.empty()) {
        failJob(job, p.error);
        continue;
      }
      job.parsedScene = std::move(p);
      job.parsed = true;
      job.scene = std::make_unique<SceneRec>();
      job.scene->id = e.nextSceneId++;
      job.scene->name = job.load->sceneName();
      job.context.file = job.file;
      job.context.sceneId = job.scene->id;
      job.load->setProgress(0.1f);
      continue;   // building starts next frame
    }
    const std::vector<json>& objects = job.parsedScene.objects;
    try {
      BuildScope scope(job.scene.get());
      size_t budget = 0;
      while (job.next < objects.size() && budget < kNodesPerFrame) {
        budget += countNodes(objects[job.next]);
        buildRoots(objects, job.next, job.next + 1, job.context);
        ++job.next;
      }
      job.load->setProgress(0.1f + 0.8f * float(job.next) / float(std::max<size_t>(1, objects.size())));
      if (job.next < objects.size()) continue;
      resolveAll(job.context);
    } catch (const LoadError& le) {
      failJob(job, le.message);
      continue;
    }
    job.load->setProgress(0.9f);
    stage(e, std::move(job.scene), job.load, job.order);   // switches at the end of this frame
  }
  auto& v = e.asyncJobs;
  v.erase(std::remove_if(v.begin(), v.end(),
                         [](const std::unique_ptr<AsyncSceneJob>& j) {
                           return (j->load->isDone() || (!j->scene && j->parsed)) && !j->parsingPending();
                         }),
          v.end());
}

EngineInternals::EngineInternals() = default;   // here, where AsyncSceneJob is complete
EngineInternals::~EngineInternals() = default;

void SceneManager::finishBackgroundWork() {
  for (auto& job : engineState().asyncJobs)
    if (!job->parsed && job->parsing.valid()) job->parsing.wait();
}

void cancelSceneJobs() {
  EngineInternals& e = engineState();
  for (auto& job : e.asyncJobs) {
    if (job->parsing.valid()) job->parsing.wait();
    if (job->scene) {
      BuildScope scope(job->scene.get());
      discard(job->scene->roots);
    }
  }
  e.asyncJobs.clear();
}

// ---------------------------------------------------------------- run-time field access

using OutJson = nlohmann::json;

namespace {

// What writeField reads back as the same template: a template file by its name, a scene object
// by its path.
OutJson templateToJson(const Template& t) {
  GameObject* o = t.get();
  if (!o) return OutJson();
  if (o->isTemplate())
    for (const auto& [name, root] : engineState().prototypes)
      if (root.get() == o) return name;
  return OutJson{{"path", o->path()}};
}

OutJson eventToJson(const EventList::Entry& en) {
  GameObject* o = en.target.get();
  OutJson j = {{"target", o ? OutJson(o->path()) : OutJson()}, {"op", en.operation}};
  if (!en.component.empty()) j["component"] = en.component;
  switch (en.arg.kind) {
    case ArgKind::None: break;
    case ArgKind::Int: j["arg"] = en.arg.i; break;
    case ArgKind::Float: j["arg"] = en.arg.f; break;
    case ArgKind::Bool: j["arg"] = en.arg.b; break;
    case ArgKind::String: j["arg"] = en.arg.s; break;
    case ArgKind::Object: j["arg"] = en.arg.o ? OutJson(en.arg.o->path()) : OutJson(); break;
  }
  return j;
}

OutJson valueToJson(const TypeDesc& t, void* addr) {
  switch (t.kind) {
    case TypeKind::Bool: return *static_cast<bool*>(addr);
    case TypeKind::Int: return *static_cast<int*>(addr);
    case TypeKind::Float: return *static_cast<float*>(addr);
    case TypeKind::String: return *static_cast<std::string*>(addr);
    case TypeKind::Enum: {
      int i = t.enumGet(addr);
      return i >= 0 && size_t(i) < t.enumNames->size() ? OutJson((*t.enumNames)[size_t(i)]) : OutJson(i);
    }
    case TypeKind::Vector2: {
      auto v = *static_cast<Vector2*>(addr);
      return OutJson::array({v.x, v.y});
    }
    case TypeKind::Vector3: {
      auto v = *static_cast<Vector3*>(addr);
      return OutJson::array({v.x, v.y, v.z});
    }
    case TypeKind::Quaternion: {
      auto v = static_cast<Quaternion*>(addr)->eulerAngles();
      return OutJson::array({v.x, v.y, v.z});
    }
    case TypeKind::Color: {
      auto v = *static_cast<Color*>(addr);
      return OutJson::array({v.r, v.g, v.b, v.a});
    }
    case TypeKind::Object: {
      GameObject* o = static_cast<ObjectRef*>(addr)->get();
      return o ? OutJson(o->path()) : OutJson();
    }
    case TypeKind::Template: return templateToJson(*static_cast<Template*>(addr));
    case TypeKind::ComponentRef: {
      Component* c = static_cast<Ref<Component>*>(addr)->get();
      return c ? OutJson(c->gameObject().path()) : OutJson();
    }
    case TypeKind::Asset: return static_cast<Asset<int>*>(addr)->name;
    case TypeKind::LayerMask: return static_cast<LayerMask*>(addr)->value;
    case TypeKind::EventList: {
      OutJson a = OutJson::array();
      for (const auto& en : static_cast<EventList*>(addr)->entries) a.push_back(eventToJson(en));
      return a;
    }
    case TypeKind::Array: {
      OutJson a = OutJson::array();
      for (size_t i = 0, n = t.arraySize(addr); i < n; ++i) a.push_back(valueToJson(*t.element, t.arrayAt(addr, i)));
      return a;
    }
    case TypeKind::Record: {
      OutJson o = OutJson::object();
      for (const FieldDesc& f : t.fields) o[f.name] = valueToJson(*f.type, f.address(addr));
      return o;
    }
  }
  return {};
}

}  // namespace

std::string readField(Component& component, std::string_view field, Status* status) {
  const FieldDesc* f = component.componentType().findField(field);
  if (field == "enabled") return component.enabled() ? "true" : "false";
  if (!f) {
    if (status) *status = Status::failure(component.componentType().name + " has no field \"" + std::string(field) + "\"");
    return "";
  }
  if (status) *status = {};
  return valueToJson(*f->type, f->address(&component)).dump();
}

Status writeField(Component& component, std::string_view field, std::string_view jsonValue) {
  Context c;
  c.file = component.gameObject().path();
  c.scope = &engineState().active.roots;
  try {
    JsonDocument doc = parseText(c.file, std::string(jsonValue));
    const json v = doc.root;
    if (field == "enabled") {
      if (!v.is_boolean()) return Status::failure("enabled: expected true or false");
      component.setEnabled(v.get<bool>());
      return {};
    }
    const FieldDesc* f = component.componentType().findField(field);
    if (!f) return Status::failure(component.componentType().name + " has no field \"" + std::string(field) + "\"");
    parseValue(*f->type, f->address(&component), v, component.componentType().name + "." + std::string(field), c);
    for (PendingEvent& e : c.events) bindEvent(e, *c.scope, c);
  } catch (const LoadError& le) {
    return Status::failure(le.message);
  }
  return {};
}


Status callOperation(Component& component, std::string_view operation, const OpArg& arg) {
  const OpDesc* op = component.componentType().findOp(operation);
  if (!op) return Status::failure(component.componentType().name + " has no operation \"" + std::string(operation) + "\"");
  if (op->arg != arg.kind)
    return Status::failure("operation \"" + std::string(operation) + "\" takes " +
                           (op->arg == ArgKind::None ? std::string("no") : argKindName(op->arg)) + " argument, given " +
                           (arg.kind == ArgKind::None ? "none" : argKindName(arg.kind)));
  Sequence s;
  op->invoke(&component, arg, &s);
  if (s.valid())
    if (auto* script = dynamic_cast<Script*>(&component)) script->startSequence(std::move(s));
  return {};
}

// ---------------------------------------------------------------- the checker

int checkAllAssets(const std::string& assetsDir, std::vector<std::string>& messages) {
  namespace fs = std::filesystem;
  // Files are read, and templates cached by name, through the engine's assets folder: listing
  // another folder would check the wrong files.
  std::error_code ec;
  if (fs::weakly_canonical(assetsDir, ec) != fs::weakly_canonical(Assets::root(), ec)) {
    messages.push_back(assetsDir + ": not the engine's assets folder (" + Assets::root() + ")");
    return 1;
  }
  int bad = 0;
  auto check = [&](const fs::path& dir, bool scenes) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
      if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
      std::string name = fs::relative(p, dir).replace_extension().generic_string();
      Status s;
      if (scenes) {
        std::string file, text;
        s = readSceneFile(name, file, text);
        std::unique_ptr<SceneRec> scene;
        if (s) s = buildSceneFromText(name, file, text, scene);
        if (scene) {
          BuildScope scope(scene.get());
          discard(scene->roots);
        }
      } else {
        templatePrototype(name, s);
      }
      if (!s) {
        ++bad;
        messages.push_back(s.error);
      } else {
        messages.push_back(std::string(scenes ? "scene " : "template ") + name + ": ok");
      }
    }
  };
  check(fs::path(assetsDir) / "templates", false);
  check(fs::path(assetsDir) / "scenes", true);
  return bad;
}

}  // namespace hc
