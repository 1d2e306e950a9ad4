// Success or a clear error message: what boundaries (files, store, network) return.
#pragma once

#include <string>

namespace hc {

struct Status {
  bool ok = true;
  std::string error;
  explicit operator bool() const { return ok; }
  static Status success() { return {}; }
  static Status failure(std::string message) { return {false, std::move(message)}; }
};

}  // namespace hc
