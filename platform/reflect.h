// Reflection: each component class declares its fields and operations once, next to the class.
//
//   class Spinner : public Script {
//     HC_COMPONENT(Spinner, Script)
//   public:
//     float speed = 90;
//     Ref<Transform> target;
//     void Spin_Faster();
//     static void reflect(Reflector<Spinner>& r) { r.HC_FIELD(speed).HC_FIELD(target).HC_OP(Spin_Faster); }
//   };
//
// The one declaration serves scene loading, copying templates, event lists and delayed calls by
// operation name, sequences started by name, and the scene checker. Field kinds: bool, int,
// float, std::string, reflected enums, Vector2, Vector3, Quaternion (Euler degrees in data),
// Color, ObjectRef, Ref<T> (also Ref<Script> and Ref<Component>: the object's first script or
// component), Template, Asset<T>, LayerMask, EventList, std::vector of these,
// std::map<std::string, T> (a JSON object by key) and plain records (structs with their own
// static reflect(RecordReflector<R>&)).
//
// Sections: value types used in fields / type descriptions / operations / reflectors.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/sequence.h"
#include "platform/status.h"

namespace hc {

class Component;
struct ComponentType;

// ---------------------------------------------------------------- value types used in fields

// A kind of asset file under assets/<folder>/<name><extension>.
struct AssetKind {
  const char* name;        // "material"
  const char* folder;      // "materials"
  const char* extension;   // ".json", or several in order of preference: ".wav|.ogg"
};

// Resolves asset names to files; refuses names that would leave the assets folder.
class Assets {
public:
  static const std::string& root();                     // the assets folder in use
  static std::string shippedRoot();                     // this build's assets folder (the default)
  static std::string shippedGeneratedRoot();            // this build's generated assets
  static void setRoot(std::string directory);
  // Where build-time generated assets live (sounds, textures); looked in when a file is not
  // under root(). Default: the build's generated/ folder.
  static const std::string& generatedRoot();
  static void setGeneratedRoot(std::string directory);
  // A file under the assets folder: "" and an error for names that are absolute, contain "..",
  // backslashes or control characters, or resolve (through links) outside the folder.
  static std::string resolve(std::string_view relativePath, std::string* error = nullptr);
  // The file of an asset: the first of the kind's extensions that exists (the first one when
  // none does, so that the loader can say what is missing).
  static std::string pathOf(const AssetKind& kind, std::string_view name, std::string* error = nullptr);
  static bool exists(const AssetKind& kind, std::string_view name);
  // How messages name a file under the assets folder in use: "<root>/scenes/Menu.json".
  static std::string displayPath(std::string_view relativePath);
  // Loaded assets are kept for the life of the process, keyed by kind and name; so is a failed
  // load, so that a missing or bad file is read and reported once.
  template <class T> static std::shared_ptr<T> load(const std::string& name);
  static void clearCache();

private:
  static std::shared_ptr<void> cached(const AssetKind& kind, const std::string& name, bool& failed);
  static void store(const AssetKind& kind, const std::string& name, std::shared_ptr<void> asset);
};

// A field naming an asset of type T. T provides:
//   static const AssetKind& assetKind();
//   static std::shared_ptr<T> loadAsset(const std::string& path, Status& status);
template <class T> struct Asset {
  std::string name;
  bool empty() const { return name.empty(); }
  std::shared_ptr<T> get() const { return name.empty() ? nullptr : Assets::load<T>(name); }
};

template <class T> std::shared_ptr<T> Assets::load(const std::string& name) {
  const AssetKind& kind = T::assetKind();
  bool failedBefore = false;
  if (auto hit = cached(kind, name, failedBefore)) return std::static_pointer_cast<T>(hit);
  if (failedBefore) return nullptr;
  std::string error;
  std::string path = pathOf(kind, name, &error);
  std::shared_ptr<T> asset;
  if (!path.empty()) {   // else pathOf logged why
    Status status;
    asset = T::loadAsset(path, status);
  }
  store(kind, name, asset);   // a failure too
  return asset;
}

// A template to spawn copies of: a template file (assets/templates/<name>.json, built once and
// kept hidden) or an object of the scene.
struct Template {
  ObjectRef object;
  GameObject* get() const { return object.get(); }
  explicit operator bool() const { return bool(object); }
};

// A set of layers (bit i is layer i, 0..31).
struct LayerMask {
  uint32_t value = 0;
  bool contains(int layer) const { return layer >= 0 && layer < 32 && (value >> layer) & 1u; }
  static int nameToLayer(std::string_view name);       // -1 when unknown
  static std::string layerToName(int layer);           // "" when unnamed
  static LayerMask getMask(std::initializer_list<std::string_view> names);
  static LayerMask everything() { return {0xffffffffu}; }
};

// The argument an operation is called with by name.
enum class ArgKind : uint8_t { None, Int, Float, Bool, String, Object };
const char* argKindName(ArgKind kind);   // "no argument", "an int", "a float", ... for messages
struct OpArg {
  ArgKind kind = ArgKind::None;
  int i = 0;
  float f = 0;
  bool b = false;
  std::string s;
  ObjectRef o;
};

// An ordered list of calls bound in scene data (target object, optional component type name,
// operation name, optional argument), plus listeners added from code. Invoking calls the
// entries in order, then the listeners; an entry whose target is gone is skipped.
// Operation "setActive" with a bool argument and no component acts on the target object itself.
//
//   onClick.addListener(*this, [this] { Play(); });   // tied to this component: never outlives it
class EventList {
public:
  struct Entry {
    ObjectRef target;
    std::string component;
    std::string operation;
    OpArg arg;
  };
  std::vector<Entry> entries;
  using ListenerId = uint32_t;   // 0 is never an id

