// Reading reflected values from parsed JSON, resolving references and event entries, and
// parsing text with positions in its error messages.
#include "engine/core/field_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/core/scene_loader.h"

namespace hc::loader {

// Fills reflected fields from JSON text. parseText parses the text and refuses duplicate keys,
// then parseValue walks a type descriptor and a JSON value side by side and writes straight into
// the target's memory. Event entries, and references read without a scope, are queued in the
// Context with raw addresses until resolveAll binds them, so the memory written to must not move
// in between. Problems are thrown as LoadError, which leaves the fields written before them as
// they are.
[[noreturn]] void fail(const std::string& file, const std::string& place, const std::string& problem) {
  throw LoadError{file + ": " + (place.empty() ? "" : place + ": ") + problem};
}

std::string describe(const json& v) {
  std::string s = v.dump();
  // Keeps messages short: 41 bytes or more are cut to 37 plus three dots, 40 in all.
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

// A whole number in int range; the JSON's unsigned values above INT64_MAX must not wrap.
int wholeNumber(const json& v, const Context& c, const std::string& place) {
  if (!v.is_number_integer()) fail(c.file, place, "expected a whole number, found " + describe(v));
  // Unsigned values are compared as unsigned: 18446744073709551615 taken as signed would be -1 and
  // pass. 2147483648 is one past the top and fails.
  bool fits = v.is_number_unsigned() ? v.get<unsigned long long>() <= uint64_t(INT32_MAX)
                                     : v.get<long long>() >= INT32_MIN && v.get<long long>() <= INT32_MAX;
  if (!fits) fail(c.file, place, "number out of range: " + describe(v));
  return int(v.get<long long>());
}

// Read as a double and rounded to float, so 16777217 is stored as 16777216.
float number(const json& v, const Context& c, const std::string& place) {
  if (!v.is_number()) fail(c.file, place, "expected a number, found " + describe(v));
  double d = v.get<double>();
  if (!std::isfinite(d)) fail(c.file, place, "number is not finite");
  return float(d);
}

// `maxCount` must not exceed the room in Numbers, as the loop stores without a further check; the
// callers here ask for at most 4.
Numbers numbers(const json& v, size_t minCount, size_t maxCount, const Context& c, const std::string& place,
                const char* what) {
  if (!v.is_array() || v.size() < minCount || v.size() > maxCount)
    fail(c.file, place, std::string("expected ") + what + ", found " + describe(v));
  Numbers out;
  for (size_t i = 0; i < v.size(); ++i) {
    const json& e = v[i];
    double d = e.is_number() ? e.get<double>() : 0.0;
    // number() is called for its error message, which then names the element, such as "place[1]".
    if (!e.is_number() || !std::isfinite(d)) number(e, c, place + "[" + std::to_string(i) + "]");   // fails
    out.v[out.count++] = float(d);
  }
  return out;
}

Color parseColor(const json& v, const Context& c, const std::string& place) {
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    auto hex = [&](size_t at) {
      // Call this only after the check of length and digits below: std::stoi throws its own
      // exceptions on text that is not hexadecimal.
      return float(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f;
    };
    bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
              s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!ok) fail(c.file, place, "expected a colour \"#rrggbb\" or \"#rrggbbaa\", found " + describe(v));
    // "#ff8000" gives 1, 128/255 (about 0.502) and 0, with alpha 1 because the last pair is
    // absent.
    return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
  }
  // Array components are taken as they are, with no limit to 0..1, so values above 1 pass.
  auto n = numbers(v, 3, 4, c, place, "a colour [r, g, b] or [r, g, b, a]");
  return {n[0], n[1], n[2], n.size() == 4 ? n[3] : 1.0f};
}

GameObject* resolvePath(const std::vector<GameObject*>& roots, const std::string& path) {
  return findByPath(roots, path);
}

// `addr` has lost its type, so `t` must be the descriptor of the very field it points at. Kinds
// that hold no reference are left alone by the default case.
void setRef(const TypeDesc& t, void* addr, GameObject* target, const std::string& path, const std::string& place,
            const Context& c) {
  if (!target) fail(c.file, place, "dangling reference: no object at \"" + path + "\"");
  switch (t.kind) {
    case TypeKind::Object: *static_cast<ObjectRef*>(addr) = ObjectRef(target); return;
    case TypeKind::Template: static_cast<Template*>(addr)->object = ObjectRef(target); return;
    // The text names only an object; which of its components is meant follows from the field's own
    // type.
    case TypeKind::ComponentRef: {
      const ComponentType& want = t.componentType();
      Component* comp = target->getComponent(want);
      if (!comp) fail(c.file, place, "dangling reference: \"" + path + "\" has no " + want.name);
      t.refSet(addr, comp);
      return;
    }
    default: return;
  }
}

// With a scope the target is looked up at once. Without one the address and the descriptor are
// kept as pointers, and both must stay valid until resolveAll.
void reference(const TypeDesc& t, void* addr, const std::string& path, const std::string& place, Context& c) {
  if (c.scope) setRef(t, addr, resolvePath(*c.scope, path), path, place, c);
  else c.refs.push_back({addr, &t, path, place});
}

void parseEvents(EventList& list, const json& v, const std::string& place, Context& c) {
  if (!v.is_array()) fail(c.file, place, "expected an event list [ {\"target\", \"op\", ...} ], found " + describe(v));
  list.entries.clear();
  const std::vector<json> items = v.elements();
  // Sized once before the loop, because pointers to the entries are queued below and a growing
  // vector would move them.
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
      // Refused here so that bindEvent can use the result of the same lookup without a null test.
      if (!ComponentRegistry::find(entry.component))
        fail(c.file, at + ".component", "unknown component type \"" + entry.component + "\"");
    }
    // The argument stays JSON for now: its expected kind is known only once the operation is found
    // on the target. The flag tells a missing argument from an explicit null.
    c.events.push_back({&entry, e["target"].get<std::string>(), e.value("arg", json()), e.contains("arg"), at});
  }
}

