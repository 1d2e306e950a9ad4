// Success or a clear error message: what boundaries (files, store, network) return. `Result<T>`
// carries a value or the Status saying why there is none.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace hc {

struct Status {
  bool ok = true;
  std::string error;
  explicit operator bool() const { return ok; }
  static Status success() { return {}; }
  static Status failure(std::string message) { return {false, std::move(message)}; }
};

template <class T> class Result {
public:
  Result(T value) : value_(std::move(value)) {}                  // NOLINT: a value converts
  Result(Status failure) : status_(std::move(failure)) {         // NOLINT: so does a failure
    if (status_.ok) status_ = Status::failure("no value");       // a success must carry a value
  }
  explicit operator bool() const { return status_.ok; }
  const Status& status() const { return status_; }
  const std::string& error() const { return status_.error; }
  // Only when it holds a value (test it first).
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }

private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace hc
