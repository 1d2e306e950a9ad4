// Private to engine/app: checking and starting web addresses.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace hc {

inline constexpr std::size_t kMaxAddressLength = 2048;

// Why an address must not be opened, or nullptr when it is an acceptable http(s) address.
const char* addressRefusal(std::string_view address);

// Starts `program argument` through the PATH, without a shell and without waiting; a helper
// thread reaps the child so no zombie is left. Returns the child's id, or -1 (and logs) when
// it could not be started.
pid_t spawnDetached(const char* program, const std::string& argument);

}  // namespace hc
