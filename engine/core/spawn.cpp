// Spawning copies: a fresh hierarchy whose inside references point inside the copy.
#include "engine/core/internals.h"

namespace hc {

namespace {

// An object inside the original maps to its counterpart in the copy, and one outside is kept. A
// turret's reference to its own barrel moves to the new barrel, while its reference to the player
// still means the same player.
GameObject* remapObject(GameObject* o, const Remap& remap) {
  if (!o) return nullptr;
  auto it = remap.objects.find(o);
  return it == remap.objects.end() ? o : it->second;
}
Component* remapComponent(Component* c, const Remap& remap) {
  if (!c) return nullptr;
  auto it = remap.components.find(c);
  return it == remap.components.end() ? c : it->second;
}

}  // namespace

// Copies one value of the described type. Plain kinds are assigned, references go through remap,
// and arrays, records and maps call this again for their parts, so a reference nested at any depth
// is remapped. Both pointers must really hold the type described, since the casts are unchecked.
void copyValue(const TypeDesc& type, void* dst, const void* src, const Remap& remap) {
  switch (type.kind) {
    case TypeKind::Bool: *static_cast<bool*>(dst) = *static_cast<const bool*>(src); return;
    case TypeKind::Int: *static_cast<int*>(dst) = *static_cast<const int*>(src); return;
    case TypeKind::Float: *static_cast<float*>(dst) = *static_cast<const float*>(src); return;
    case TypeKind::String: *static_cast<std::string*>(dst) = *static_cast<const std::string*>(src); return;
    // The concrete enum type is not known here, so the value travels through the type's own
    // accessors.
    case TypeKind::Enum: type.enumSet(dst, type.enumGet(src)); return;
    case TypeKind::Vector2: *static_cast<Vector2*>(dst) = *static_cast<const Vector2*>(src); return;
    case TypeKind::Vector3: *static_cast<Vector3*>(dst) = *static_cast<const Vector3*>(src); return;
    case TypeKind::Quaternion: *static_cast<Quaternion*>(dst) = *static_cast<const Quaternion*>(src); return;
    case TypeKind::Color: *static_cast<Color*>(dst) = *static_cast<const Color*>(src); return;
    case TypeKind::LayerMask: *static_cast<LayerMask*>(dst) = *static_cast<const LayerMask*>(src); return;
    case TypeKind::Object:
      *static_cast<ObjectRef*>(dst) = ObjectRef(remapObject(static_cast<const ObjectRef*>(src)->get(), remap));
      return;
    case TypeKind::Template:
      static_cast<Template*>(dst)->object =
          ObjectRef(remapObject(static_cast<const Template*>(src)->object.get(), remap));
      return;
    case TypeKind::ComponentRef: type.refSet(dst, remapComponent(type.refGet(src), remap)); return;
    // The accessor takes a non-const pointer, hence the cast; the source is only read.
    case TypeKind::Asset: *type.assetName(dst) = *type.assetName(const_cast<void*>(src)); return;
    case TypeKind::EventList: {
      auto* d = static_cast<EventList*>(dst);
      // Entries are copied whole first, then the two object references in each, the target and the
      // object argument, are moved over to the copy.
      d->entries = static_cast<const EventList*>(src)->entries;
      for (EventList::Entry& en : d->entries) {
        en.target = ObjectRef(remapObject(en.target.get(), remap));
        en.arg.o = ObjectRef(remapObject(en.arg.o.get(), remap));
      }
      return;
    }
    case TypeKind::Array: {
      size_t n = type.arraySize(src);
      // Resized first so that each index below exists in the destination; surplus elements go, and
      // an empty source empties it.
      type.arrayResize(dst, n);
      for (size_t i = 0; i < n; ++i)
        copyValue(*type.element, type.arrayAt(dst, i), type.arrayAt(const_cast<void*>(src), i), remap);
      return;
    }
    case TypeKind::Record:
      for (const FieldDesc& f : type.fields)
        copyValue(*f.type, f.address(dst), f.address(const_cast<void*>(src)), remap);
      return;
    case TypeKind::Map: {
      // The callback captures nothing, so what it needs travels through the context pointer. The
      // struct lives on this stack frame, which is enough because it is used only during
      // mapForEach.
      struct Copy {
        const TypeDesc& type;
        void* dst;
        const Remap& remap;
      } copy{type, dst, remap};
      // Keys the new component filled in by default would otherwise survive beside the copied
      // ones.
      type.mapClear(dst);
      type.mapForEach(src, [](void* context, const std::string& key, const void* value) {
        auto& c = *static_cast<Copy*>(context);
        copyValue(*c.type.element, c.type.mapInsert(c.dst, key), value, c.remap);
      }, &copy);
      return;
    }
  }
}

namespace {

// First pass of a clone: creates the objects and fresh components and records each pair in remap.
// Component fields wait for copyFields, because a field may refer to an object further on in the
// tree that has no counterpart yet.
GameObject* cloneTree(const GameObject& src, uint32_t sceneId, Transform* parent, Remap& remap) {
  GameObject* o = EngineInternals::newObject(src.name(), sceneId);
  // Still detached: no steps run until the whole copy is in place.
  o->setTag(src.tag());
  o->setLayer(src.layer());
  remap.objects[&src] = o;
  // The Transform came with the new object, so it is only recorded, and the component loop below
  // passes over it.
  remap.components[&src.transform()] = &o->transform();
  o->transform().setLocalPosition(src.transform().localPosition());
  o->transform().setLocalRotation(src.transform().localRotation());
  o->transform().setLocalScale(src.transform().localScale());
  for (Component* c : src.components()) {
    if (c == &src.transform() || c->destroyed()) continue;
    const ComponentType& type = c->componentType();
    if (!type.create) continue;
    Component* copy = EngineInternals::attach(*o, type.create());
    remap.components[c] = copy;
  }
  // The top of the copy has no parent here and stays detached until the caller places it.
  if (parent) EngineInternals::placeInScene(*o, parent);
  for (Transform* child : src.transform().children())
    if (!child->gameObject().destroyed()) cloneTree(child->gameObject(), sceneId, &o->transform(), remap);
  return o;
}

// Second pass: by now remap is complete, so the components can be filled in any order. Transforms
// are left out because cloneTree has set their placement already.
void copyFields(const Remap& remap) {
  for (const auto& [from, to] : remap.components) {
    if (dynamic_cast<const Transform*>(from)) continue;
    for (const FieldDesc& f : from->componentType().fields)
      copyValue(*f.type, f.address(to), f.address(const_cast<Component*>(from)), remap);
    // New components start enabled, so only the off state needs carrying over.
    if (!from->enabled()) to->setEnabled(false);
  }
}

void copyActiveFlags(const GameObject& src, GameObject& dst, bool root) {
  // Flags only: the copy is not in a live scene yet, so nothing runs here.
  if (!root && !src.activeSelf()) dst.setActive(false);
  for (size_t i = 0; i < src.transform().children().size(); ++i)
    copyActiveFlags(src.transform().children()[i]->gameObject(), dst.transform().children()[i]->gameObject(), false);
}

}  // namespace

// The order matters: the tree fills remap, and the fields depend on it. The result is detached and
// still has to be handed to placeInScene, as finishSpawn and placeTemplate do.
GameObject* EngineInternals::cloneHierarchy(const GameObject& original, uint32_t sceneId, bool asPrototype) {
  Remap remap;
  GameObject* copy = cloneTree(original, asPrototype ? kPrototypeScene : sceneId, nullptr, remap);
  copyFields(remap);
  copyActiveFlags(original, *copy, true);
  // The root's flag is written directly, since copyActiveFlags leaves the root out. Nothing is
  // activated until the caller propagates it.
  copy->activeSelf_ = original.activeSelf();
  return copy;
}

namespace {

// Takes the detached copy through naming, placing and activation. With a parent but no placement
// given, the cloned local values stay and now count relative to the new parent.
GameObject* finishSpawn(GameObject* copy, const GameObject& original, Transform* parent, bool placed,
                        const Vector3& position, const Quaternion& rotation) {
  copy->setName(original.name() + "(Clone)");
  // An original at local (1, 0, 0) under an unrotated, unscaled parent at (5, 0, 0) gives a root
  // copy at (6, 0, 0). The local scale stays as cloned.
  if (!placed && !parent) {
    // No parent: the original's world placement becomes the copy's own.
    copy->transform().setLocalPosition(original.transform().position());
    copy->transform().setLocalRotation(original.transform().rotation());
  }
  EngineInternals::placeInScene(*copy, parent);
  // The given placement is in world space, and converting it to local values needs the parent, so
  // this must follow placeInScene.
  if (placed) copy->transform().setPositionAndRotation(position, rotation);
  // Last on purpose: creation steps then see the final name, parent and position.
  EngineInternals::propagateActive(*copy);   // creation steps run now when active
  return copy;
}

// A copy belongs to its parent's scene, or to the active scene when it becomes a root.
uint32_t targetScene(Transform* parent) {
  return parent ? EngineInternals::sceneIdOf(parent->gameObject()) : engineState().active.id;
}

}  // namespace

// A destroyed original gives null without a message, so callers must check the result.
GameObject* spawn(const GameObject& original, Transform* parent) {
  if (original.destroyed()) return nullptr;
  GameObject* copy = EngineInternals::cloneHierarchy(original, targetScene(parent), false);
  return finishSpawn(copy, original, parent, false, {}, {});
}

// Position and rotation are in world space even when a parent is given.
GameObject* spawn(const GameObject& original, const Vector3& position, const Quaternion& rotation, Transform* parent) {
  if (original.destroyed()) return nullptr;
  GameObject* copy = EngineInternals::cloneHierarchy(original, targetScene(parent), false);
  return finishSpawn(copy, original, parent, true, position, rotation);
}

// An empty template is logged and gives null; otherwise the object overload does the work.
GameObject* spawn(const Template& original, Transform* parent) {
  GameObject* o = original.get();
  if (!o) {
    logError("spawn of an empty template");
    return nullptr;
  }
  return spawn(*o, parent);
}

GameObject* spawn(const Template& original, const Vector3& position, const Quaternion& rotation, Transform* parent) {
  GameObject* o = original.get();
  if (!o) {
    logError("spawn of an empty template");
    return nullptr;
  }
  return spawn(*o, position, rotation, parent);
}

}  // namespace hc
