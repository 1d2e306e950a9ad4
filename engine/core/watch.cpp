// Change notices for the systems that mirror scene objects.
#include "engine/core/watch.h"

#include <cassert>

namespace hc {

namespace detail {

namespace {
SceneWatcher g_watcher;   // constant-initialised: safe to set from any static initialiser
}  // namespace

void setSceneWatcher(SceneWatcher watcher) { g_watcher = watcher; }

void TransformWatch::watch(Transform& t, int delta) {
  for (Transform* p = &t; p; p = p->parent_) {
    assert((delta >= 0 || p->watched_ >= uint32_t(-delta)) && "watch count below zero");
    p->watched_ = uint32_t(int64_t(p->watched_) + delta);
  }
}

void TransformWatch::layerChanged(GameObject& o) {
  if (o.transform().watched_ && g_watcher.layerChanged) g_watcher.layerChanged(o);
}

void TransformWatch::leavingParent(Transform& t) {
  if (t.watched_ && t.parent_) watch(*t.parent_, -int(t.watched_));
}

void TransformWatch::joinedParent(Transform& t) {
  if (t.watched_ && t.parent_) watch(*t.parent_, int(t.watched_));
}

}  // namespace detail

void Transform::notifyMoved() {
  if (detail::g_watcher.moved) detail::g_watcher.moved(*this);
}

}  // namespace hc
