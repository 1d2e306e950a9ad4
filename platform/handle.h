// Safe handles between objects and components: index plus generation, zero is empty.
//
//   ObjectRef target = someObject;        // from a GameObject*
//   Ref<Transform> t = &someTransform;    // from a component pointer
//   if (GameObject* o = target.get()) ... // empty once the target is destroyed
//
// Testing a handle is O(1): one bounds check and one generation compare. Using an empty handle
// through -> or * is a programming error: in every build it stops the program with a message
// naming the type ("empty handle to Transform used"), never undefined behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace hc {

class GameObject;
class Component;

namespace detail {

// What every object and component carries so that a handle can be made from a pointer.
struct Identity {
  uint32_t idIndex = 0;
  uint32_t idGeneration = 0;
};

struct SlotTable {
  struct Slot {
    void* ptr = nullptr;
    uint32_t generation = 0;
  };
  std::vector<Slot> slots{Slot{}};   // slot 0 is never used, so a zero handle is empty
  std::vector<uint32_t> freeSlots;

  Identity add(void* ptr);
  void remove(const Identity& id);   // later lookups of this identity read empty
  void* lookup(uint32_t index, uint32_t generation) const {
    return (index < slots.size() && slots[index].generation == generation && generation != 0)
               ? slots[index].ptr
               : nullptr;
  }
};

SlotTable& objectSlots();
SlotTable& componentSlots();

// Logs and prints "empty handle to <type> used", then aborts.
[[noreturn]] void emptyHandleUsed(const char* typeName);
template <class T> constexpr const char* handleTypeName() {
  if constexpr (requires { T::kTypeName; }) return T::kTypeName;
  else return "a component";
}

}  // namespace detail

class ObjectRef {
public:
  ObjectRef() = default;
  ObjectRef(std::nullptr_t) {}
  ObjectRef(const GameObject* object);
  GameObject* get() const { return static_cast<GameObject*>(detail::objectSlots().lookup(index_, generation_)); }
  explicit operator bool() const { return get() != nullptr; }
  GameObject* operator->() const {
    GameObject* p = get();
    if (!p) [[unlikely]] detail::emptyHandleUsed("GameObject");
    return p;
  }
  GameObject& operator*() const { return *operator->(); }
  bool operator==(const ObjectRef& o) const { return index_ == o.index_ && generation_ == o.generation_; }
  bool operator==(const GameObject* o) const { return get() == o; }
  void reset() { index_ = generation_ = 0; }

private:
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

// A handle to a component of type T (or of a type derived from T).
template <class T> class Ref {
public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const T* component) {
    if (component) {
      const detail::Identity& id = *static_cast<const detail::Identity*>(component);
      index_ = id.idIndex;
      generation_ = id.idGeneration;
    }
  }
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : Ref(other.get()) {}

  T* get() const {
    return static_cast<T*>(static_cast<Component*>(detail::componentSlots().lookup(index_, generation_)));
  }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const {
    T* p = get();
    if (!p) [[unlikely]] detail::emptyHandleUsed(detail::handleTypeName<T>());
    return p;
  }
  T& operator*() const { return *operator->(); }
  bool operator==(const Ref& o) const { return index_ == o.index_ && generation_ == o.generation_; }
  bool operator==(const T* o) const { return get() == o; }
  void reset() { index_ = generation_ = 0; }

private:
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

}  // namespace hc