  void invoke() const;
  // A listener with an owner runs only while the owner lives and is dropped once it has gone,
  // so one that captures the owner's `this` cannot run after it. Without an owner it stays until
  // removed. A listener removed while the list runs does not run after that.
  ListenerId addListener(const Component& owner, std::function<void()> listener);
  ListenerId addListener(std::function<void()> listener);
  void removeListener(ListenerId id);   // an unknown or removed id: nothing
  void removeAllListeners() { listeners_.clear(); }
  bool empty() const { return entries.empty() && listenerCount() == 0; }
  size_t size() const { return entries.size() + listenerCount(); }
  size_t listenerCount() const;         // those that would run now

private:
  struct Listener {
    ListenerId id = 0;
    bool owned = false;
    Ref<Component> owner;
    std::function<void()> call;
  };
  bool runs(const Listener& l) const;
  ListenerId add(Listener listener);
  mutable std::vector<Listener> listeners_;
  ListenerId lastId_ = 0;
};

// ---------------------------------------------------------------- type descriptions

enum class TypeKind : uint8_t {
  Bool, Int, Float, String, Enum, Vector2, Vector3, Quaternion, Color,
  Object, ComponentRef, Template, Asset, LayerMask, EventList, Array, Record, Map
};

struct TypeDesc;

struct FieldDesc {
  std::string name;
  const TypeDesc* type = nullptr;
  void* (*address)(void* owner) = nullptr;   // owner: the record, or the Component* of a component
};

struct TypeDesc {
  TypeDesc(TypeKind k, std::string n) : kind(k), name(std::move(n)) {}
  TypeKind kind;
  std::string name;                                         // for messages: "float", "Ref<Transform>"
  // Enum: names in value order (value i is names[i]).
  const std::vector<std::string>* enumNames = nullptr;
  int (*enumGet)(const void*) = nullptr;
  void (*enumSet)(void*, int) = nullptr;
  // ComponentRef: the referenced type, and the handle read and written as a component pointer
  // (refSet takes a component of that type, or null).
  const ComponentType& (*componentType)() = nullptr;
  Component* (*refGet)(const void*) = nullptr;
  void (*refSet)(void*, Component*) = nullptr;
  // Asset: the kind of file, and the asset's name in the field.
  const AssetKind& (*assetKind)() = nullptr;
  std::string* (*assetName)(void*) = nullptr;
  // Array and Map: the element (value) type.
  const TypeDesc* element = nullptr;
  // Map: entries by key, in key order.
  void (*mapClear)(void*) = nullptr;
  void* (*mapInsert)(void*, const std::string& key) = nullptr;   // the (new or existing) value
  void (*mapForEach)(const void*, void (*visit)(void* context, const std::string& key, const void* value),
                     void* context) = nullptr;
  // Array.
  size_t (*arraySize)(const void*) = nullptr;
  void (*arrayResize)(void*, size_t) = nullptr;
  void* (*arrayAt)(void*, size_t) = nullptr;
  // Record.
  std::vector<FieldDesc> fields;
  const FieldDesc* findField(std::string_view fieldName) const;
};

template <class T> const TypeDesc& typeOf();

// Enumerations: HC_ENUM_NAMES(LevelType, Rescue, Destroy, ...) after the enum, in namespace hc
// or the enum's own; the enumerators must be 0, 1, 2, ... in the order given.
template <class E> struct EnumNames;   // specialised by HC_ENUM_NAMES
std::vector<std::string> splitEnumNames(const char* list);
#define HC_ENUM_NAMES(E, ...)                                               \
  template <> struct hc::EnumNames<E> {                                      \
    static const std::vector<std::string>& names() {                         \
      static const std::vector<std::string> n = hc::splitEnumNames(#__VA_ARGS__); \
      return n;                                                              \
    }                                                                        \
  };

// ---------------------------------------------------------------- operations

// The bytes of a member function pointer: lets code name a reflected operation by its member.
using MemberKey = std::array<unsigned char, 16>;
template <class M> MemberKey memberKeyOf(M member) {
  static_assert(std::is_member_function_pointer_v<M> && sizeof(M) <= sizeof(MemberKey));
  MemberKey key{};
  std::memcpy(key.data(), &member, sizeof member);
  return key;
}

struct OpDesc {
  std::string name;
  ArgKind arg = ArgKind::None;
  bool returnsSequence = false;
  // Calls the operation; a returned sequence is moved into *sequence (when given).
  void (*invoke)(Component* self, const OpArg& arg, Sequence* sequence) = nullptr;
  MemberKey member{};   // the member function it calls
};

// Everything the engine knows of one component class.
struct ComponentType {
  std::string name;
  Component* (*create)() = nullptr;                  // nullptr for abstract classes
  bool (*isInstance)(const Component*) = nullptr;    // the component is of this class or derived
  std::vector<FieldDesc> fields;                     // base classes' fields first
  std::vector<OpDesc> ops;
  uint32_t steps = 0;                                // which script steps the class overrides
  const FieldDesc* findField(std::string_view fieldName) const;
  const OpDesc* findOp(std::string_view opName) const;
  const OpDesc* findOp(const MemberKey& member) const;
};

// By-name registry of component types (filled by HC_REGISTER_COMPONENT and first uses).
class ComponentRegistry {
public:
  static const ComponentType* find(std::string_view name);
  static void add(const ComponentType& type);
  static std::vector<const ComponentType*> all();
};

Component* createComponentOfType(const ComponentType& type);   // not attached to an object

// Fields and operations by name at run time (tools, the scenario runner, tests). Values are
// JSON text in the scene-file format; references are object paths from the active scene's roots.
std::string readField(Component& component, std::string_view field, Status* status = nullptr);
Status writeField(Component& component, std::string_view field, std::string_view jsonValue);
Status callOperation(Component& component, std::string_view operation, const OpArg& arg = {});

// ---------------------------------------------------------------- reflectors

namespace detail {
template <class M> struct MemberTraits;
template <class C, class T> struct MemberTraits<T C::*> {
  using Class = C;
  using Type = T;
};
// Component fields are reached through a Component*, record fields through the record itself.
template <class C> C* ownerAs(void* owner) {
  if constexpr (std::is_base_of_v<Component, C>) return static_cast<C*>(static_cast<Component*>(owner));
  else return static_cast<C*>(owner);
}
template <auto M> void* fieldAddress(void* owner) {
  return &(ownerAs<typename MemberTraits<decltype(M)>::Class>(owner)->*M);
}

template <class A> constexpr ArgKind argKindOf() {
  using D = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<D, int>) return ArgKind::Int;
  else if constexpr (std::is_same_v<D, float>) return ArgKind::Float;
  else if constexpr (std::is_same_v<D, bool>) return ArgKind::Bool;
  else if constexpr (std::is_same_v<D, std::string>) return ArgKind::String;
  else if constexpr (std::is_same_v<D, GameObject*> || std::is_same_v<D, ObjectRef>) return ArgKind::Object;
  else static_assert(sizeof(D) == 0, "operation arguments are int, float, bool, std::string or GameObject*");
}
template <class A> decltype(auto) argValue(const OpArg& arg) {
  using D = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<D, int>) return arg.i;
  else if constexpr (std::is_same_v<D, float>) return arg.f;
  else if constexpr (std::is_same_v<D, bool>) return arg.b;
  else if constexpr (std::is_same_v<D, std::string>) return (arg.s);
  else if constexpr (std::is_same_v<D, GameObject*>) return arg.o.get();
  else return (arg.o);
}

template <auto F> struct OpTraits;
template <class C, class R, R (C::*F)()> struct OpTraits<F> {
  using Class = C;
  using Result = R;
  static constexpr ArgKind arg = ArgKind::None;
  static R call(C* self, const OpArg&) { return (self->*F)(); }
};
template <class C, class R, class A, R (C::*F)(A)> struct OpTraits<F> {
  using Class = C;
  using Result = R;
  static constexpr ArgKind arg = argKindOf<A>();
  static R call(C* self, const OpArg& a) { return (self->*F)(argValue<A>(a)); }
};
template <auto F> void invokeOp(Component* self, const OpArg& arg, Sequence* out) {
  using T = OpTraits<F>;
  auto* me = static_cast<typename T::Class*>(self);
  if constexpr (std::is_same_v<typename T::Result, Sequence>) {
    Sequence s = T::call(me, arg);
    if (out) *out = std::move(s);
  } else {
    (void)out;
    T::call(me, arg);
  }
}
}  // namespace detail