// Second half of parseEvents: finds the target, then the operation, then checks the argument
// against what that operation takes. The entry's target is already set if a later check throws.
void bindEvent(PendingEvent& p, const std::vector<GameObject*>& roots, const Context& c) {
  GameObject* target = resolvePath(roots, p.targetPath);
  if (!target) fail(c.file, p.place + ".target", "dangling reference: no object at \"" + p.targetPath + "\"");
  EventList::Entry& e = *p.entry;
  e.target = ObjectRef(target);
  ArgKind want = ArgKind::None;
  // Without a component, "setActive" belongs to the object itself and takes a bool, so components
  // are not searched. With a component named, it is looked up like another operation.
  if (e.component.empty() && e.operation == "setActive") {
    want = ArgKind::Bool;
  } else {
    const OpDesc* op = nullptr;
    // The first component in order that has the operation decides the argument kind. A named
    // component type narrows the search to its instances.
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
  // Starts from an empty argument, so that nothing from an earlier value stays beside the new
  // kind.
  e.arg = OpArg{};
  e.arg.kind = want;
  const std::string at = p.place + ".arg";
  if (want == ArgKind::None) {
    // An explicit null is accepted for an operation without argument; another value is refused.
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

// Calls itself for lists, records and maps, extending `place` on the way down so that an error
// names the exact element. `addr` must point at a live value of the type that `t` describes.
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
      // Reached by unknown names and by values that are not strings. fail does not return, so
      // control cannot run on into the next case.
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
      // The count decides the meaning: three numbers are angles, four a quaternion, which is
      // normalised, so [0, 0, 0, 2] is stored as [0, 0, 0, 1].
      auto n = numbers(v, 3, 4, c, place, "Euler angles [x, y, z] in degrees or a quaternion [x, y, z, w]");
      *static_cast<Quaternion*>(addr) =
          n.size() == 3 ? Quaternion::euler(n[0], n[1], n[2]) : Quaternion{n[0], n[1], n[2], n[3]}.normalized();
      return;
    }
    case TypeKind::Color: *static_cast<Color*>(addr) = parseColor(v, c, place); return;
    case TypeKind::Object:
    case TypeKind::ComponentRef:
      // Null and "" both clear the reference at once; nothing is looked up or queued.
      if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
        if (t.kind == TypeKind::Object) static_cast<ObjectRef*>(addr)->reset();
        else t.refSet(addr, nullptr);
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
      // This form means an object in the scene, so it goes the way of the other references. It
      // must have exactly the one key; a plain string names a template instead.
      if (v.is_object() && v.size() == 1 && v.contains("path") && v["path"].is_string()) {
        reference(t, addr, v["path"].get<std::string>(), place, c);
        return;
      }
      if (!v.is_string())
        fail(c.file, place, "expected a template name or {\"path\": \"Root/Child\"}, found " + describe(v));
      Status st;
      // A template is fetched at once and not queued, since it is found by its own name and not by
      // a path below the roots.
      GameObject* proto = templatePrototype(v.get<std::string>(), st);
      if (!proto) fail(c.file, place, st.error);
      tp->object = ObjectRef(proto);
      return;
    }
    case TypeKind::Asset: {
      // Only the name is stored and no asset is loaded here, but a name without a file is refused
      // at this point.
      std::string& assetName = *t.assetName(addr);
      if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
        assetName.clear();
        return;
      }
      if (!v.is_string()) fail(c.file, place, "expected an asset name, found " + describe(v));
      const AssetKind& kind = t.assetKind();
      std::string name = v.get<std::string>();
      std::string err;
      // One extension is enough to check the form of the path, which gives a precise message for a
      // bad name. Whether a file exists is asked separately, over every extension.
      std::string firstExtension = std::string(kind.extension).substr(0, std::string(kind.extension).find('|'));
      std::string resolved = Assets::resolve(std::string(kind.folder) + "/" + name + firstExtension, &err);
      if (resolved.empty()) fail(c.file, place, err);
      if (!Assets::exists(kind, name)) {
        std::string tried = kind.extension;
        // Spells the alternatives for the message: ".a|.b" becomes ".a or .b".
        for (size_t bar; (bar = tried.find('|')) != std::string::npos;) tried.replace(bar, 1, " or ");
        fail(c.file, place,
             std::string("no ") + kind.name + " named \"" + name + "\" (" + Assets::displayPath(std::string(kind.folder) + "/" + name + tried) + ")");
      }
      assetName = name;
      return;
    }
    case TypeKind::LayerMask: {
      auto* m = static_cast<LayerMask*>(addr);
      // A number is taken as the raw 32-bit mask. Negative or larger numbers fall through to the
      // list check and are refused there.
      if (v.is_number_unsigned() && v.get<unsigned long long>() <= 0xffffffffull) {
        m->value = uint32_t(v.get<unsigned long long>());
        return;
      }
      if (!v.is_array()) fail(c.file, place, "expected a list of layer names or a number, found " + describe(v));
      // The list replaces the earlier mask, so an empty list selects no layer. Layers 0 and 3 give
      // 1 | 8 = 9, and a repeated name changes nothing.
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
      // Resized before the elements are read: references inside them may be queued by address, and
      // a later resize could move them.
      t.arrayResize(addr, items.size());
      for (size_t i = 0; i < items.size(); ++i)
        parseValue(*t.element, t.arrayAt(addr, i), items[i], place + "[" + std::to_string(i) + "]", c);
      return;
    }
    case TypeKind::Record: {
      if (!v.is_object()) fail(c.file, place, "expected an object of fields, found " + describe(v));
      // Walks the keys of the text, not the fields of the type, so a field that the text leaves
      // out is not touched.
      for (auto it = v.begin(); it != v.end(); ++it) {
        const FieldDesc* f = t.findField(it.key());
        if (!f) fail(c.file, place, "unknown field \"" + it.key() + "\"");
        parseValue(*f->type, f->address(addr), it.value(), sub(place, it.key()), c);
      }
      return;
    }
    case TypeKind::Map: {
      if (!v.is_object()) fail(c.file, place, "expected an object {\"name\": value, ...}, found " + describe(v));
      // Old entries go first, so the text gives the whole map. Values may hold queued references,
      // so inserting a key must not move the values inserted before it.
      t.mapClear(addr);
      for (auto it = v.begin(); it != v.end(); ++it)
        parseValue(*t.element, t.mapInsert(addr, it.key()), it.value(), sub(place, it.key()), c);
      return;
    }
  }
}

