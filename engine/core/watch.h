// Change notices for engine systems that mirror scene objects (physics), so that they hear of
// moves and layer changes instead of polling every object every step. Engine-side only.
//
// A system counts what it follows on an object's transform (watch(t, +1) when it starts,
// watch(t, -1) when it stops); the count is kept for the transform and every one above it,
// across reparenting. A transform whose count is not 0 reports each change of its placement or
// parent (everything below it moved too); an object whose transform count is not 0 reports a
// new layer. Notices come at once, from inside the setter.
#pragma once

#include <cstdint>

#include "platform/engine.h"

namespace hc::detail {

struct SceneWatcher {
  void (*moved)(Transform& t) = nullptr;
  void (*layerChanged)(GameObject& o) = nullptr;
};

// One watcher for the process: the physics module sets it when it starts.
void setSceneWatcher(SceneWatcher watcher);

struct TransformWatch {
  static void watch(Transform& t, int delta);   // on t and every transform above it
  static uint32_t count(const Transform& t) { return t.watched_; }   // followed things on t and below
  // The object layer's setter and the hierarchy's edits (object.cpp) call these.
  static void layerChanged(GameObject& o);
  static void leavingParent(Transform& t);      // before t is taken from its parent
  static void joinedParent(Transform& t);       // after t is placed under its new parent
};

}  // namespace hc::detail
