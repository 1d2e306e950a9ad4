#include <algorithm>

#include "platform/minimap.h"

namespace hc {

HC_REGISTER_COMPONENT(MapMarker);

namespace {
std::vector<Ref<MapMarker>>& registry() {
  static std::vector<Ref<MapMarker>> markers;
  return markers;
}
}  // namespace

const std::vector<Ref<MapMarker>>& MapMarker::active() {
  auto& r = registry();
  // Markers of a scene that went without deactivating read empty: drop them here.
  r.erase(std::remove_if(r.begin(), r.end(), [](const Ref<MapMarker>& m) { return !m; }), r.end());
  return r;
}

void MapMarker::onActivated() { registry().push_back(Ref<MapMarker>(this)); }

void MapMarker::onDeactivated() {
  auto& r = registry();
  r.erase(std::remove_if(r.begin(), r.end(), [this](const Ref<MapMarker>& m) { return !m || m.get() == this; }), r.end());
}

}  // namespace hc