// Roots by name, so that resolving many references does not scan every root for each one.
class RootIndex {
public:
  // Roots with the same name keep their order in the list. Names are read once, so roots must not
  // be renamed or destroyed while the index is in use.
  explicit RootIndex(const std::vector<GameObject*>& roots) {
    for (GameObject* r : roots) byName_[r->name()].push_back(r);
  }
  GameObject* find(std::string_view path) const {
    // For "Root/Child" the lookup uses "Root"; without a slash it uses the whole path. The full
    // path is still passed on, because the list found holds the roots themselves.
    size_t slash = path.find('/');
    auto it = byName_.find(std::string(path.substr(0, slash)));
    if (it == byName_.end()) return nullptr;
    return findByPath(it->second, path);   // the first match in order, as without the index
  }

private:
  std::unordered_map<std::string, std::vector<GameObject*>> byName_;
};

// Call this once the roots are complete and before the memory of the filled fields can move. Both
// queues are emptied at the end, so a second call does not write through old addresses.
void resolveAll(Context& c) {
  RootIndex index(c.roots);
  for (PendingRef& r : c.refs) setRef(*r.type, r.address, index.find(r.path), r.path, r.place, c);
  for (PendingEvent& e : c.events) bindEvent(e, c.roots, c);
  c.refs.clear();
  c.events.clear();
}

