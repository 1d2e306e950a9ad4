// A read-only view of parsed JSON with the few operations the loaders use.
//
// Scene files are parsed with simdjson: building a general-purpose JSON document for a
// 10,000-object scene cost more than the whole load may take. The view reads simdjson's
// document in place; it stays valid as long as the JsonDocument it came from.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

namespace hc {

class JsonView {
public:
  JsonView() = default;   // reads as null
  explicit JsonView(simdjson::dom::element e) : element_(e), valid_(true) {}

  bool is_null() const { return !valid_ || type() == simdjson::dom::element_type::NULL_VALUE; }
  bool is_object() const { return valid_ && type() == simdjson::dom::element_type::OBJECT; }
  bool is_array() const { return valid_ && type() == simdjson::dom::element_type::ARRAY; }
  bool is_string() const { return valid_ && type() == simdjson::dom::element_type::STRING; }
  bool is_boolean() const { return valid_ && type() == simdjson::dom::element_type::BOOL; }
  bool is_number_integer() const {
    return valid_ && (type() == simdjson::dom::element_type::INT64 || type() == simdjson::dom::element_type::UINT64);
  }
  bool is_number() const { return is_number_integer() || (valid_ && type() == simdjson::dom::element_type::DOUBLE); }
  bool is_number_unsigned() const {
    if (!valid_) return false;
    if (type() == simdjson::dom::element_type::UINT64) return true;
    return type() == simdjson::dom::element_type::INT64 && int64_t(element_) >= 0;
  }

  // Callers check the kind first, as with any JSON library.
  template <class T> T get() const {
    if constexpr (std::is_same_v<T, bool>) return bool(element_);
    else if constexpr (std::is_same_v<T, std::string>) return std::string(std::string_view(element_));
    else if constexpr (std::is_same_v<T, double>) {
      switch (type()) {
        case simdjson::dom::element_type::INT64: return double(int64_t(element_));
        case simdjson::dom::element_type::UINT64: return double(uint64_t(element_));
        default: return double(element_);
      }
    } else if constexpr (std::is_same_v<T, unsigned long long>) {
      return type() == simdjson::dom::element_type::UINT64 ? uint64_t(element_) : uint64_t(int64_t(element_));
    } else if constexpr (std::is_integral_v<T>) {
      return type() == simdjson::dom::element_type::UINT64 ? T(uint64_t(element_)) : T(int64_t(element_));
    }
  }

  bool contains(std::string_view key) const {
    if (!is_object()) return false;
    simdjson::dom::element e;
    return simdjson::dom::object(element_).at_key(key).get(e) == simdjson::SUCCESS;
  }
  JsonView operator[](std::string_view key) const {
    simdjson::dom::element e;
    if (is_object() && simdjson::dom::object(element_).at_key(key).get(e) == simdjson::SUCCESS) return JsonView(e);
    return {};
  }
  JsonView value(std::string_view key, JsonView fallback) const { return contains(key) ? (*this)[key] : fallback; }
  size_t size() const {
    if (is_array()) return simdjson::dom::array(element_).size();
    if (is_object()) return simdjson::dom::object(element_).size();
    return 0;
  }
  // Array elements in order (indexing simdjson's arrays walks them, so take them all once).
  std::vector<JsonView> elements() const {
    std::vector<JsonView> out;
    if (is_array())
      for (simdjson::dom::element e : simdjson::dom::array(element_)) out.emplace_back(e);
    return out;
  }
  JsonView operator[](size_t index) const {
    simdjson::dom::element e;
    if (is_array() && simdjson::dom::array(element_).at(index).get(e) == simdjson::SUCCESS) return JsonView(e);
    return {};
  }
  std::string dump() const { return valid_ ? simdjson::minify(element_) : "null"; }

  // Iterates an object's members (key() and value()) or an array's elements (*it).
  class Iterator {
  public:
    Iterator(simdjson::dom::object::iterator o) : object_(o), isObject_(true) {}
    Iterator(simdjson::dom::array::iterator a) : array_(a) {}
    std::string key() const { return std::string(object_.key()); }
    JsonView value() const { return JsonView(object_.value()); }
    JsonView operator*() const { return isObject_ ? value() : JsonView(*array_); }
    Iterator& operator++() {
      if (isObject_) ++object_;
      else ++array_;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return isObject_ ? object_ != o.object_ : array_ != o.array_; }
    bool operator==(const Iterator& o) const { return !(*this != o); }

  private:
    simdjson::dom::object::iterator object_{};
    simdjson::dom::array::iterator array_{};
    bool isObject_ = false;
  };
  Iterator begin() const {
    if (is_object()) return Iterator(simdjson::dom::object(element_).begin());
    if (is_array()) return Iterator(simdjson::dom::array(element_).begin());
    return Iterator(simdjson::dom::array::iterator{});
  }
  Iterator end() const {
    if (is_object()) return Iterator(simdjson::dom::object(element_).end());
    if (is_array()) return Iterator(simdjson::dom::array(element_).end());
    return Iterator(simdjson::dom::array::iterator{});
  }

private:
  simdjson::dom::element_type type() const { return element_.type(); }
  simdjson::dom::element element_;
  bool valid_ = false;
};

// A parsed text and the parser that owns its memory (one document per parser).
struct JsonDocument {
  std::unique_ptr<simdjson::dom::parser> parser;
  JsonView root;
};

}  // namespace hc
