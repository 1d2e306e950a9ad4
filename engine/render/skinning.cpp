/*
 * Gathers a frame's skinned renderers into instanced batches with one shared array of joint
 * matrices, and computes the same skinning for a single vertex on the CPU. A frame runs clear(),
 * then collect() per renderer, then finish(). collect() appends unsorted items that refer to
 * instances by index; finish() sorts the items and copies the instances into batch order, so
 * batches() and instances() are empty until then.
 */
#include "engine/render/skinning.h"

#include <algorithm>
#include <cstring>

#include "platform/animation.h"

namespace hc {

Vector3 skinnedPosition(const SkinnedVertex& v, const float* palette) {
  Vector3 out;
  for (int k = 0; k < 4; ++k) {
    // Written as a negated test so a NaN weight is skipped too; with no positive weight the result
    // is the origin.
    if (!(v.weights[k] > 0)) continue;
    const float* m = palette + size_t(v.joints[k]) * 12;
    Vector3 p{m[0] * v.position.x + m[1] * v.position.y + m[2] * v.position.z + m[3],
              m[4] * v.position.x + m[5] * v.position.y + m[6] * v.position.z + m[7],
              m[8] * v.position.x + m[9] * v.position.y + m[10] * v.position.z + m[11]};
    out += p * v.weights[k];
  }
  return out;
}

// palettes_ keeps its size and old contents; only usedTexels_ restarts, so collect() overwrites
// from the front.
void SkinnedFrame::clear() {
  items_.clear();
  instances_.clear();
  sorted_.clear();
  batches_.clear();
  usedTexels_ = 0;
  bodies_ = 0;
  triangles_ = 0;
}

bool SkinnedFrame::collect(Renderer& renderer) {
  auto* r = dynamic_cast<SkinnedMeshRenderer*>(&renderer);
  if (!r) return false;
  const SkinnedMesh* mesh = r->skinnedMesh();
  if (!mesh) return false;
  // Still claimed when disabled, or the rigid path would take it.
  if (!r->enabled()) return true;
  const size_t joints = mesh->skeleton->joints.size();
  const size_t first = usedTexels_;
  usedTexels_ += joints * 3;
  // Rounded up to whole rows: 60 joints use 180 texels, so one row of 1024, or 4096 floats.
  const size_t need = (usedTexels_ + kPaletteWidth - 1) / kPaletteWidth * kPaletteWidth * 4;
  if (palettes_.size() < need) palettes_.resize(need);
  // Taken after the resize, which may move the storage.
  float* out = &palettes_[first * 4];
  const AnimationController* pose = r->poseSource();
  if (pose && pose->skinningPalette().size() == joints * 12) {
    std::memcpy(out, pose->skinningPalette().data(), joints * 12 * sizeof(float));
  } else {
    // No pose: the bind pose, every joint's matrix the identity.
    for (size_t j = 0; j < joints; ++j) {
      float* row = out + j * 12;
      std::memset(row, 0, 12 * sizeof(float));
      row[0] = row[5] = row[10] = 1;
    }
  }
  SkinnedInstance inst;
  Matrix4x4 model = r->transform().localToWorldMatrix();
  std::memcpy(inst.model, model.m, sizeof inst.model);
  inst.palette[0] = float(first);
  inst.palette[1] = inst.palette[2] = inst.palette[3] = 0;
  const int slots = r->materialCount();
  for (uint32_t p = 0; p < mesh->parts.size(); ++p) {
    if (mesh->parts[p].indexCount == 0) continue;
    // Parts beyond the last material slot reuse that slot.
    const Material* m = slots > 0 ? r->sharedMaterial(std::min(int(p), slots - 1)) : nullptr;
    Color tint = m ? m->color * r->color : r->color;
    inst.tint[0] = tint.r;
    inst.tint[1] = tint.g;
    inst.tint[2] = tint.b;
    inst.tint[3] = tint.a;
    items_.push_back({mesh, m ? m->texture() : nullptr, m, p, uint32_t(instances_.size())});
    instances_.push_back(inst);
  }
  ++bodies_;
  return true;
}

void SkinnedFrame::finish() {
  std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
    if (a.texture != b.texture) return a.texture < b.texture;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    if (a.part != b.part) return a.part < b.part;
    // The instance index breaks ties, keeping collection order within a batch.
    return a.instance < b.instance;
  });
  for (const Item& it : items_) {
    if (batches_.empty() || batches_.back().mesh != it.mesh || batches_.back().part != it.part ||
        batches_.back().texture != it.texture)
      batches_.push_back({it.mesh, it.material, it.texture, it.part, uint32_t(sorted_.size()), 0});
    batches_.back().instanceCount++;
    sorted_.push_back(instances_[it.instance]);
    triangles_ += int(it.mesh->parts[it.part].indexCount / 3);
  }
}

}  // namespace hc
