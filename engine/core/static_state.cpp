// The registry of static-state resets.
#include "engine/core/static_state.h"

#include <vector>

#include "platform/engine.h"

namespace hc {

namespace {
struct StaticReset {
  const char* name;
  void (*reset)();
};
// Built on first use, so registering during static initialization works whatever order the source
// files start in.
std::vector<StaticReset>& resets() {
  static std::vector<StaticReset> r;
  return r;
}
}  // namespace

// The pointer is kept, not the text, so name must outlive the registry.
void registerStaticReset(const char* name, void (*reset)()) { resets().push_back({name, reset}); }

void resetStaticState() {
  for (const StaticReset& r : resets()) r.reset();
}

}  // namespace hc