template <class R> class RecordReflector {
public:
  explicit RecordReflector(std::vector<FieldDesc>& fields) : fields_(fields) {}
  template <auto M> RecordReflector& field(const char* name) {
    using T = std::remove_cvref_t<typename detail::MemberTraits<decltype(M)>::Type>;
    fields_.push_back({name, &typeOf<T>(), &detail::fieldAddress<M>});
    return *this;
  }

private:
  std::vector<FieldDesc>& fields_;
};

template <class C> class Reflector {
public:
  explicit Reflector(ComponentType& type) : type_(type) {}
  template <auto M> Reflector& field(const char* name) {
    using T = std::remove_cvref_t<typename detail::MemberTraits<decltype(M)>::Type>;
    type_.fields.push_back({name, &typeOf<T>(), &detail::fieldAddress<M>});
    return *this;
  }
  template <auto F> Reflector& op(const char* name) {
    using T = detail::OpTraits<F>;
    type_.ops.push_back({name, T::arg, std::is_same_v<typename T::Result, Sequence>, &detail::invokeOp<F>,
                         memberKeyOf(F)});
    return *this;
  }

private:
  ComponentType& type_;
};

// Stringise the member's own identifier so the data key cannot drift from the code.
#define HC_FIELD(member) template field<&Self::member>(#member)
#define HC_OP(member) template op<&Self::member>(#member)

