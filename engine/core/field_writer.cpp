// Fields and operations by name at run time (tools, the scenario runner, tests): values in the
// scene-file format, references as object paths from the active scene's roots.
#include <nlohmann/json.hpp>

#include "engine/core/field_reader.h"

namespace hc {

using namespace loader;

// ---------------------------------------------------------------- run-time field access

using OutJson = nlohmann::json;

namespace {

// What writeField reads back as the same template: a template file by its name, a scene object
// by its path.
OutJson templateToJson(const Template& t) {
  GameObject* o = t.get();
  if (!o) return OutJson();
  // Only the root of a loaded template has a name here, found by pointer identity. A part below
  // such a root matches no entry and falls through to the path form.
  if (o->isTemplate())
    for (const auto& [name, root] : engineState().prototypes)
      if (root.get() == o) return name;
  // The object form keeps a scene object apart from a template file, which is written as a bare
  // string.
  return OutJson{{"path", o->path()}};
}

// The target is written even when it is gone, as null, while "component" and "arg" are left out
// when there is nothing to say. An Object argument that points nowhere still gives "arg": null,
// which differs from an operation without an argument.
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

// Recurses through arrays, records and maps with the element or field type in step with the
// address. The casts are unchecked, so `addr` must point at a live value of exactly the type `t`
// describes.
OutJson valueToJson(const TypeDesc& t, void* addr) {
  switch (t.kind) {
    case TypeKind::Bool: return *static_cast<bool*>(addr);
    case TypeKind::Int: return *static_cast<int*>(addr);
    case TypeKind::Float: return *static_cast<float*>(addr);
    case TypeKind::String: return *static_cast<std::string*>(addr);
    case TypeKind::Enum: {
      int i = t.enumGet(addr);
      // A value outside the name table goes out as its number instead of being lost: with three
      // names, 1 gives the second name and 3 gives plain 3. Testing for negatives first keeps the
      // cast to size_t from wrapping.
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
      // Rotations leave as three Euler angles, not as the four stored components.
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
      Component* c = t.refGet(addr);
      return c ? OutJson(c->gameObject().path()) : OutJson();
    }
    case TypeKind::Asset: return *t.assetName(addr);
    case TypeKind::LayerMask: return static_cast<LayerMask*>(addr)->value;
    case TypeKind::EventList: {
      // Starting from an explicit array makes an empty list come out as [] and not as null; the
      // Array, Record and Map cases do the same with their own kind.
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
    case TypeKind::Map: {
      // mapForEach hands its callback a plain context pointer, so the element type and the object
      // being filled travel together in this struct.
      struct Out {
        const TypeDesc& element;
        OutJson object = OutJson::object();
      } out{*t.element};
      t.mapForEach(addr, [](void* context, const std::string& key, const void* value) {
        auto& o = *static_cast<Out*>(context);
        // valueToJson takes a mutable address for all kinds, hence the cast; nothing in it assigns
        // through the pointer.
        o.object[key] = valueToJson(o.element, const_cast<void*>(value));
      }, &out);
      return out.object;
    }
  }
  return {};
}

}  // namespace

std::string readField(Component& component, std::string_view field, Status* status) {
  const FieldDesc* f = component.componentType().findField(field);
  // Answered ahead of the missing-field test, so "enabled" works for component types that describe
  // no such field.
  if (field == "enabled") return component.enabled() ? "true" : "false";
  if (!f) {
    if (status) *status = Status::failure(component.componentType().name + " has no field \"" + std::string(field) + "\"");
    // An empty result cannot be confused with an empty string value, which is dumped as a pair of
    // quotes.
    return "";
  }
  if (status) *status = {};
  return valueToJson(*f->type, f->address(&component)).dump();
}

Status writeField(Component& component, std::string_view field, std::string_view jsonValue) {
  Context c;
  c.file = component.gameObject().path();
  // With a scope set, references are resolved while the value is parsed, so nothing here calls
  // resolveAll. `c.roots` stays empty, and events are bound against this same list.
  c.scope = &engineState().active.roots;
  try {
    JsonDocument doc = parseText(c.file, std::string(jsonValue));
    const json v = doc.root;
    // Goes through setEnabled rather than a raw store, and takes only a JSON boolean: 1 or "true"
    // is refused.
    if (field == "enabled") {
      if (!v.is_boolean()) return Status::failure("enabled: expected true or false");
      component.setEnabled(v.get<bool>());
      return {};
    }
    const FieldDesc* f = component.componentType().findField(field);
    if (!f) return Status::failure(component.componentType().name + " has no field \"" + std::string(field) + "\"");
    parseValue(*f->type, f->address(&component), v, component.componentType().name + "." + std::string(field), c);
    // parseValue only queues event entries, so a value holding events is not complete until this
    // loop has bound each of them. For other values the queue is empty.
    for (PendingEvent& e : c.events) bindEvent(e, *c.scope, c);
  } catch (const LoadError& le) {
    return Status::failure(le.message);
  }
  return {};
}


Status callOperation(Component& component, std::string_view operation, const OpArg& arg) {
  const OpDesc* op = component.componentType().findOp(operation);
  if (!op) return Status::failure(component.componentType().name + " has no operation \"" + std::string(operation) + "\"");
  // Kinds must match exactly, with no conversion: an Int given to an operation that takes a Float
  // is refused. The test comes before invoke, so a refused call never reaches the component.
  if (op->arg != arg.kind)
    return Status::failure("operation \"" + std::string(operation) + "\" takes " +
                           (op->arg == ArgKind::None ? std::string("no") : argKindName(op->arg)) + " argument, given " +
                           (arg.kind == ArgKind::None ? "none" : argKindName(arg.kind)));
  Sequence s;
  op->invoke(&component, arg, &s);
  // An operation can hand back a sequence through `s`. It is moved into the component when that is
  // a Script, which then holds it after this call returns.
  if (s.valid())
    if (auto* script = dynamic_cast<Script*>(&component)) script->startSequence(std::move(s));
  return {};
}

}  // namespace hc