// Where in a document the duplicate-key walk is; spelt out only when a duplicate is found.
struct KeyPlace {
  // The nodes live on the stack of the recursive walk and point to their callers' nodes, so a
  // place is valid only during the walk. Null marks the root.
  const KeyPlace* up = nullptr;
  std::string_view key;
  size_t index = 0;
  bool element = false;   // an array element: index, not key
};

std::string spell(const KeyPlace* p) {
  std::vector<const KeyPlace*> chain;
  for (; p && p->up; p = p->up) chain.push_back(p);   // the root has no name
  std::string out;
  // The chain was gathered from the inside out, so it is read backwards: key "objects", element 2
  // and key "name" give "objects[2].name".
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
      if (item.is<simdjson::dom::object>() || item.is<simdjson::dom::array>()) {   // numbers have no keys
        KeyPlace at{&place, {}, i, true};
        refuseDuplicateKeys(item, at, file);
      }
      ++i;
    }
    return;
  }
  if (e.type() != element_type::OBJECT) return;
  simdjson::dom::object object(e);
  // `place` is the object holding the key, so the message reads like: file: objects[2]: duplicate
  // key "name".
  auto duplicate = [&](std::string_view key) {
    std::string where = spell(&place);
    throw LoadError{file + ": " + (where.empty() ? "" : where + ": ") + "duplicate key \"" + std::string(key) + "\""};
  };
  const size_t n = object.size();
  // At most 12 * 11 / 2 = 66 comparisons. The size test also guarantees that the fixed array below
  // has room for the keys.
  if (n <= 12) {   // the usual small object: compare pairwise while walking, no allocation
    std::array<std::string_view, 12> seen;
    size_t k = 0;
    for (auto [key, value] : object) {
      for (size_t j = 0; j < k; ++j)
        if (seen[j] == key) duplicate(key);
      seen[k++] = key;
      if (value.is<simdjson::dom::object>() || value.is<simdjson::dom::array>()) {
        KeyPlace at{&place, key, 0};
        refuseDuplicateKeys(value, at, file);
      }
    }
    return;
  }
  // Larger objects are sorted instead, which brings equal keys together without comparing each
  // pair. The views point into the parser's memory; no key text is copied.
  std::vector<std::string_view> keys;
  keys.reserve(n);
  for (auto [key, value] : object) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  // This level is checked before its values are entered, so a duplicate here is reported ahead of
  // one nested deeper.
  if (auto d = std::adjacent_find(keys.begin(), keys.end()); d != keys.end()) duplicate(*d);
  for (auto [key, value] : object) {
    KeyPlace at{&place, key, 0};
    refuseDuplicateKeys(value, at, file);
  }
}

JsonDocument parseText(const std::string& file, const std::string& text) {
  JsonDocument doc;
  // Parsed elements point into the parser, so the document owns it. On the heap it keeps its
  // address when the document is moved out to the caller.
  doc.parser = std::make_unique<simdjson::dom::parser>();
  simdjson::dom::element root;
  auto error = doc.parser->parse(text).get(root);
  if (!error) {
    // Runs before the root is handed out, so parseValue does not meet a repeated key.
    refuseDuplicateKeys(root, KeyPlace{}, file);
    doc.root = JsonView(root);
    return doc;
  }
  // The fast parser names no line or column: ask the thorough one where the text goes wrong.
  try {
    // Slow, but reached only when the text was already refused. The parsed value is not used; the
    // exception is what is wanted.
    nlohmann::json checked = nlohmann::json::parse(text);
    (void)checked;
  } catch (const nlohmann::json::exception& e) {
    // Syntax errors carry the line and column; overflowing numbers ("1e999") come as range errors.
    std::string what = e.what();
    // The library's messages start with a bracketed identifier; the part after "] " is kept.
    // Without that mark the whole message is used.
    size_t at = what.find("] ");
    throw LoadError{file + ": " + (at == std::string::npos ? what : what.substr(at + 2))};
  }
  // The two parsers may disagree. If the thorough one accepts the text, it still fails, with the
  // fast parser's general message.
  throw LoadError{file + ": " + simdjson::error_message(error)};
}

}  // namespace hc::loader