// ---------------------------------------------------------------- typeOf for the field kinds

namespace detail {
const TypeDesc& basicType(TypeKind kind);   // bool .. Color, Object, Template, LayerMask, EventList

template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type { using Element = T; };
template <class T> struct IsStringMap : std::false_type {};
template <class T> struct IsStringMap<std::map<std::string, T>> : std::true_type { using Value = T; };
template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type { using Target = T; };
template <class T> struct IsAsset : std::false_type {};
template <class T> struct IsAsset<Asset<T>> : std::true_type { using Target = T; };
template <class T> concept HasRecordReflect = requires(RecordReflector<T>& r) { T::reflect(r); };
template <class T> concept HasEnumNames = requires { EnumNames<T>::names(); };

template <class T> const ComponentType& componentTypeThunk();   // defined in engine.h
}  // namespace detail

template <class T> const TypeDesc& typeOf() {
  using detail::basicType;
  if constexpr (std::is_same_v<T, bool>) return basicType(TypeKind::Bool);
  else if constexpr (std::is_same_v<T, int>) return basicType(TypeKind::Int);
  else if constexpr (std::is_same_v<T, float>) return basicType(TypeKind::Float);
  else if constexpr (std::is_same_v<T, std::string>) return basicType(TypeKind::String);
  else if constexpr (std::is_same_v<T, Vector2>) return basicType(TypeKind::Vector2);
  else if constexpr (std::is_same_v<T, Vector3>) return basicType(TypeKind::Vector3);
  else if constexpr (std::is_same_v<T, Quaternion>) return basicType(TypeKind::Quaternion);
  else if constexpr (std::is_same_v<T, Color>) return basicType(TypeKind::Color);
  else if constexpr (std::is_same_v<T, ObjectRef>) return basicType(TypeKind::Object);
  else if constexpr (std::is_same_v<T, Template>) return basicType(TypeKind::Template);
  else if constexpr (std::is_same_v<T, LayerMask>) return basicType(TypeKind::LayerMask);
  else if constexpr (std::is_same_v<T, EventList>) return basicType(TypeKind::EventList);
  else if constexpr (std::is_enum_v<T>) {
    static_assert(detail::HasEnumNames<T>, "declare the enum's names with HC_ENUM_NAMES");
    static const TypeDesc d = [] {
      TypeDesc t{TypeKind::Enum, "enum"};
      t.enumNames = &EnumNames<T>::names();
      t.enumGet = [](const void* p) { return int(*static_cast<const T*>(p)); };
      t.enumSet = [](void* p, int v) { *static_cast<T*>(p) = T(v); };
      return t;
    }();
    return d;
  } else if constexpr (detail::IsRef<T>::value) {
    using Target = typename detail::IsRef<T>::Target;
    static const TypeDesc d = [] {
      TypeDesc t{TypeKind::ComponentRef, "component reference"};
      t.componentType = &detail::componentTypeThunk<Target>;
      t.refGet = [](const void* p) -> Component* { return static_cast<const Ref<Target>*>(p)->get(); };
      t.refSet = [](void* p, Component* c) { *static_cast<Ref<Target>*>(p) = Ref<Target>(dynamic_cast<Target*>(c)); };
      return t;
    }();
    return d;
  } else if constexpr (detail::IsAsset<T>::value) {
    using Target = typename detail::IsAsset<T>::Target;
    static const TypeDesc d = [] {
      TypeDesc t{TypeKind::Asset, "asset"};
      t.assetKind = &Target::assetKind;
      t.assetName = [](void* p) { return &static_cast<Asset<Target>*>(p)->name; };
      return t;
    }();
    return d;
  } else if constexpr (detail::IsVector<T>::value) {
    using E = typename detail::IsVector<T>::Element;
    static_assert(!std::is_same_v<E, bool>, "use std::vector<int> for lists of flags");
    static const TypeDesc d = [] {
      TypeDesc t{TypeKind::Array, "array"};
      t.element = &typeOf<E>();
      t.arraySize = [](const void* p) { return static_cast<const T*>(p)->size(); };
      t.arrayResize = [](void* p, size_t n) { static_cast<T*>(p)->resize(n); };
      t.arrayAt = [](void* p, size_t i) -> void* { return &(*static_cast<T*>(p))[i]; };
      return t;
    }();
    return d;
  } else if constexpr (detail::IsStringMap<T>::value) {
    using V = typename detail::IsStringMap<T>::Value;
    static const TypeDesc d = [] {
      TypeDesc t{TypeKind::Map, "map"};
      t.element = &typeOf<V>();
      t.mapClear = [](void* p) { static_cast<T*>(p)->clear(); };
      t.mapInsert = [](void* p, const std::string& key) -> void* { return &(*static_cast<T*>(p))[key]; };
      t.mapForEach = [](const void* p, void (*visit)(void*, const std::string&, const void*), void* context) {
        for (const auto& [key, value] : *static_cast<const T*>(p)) visit(context, key, &value);
      };
      return t;
    }();
    return d;
  } else if constexpr (detail::HasRecordReflect<T>) {
    static const TypeDesc d = [] {
      TypeDesc t{TypeKind::Record, "record"};
      RecordReflector<T> r(t.fields);
      T::reflect(r);
      return t;
    }();
    return d;
  } else {
    static_assert(sizeof(T) == 0, "this field type cannot be reflected");
  }
}

}  // namespace hc
