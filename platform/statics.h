// Static fields readable by name ("Constants.m_CurrentLevel"), so that scenarios and tools can
// check the state that lives outside every scene. A class lists its statics once, next to it:
//
//   HC_STATIC_FIELDS(Constants, m_ChapterSelected, m_CurrentLevel)   // in one .cpp file
//
// Kinds: bool, integers, float, double, std::string. Main-thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace hc {

class StaticFields {
public:
  using Reader = std::function<std::string()>;   // the value as JSON text: 2, true, "text"
  static void add(std::string name, Reader reader);
  static std::optional<std::string> read(std::string_view name);   // nothing for an unknown name
  static std::vector<std::string> names();                         // sorted

  template <class T> static std::string text(const T& value) {
    if constexpr (std::is_same_v<T, bool>) return value ? "true" : "false";
    else if constexpr (std::is_same_v<T, std::string>) return quoted(value);
    else if constexpr (std::is_arithmetic_v<T>) return std::to_string(value);
    else static_assert(sizeof(T) == 0, "static fields are bool, numbers or std::string");
  }

private:
  static std::string quoted(const std::string& s);
};

namespace detail {
template <class T> bool addStatic(const char* owner, const char* field, const T* value) {
  StaticFields::add(std::string(owner) + "." + field, [value] { return StaticFields::text(*value); });
  return true;
}
}  // namespace detail

}  // namespace hc

// Up to twelve fields per declaration; the names are the members' own identifiers.
#define HC_STATIC_FIELDS(Class, ...)                                                                 \
  namespace {                                                                                         \
  [[maybe_unused]] const bool hcStaticFieldsOf##Class = [] {                                          \
    const auto one = [](const char* field, const auto* value) { return ::hc::detail::addStatic(#Class, field, value); }; \
    HC_STATIC_FOR_EACH(one, Class, __VA_ARGS__);                                                      \
    return true;                                                                                      \
  }();                                                                                                \
  }
#define HC_STATIC_CALL(one, Class, f) one(#f, &Class::f);
#define HC_STATIC_FE_1(one, C, a) HC_STATIC_CALL(one, C, a)
#define HC_STATIC_FE_2(one, C, a, ...) HC_STATIC_CALL(one, C, a) HC_STATIC_FE_1(one, C, __VA_ARGS__)
#define HC_STATIC_FE_3(one, C, a, ...) HC_STATIC_CALL(one, C, a) HC_STATIC_FE_2(one, C, __VA_ARGS__)
#define HC_STATIC_FE_4(one, C, a, ...) HC_STATIC_CALL(one, C, a) HC_STATIC_FE_3(one, C, __VA_ARGS__)
#define HC_STATIC_FE_5(one, C, a, ...) HC_STATIC_CALL(one, C, a) HC_STATIC_FE_4(one, C, __VA_ARGS__)
#define HC_STATIC_FE_6(one, C, a, ...) HC_STATIC_CALL(one, C, a) HC_STATIC_FE_5(one, C, __VA_ARGS__)
#define HC_STATIC_FE_7(one, C, a, ...) HC_STATIC_CALL(one, C, a) HC_STATIC_FE_6(one, C, __VA_ARGS__)
#define HC_STATIC_FE_8(one, C, a, ...) HC_STATIC_CALL(one, C, a) HC_STATIC_FE_7(one, C, __VA_ARGS__)
#define HC_STATIC_FE_9(one, C, a, ...) HC_STATIC_CALL(one, C, a) HC_STATIC_FE_8(one, C, __VA_ARGS__)
#define HC_STATIC_FE_10(one, C, a, ...) HC_STATIC_CALL(one, C, a) HC_STATIC_FE_9(one, C, __VA_ARGS__)
#define HC_STATIC_FE_11(one, C, a, ...) HC_STATIC_CALL(one, C, a) HC_STATIC_FE_10(one, C, __VA_ARGS__)
#define HC_STATIC_FE_12(one, C, a, ...) HC_STATIC_CALL(one, C, a) HC_STATIC_FE_11(one, C, __VA_ARGS__)
#define HC_STATIC_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, N, ...) N
#define HC_STATIC_FOR_EACH(one, C, ...)                                                                       \
  HC_STATIC_PICK(__VA_ARGS__, HC_STATIC_FE_12, HC_STATIC_FE_11, HC_STATIC_FE_10, HC_STATIC_FE_9, HC_STATIC_FE_8, \
                 HC_STATIC_FE_7, HC_STATIC_FE_6, HC_STATIC_FE_5, HC_STATIC_FE_4, HC_STATIC_FE_3, HC_STATIC_FE_2,  \
                 HC_STATIC_FE_1)(one, C, __VA_ARGS__)
