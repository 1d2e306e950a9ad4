// Skinned renderers (binding their skeleton to the pose source), generated models on mesh
// filters, turning wheels and flashing light bars.
#include <cmath>

#include "engine/render/render_system.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/render.h"

namespace hc {

HC_REGISTER_COMPONENT(WheelSpin);
HC_REGISTER_COMPONENT(FlashingLights);

const Mesh& MeshFilter::mesh() const {
  if (!model.empty())
    if (std::shared_ptr<Mesh> m = model.get()) return *m;   // the asset cache keeps it alive
  return *Mesh::of(shape);
}

const SkinnedMesh* SkinnedMeshRenderer::skinnedMesh() const {
  if (mesh.name != loadedName_) {
    loadedName_ = mesh.name;
    loaded_ = mesh.get();   // a bad file logged why; the shape is drawn instead
  }
  return loaded_.get();
}

AnimationController* SkinnedMeshRenderer::poseSource() const {
  const SkinnedMesh* m = skinnedMesh();
  if (!m) return nullptr;
  AnimationController* a = getComponentInParent<AnimationController>();
  if (!a) return nullptr;
  // The first renderer to ask binds its skeleton; others of the same skeleton share the pose.
  if (!a->skeleton()) a->useSkeleton(m->skeleton, &gameObject());
  return a->skeleton() == m->skeleton.get() ? a : nullptr;
}

void SkinnedMeshRenderer::onActivated() {
  Renderer::onActivated();
  poseSource();
}

// ---------------------------------------------------------------- wheels and light bars

void WheelSpin::onActivated() {
  rest_ = transform().localRotation();
  placed_ = false;
}

void WheelSpin::onLateFrame() {
  Transform& t = transform();
  Vector3 now = t.position();
  float degrees = idleSpeed * Time::deltaTime();
  if (placed_ && radius > 0) {
    // Along the vehicle's forward (the parent's, the wheel's own when it has none).
    Transform* parent = t.parent();
    Vector3 forward = parent ? parent->forward() : t.forward();
    degrees += Vector3::dot(now - last_, forward) / radius * 57.29578f;
  }
  last_ = now;
  placed_ = true;
  angle_ = std::fmod(angle_ + degrees, 360.0f);
  t.setLocalRotation(rest_ * Quaternion::euler(angle_, 0, 0));
}

void FlashingLights::onFrame() {
  Renderer* r = getComponent<Renderer>();
  if (!r) return;
  clock_ += Time::deltaTime() * flashesPerSecond;
  clock_ = std::fmod(clock_, 2.0f);
  // A double blink per half: on, off, on, then the other side.
  const float phase = clock_ - std::floor(clock_);
  const bool lit = phase < 0.3f || (phase > 0.45f && phase < 0.75f);
  const bool firstSide = clock_ < 1;
  if (Material* a = first < r->materialCount() ? r->material(first) : nullptr) a->color = lit && firstSide ? firstColor : dimColor;
  if (Material* b = second < r->materialCount() ? r->material(second) : nullptr) b->color = lit && !firstSide ? secondColor : dimColor;
}

}  // namespace hc
