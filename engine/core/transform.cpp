// Transforms: placement relative to the parent, and the conversions between local and world.
#include <algorithm>

#include "engine/core/internals.h"

namespace hc {

HC_REGISTER_COMPONENT(Transform);

namespace {
// Undoing a scale of 0 along an axis has no answer; `fallback` is what that axis reads then.
float divideOr(float a, float b, float fallback) { return b != 0 ? a / b : fallback; }
// Divides axis by axis, and an axis with scale 0 reads 0: (4, 6, 2) by (2, 0, 1) gives (2, 0, 2).
Vector3 divideOr0(const Vector3& v, const Vector3& s) {
  return {divideOr(v.x, s.x, 0), divideOr(v.y, s.y, 0), divideOr(v.z, s.z, 0)};
}
}  // namespace

// Computed on each call by walking up the parents; no world value is stored, so the cost grows
// with depth.
Vector3 Transform::position() const {
  return parent_ ? parent_->transformPoint(localPosition_) : localPosition_;
}

Quaternion Transform::rotation() const {
  return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

// Multiplies the scales axis by axis and ignores rotation, so it is only approximate when a
// rotated child sits under unevenly scaled parents.
Vector3 Transform::lossyScale() const {
  return parent_ ? Vector3::scale(parent_->lossyScale(), localScale_) : localScale_;
}

void Transform::setPosition(const Vector3& p) {
  localPosition_ = parent_ ? parent_->inverseTransformPoint(p) : p;
  touch();
}

void Transform::setRotation(const Quaternion& q) {
  // World rotation is parent times local, so the parent's inverse goes on the left. Normalizing
  // keeps rounding errors from building up over repeated turns.
  localRotation_ = (parent_ ? Quaternion::inverse(parent_->rotation()) * q : q).normalized();
  touch();
}

void Transform::setPositionAndRotation(const Vector3& p, const Quaternion& q) {
  setPosition(p);
  setRotation(q);
}

void Transform::translate(const Vector3& delta, Space relativeTo) {
  // In Self space the delta is turned but not scaled, so its length is in world units whatever the
  // object's scale.
  setPosition(position() + (relativeTo == Space::Self ? transformDirection(delta) : delta));
}

void Transform::rotate(const Vector3& eulerDegrees, Space relativeTo) {
  Quaternion q = Quaternion::euler(eulerDegrees);
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (relativeTo == Space::Self) setLocalRotation(localRotation_ * q);
  else setRotation(q * rotation());
}

void Transform::rotate(const Vector3& axis, float degrees, Space relativeTo) {
  Quaternion q = Quaternion::angleAxis(degrees, axis);
  if (relativeTo == Space::Self) setLocalRotation(localRotation_ * q);
  else setRotation(q * rotation());
}

void Transform::rotateAround(const Vector3& point, const Vector3& axis, float degrees) {
  Quaternion q = Quaternion::angleAxis(degrees, axis);
  // Turns the offset from the point, then the object by the same amount. Half a turn about y
  // around the origin takes (1, 0, 0) to (-1, 0, 0).
  setPosition(point + q * (position() - point));
  setRotation(q * rotation());
}

void Transform::lookAt(const Vector3& worldPoint, const Vector3& worldUp) {
  Vector3 d = worldPoint - position();
  if (d.sqrLength() < 1e-12f) return;   // looking at its own position changes nothing
  setRotation(Quaternion::lookRotation(d, worldUp));
}

// Scale, then rotation, then offset, repeated for each parent. With offset (10, 0, 0), scale 2 and
// no rotation, (1, 0, 0) becomes (12, 0, 0).
Vector3 Transform::transformPoint(const Vector3& p) const {
  Vector3 local = localRotation_ * Vector3::scale(localScale_, p) + localPosition_;
  return parent_ ? parent_->transformPoint(local) : local;
}

// Undoes transformPoint in reverse, from the outermost parent inwards: (12, 0, 0) less the offset
// is 2, divided by scale 2 gives 1.
Vector3 Transform::inverseTransformPoint(const Vector3& p) const {
  Vector3 inParent = parent_ ? parent_->inverseTransformPoint(p) : p;
  return divideOr0(Quaternion::inverse(localRotation_) * (inParent - localPosition_), localScale_);
}

Vector3 Transform::transformDirection(const Vector3& d) const { return rotation() * d; }
Vector3 Transform::inverseTransformDirection(const Vector3& d) const { return Quaternion::inverse(rotation()) * d; }

// Like transformPoint without the offsets, so scale and rotation count but position does not.
Vector3 Transform::transformVector(const Vector3& v) const {
  Vector3 local = localRotation_ * Vector3::scale(localScale_, v);
  return parent_ ? parent_->transformVector(local) : local;
}

Vector3 Transform::inverseTransformVector(const Vector3& v) const {
  Vector3 inParent = parent_ ? parent_->inverseTransformVector(v) : v;
  return divideOr0(Quaternion::inverse(localRotation_) * inParent, localScale_);
}

Matrix4x4 Transform::localToWorldMatrix() const {
  Matrix4x4 local = Matrix4x4::trs(localPosition_, localRotation_, localScale_);
  return parent_ ? parent_->localToWorldMatrix() * local : local;
}

// Moves the object, with everything below it, under a new parent or to the roots when null. A
// cycle is logged and refused, and a destroyed parent is ignored.
void Transform::setParent(Transform* newParent, bool worldPlacementStays) {
  if (newParent == parent_) return;
  GameObject& o = gameObject();
  if (newParent && (newParent == this || newParent->isChildOf(*this))) {
    logError("cannot parent ", o.name(), " under its own descendant ", newParent->gameObject().name());
    return;
  }
  if (newParent && newParent->gameObject().destroyed()) return;
  // World values are read while the old parent is still attached; after the removal they could no
  // longer be computed.
  Vector3 p = position();
  Quaternion q = rotation();
  Vector3 s = lossyScale();
  EngineInternals::removeFromParent(o);
  if (newParent) {
    // An object moved under another scene's object (or a template) belongs to it from now on.
    o.sceneId_ = newParent->gameObject().sceneId_;
    o.prototype_ = newParent->gameObject().prototype_;
  }
  EngineInternals::placeInScene(o, newParent);
  if (worldPlacementStays) {
    // These setters convert through the new parent, so they must run after placeInScene.
    setPosition(p);
    setRotation(q);
    Vector3 ps = newParent ? newParent->lossyScale() : Vector3::one();
    // World scale 6 under a parent of scale 2 becomes local 3. On an axis where the parent's scale
    // is 0, the world value itself is kept.
    localScale_ = {divideOr(s.x, ps.x, s.x), divideOr(s.y, ps.y, s.y), divideOr(s.z, ps.z, s.z)};
  }
  touch();
  // Whether the object is active also depends on its new parent, so this runs once the placement
  // is final.
  EngineInternals::propagateActive(o);
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

Transform* Transform::child(int index) const {
  return index >= 0 && index < int(children_.size()) ? children_[size_t(index)] : nullptr;
}

// Follows one name per level through direct children, skipping destroyed ones. An empty path gives
// this transform, and a trailing slash changes nothing: "Gun/" finds "Gun".
Transform* Transform::find(std::string_view path) const {
  const Transform* at = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view name = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : at->children_)
      if (!c->gameObject().destroyed() && c->gameObject().name() == name) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(at);
}

// A transform counts as a child of itself here.
bool Transform::isChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &ancestor) return true;
  return false;
}

int Transform::siblingIndex() const {
  if (!parent_) {
    // Roots are ordered in their scene.
    const GameObject& o = gameObject();
    EngineInternals& e = engineState();
    const auto& roots = e.active.roots;
    auto it = std::find(roots.begin(), roots.end(), &o);
    // A root that is not in the active scene's list reads 0.
    return it == roots.end() ? 0 : int(it - roots.begin());
  }
  auto& c = parent_->children_;
  return int(std::find(c.begin(), c.end(), this) - c.begin());
}

void Transform::setSiblingIndex(int index) {
  std::vector<Transform*>* list = parent_ ? &parent_->children_ : nullptr;
  if (!list) {
    auto& roots = engineState().active.roots;
    auto it = std::find(roots.begin(), roots.end(), &gameObject());
    if (it == roots.end()) return;
    roots.erase(it);
    // Clamped after the removal, so the index means the final position. In A, B, C, moving A to 2
    // gives B, C, A, and so does 99.
    index = std::clamp(index, 0, int(roots.size()));
    roots.insert(roots.begin() + index, &gameObject());
    touch();
    return;
  }
  list->erase(std::find(list->begin(), list->end(), this));
  index = std::clamp(index, 0, int(list->size()));
  list->insert(list->begin() + index, this);
  touch();   // drawing order follows sibling order
}

void Transform::detachChildren() {
  // Each setParent call takes the child out of children_, so the loop walks a copy.
  std::vector<Transform*> kids = children_;
  for (Transform* k : kids) k->setParent(nullptr, true);
}

}  // namespace hc
