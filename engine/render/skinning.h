// Skinned bodies in a frame: one instance per body and mesh part, grouped into instanced
// batches by mesh, part and texture, and the joint palettes of every body packed one after the
// other (3 RGBA texels per joint: the rows of joint * inverse bind). Built on the CPU, the same
// headless; lists grow once and are then reused.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/render.h"

namespace hc {

struct SkinnedInstance {
  float model[16];
  float tint[4];
  float palette[4];              // [0]: the body's first palette texel
};

struct SkinnedBatch {
  const SkinnedMesh* mesh = nullptr;
  const Material* material = nullptr;
  const Texture* texture = nullptr;
  uint32_t part = 0;
  uint32_t firstInstance = 0;
  uint32_t instanceCount = 0;
};

// Where a vertex lands for a palette (12 floats per joint, as the shader reads it): the CPU
// twin of the GPU skinning, for tests and picking.
Vector3 skinnedPosition(const SkinnedVertex& v, const float* palette);

class SkinnedFrame {
public:
  static constexpr int kPaletteWidth = 1024;   // texels per row of the palette texture

  void clear();
  // Takes the renderer when it draws a skinned mesh (true); false leaves it to the rigid path.
  bool collect(Renderer& renderer);
  // Sorts the instances into batches; call once after the last collect.
  void finish();

  const std::vector<SkinnedBatch>& batches() const { return batches_; }
  const std::vector<SkinnedInstance>& instances() const { return sorted_; }
  const std::vector<float>& palettes() const { return palettes_; }   // 4 floats per texel, whole rows
  int paletteRows() const { return int(palettes_.size() / (4 * size_t(kPaletteWidth))); }
  int bodies() const { return bodies_; }
  int triangles() const { return triangles_; }

private:
  struct Item {
    const SkinnedMesh* mesh;
    const Texture* texture;
    const Material* material;
    uint32_t part;
    uint32_t instance;
  };
  std::vector<Item> items_;
  std::vector<SkinnedInstance> instances_, sorted_;
  std::vector<SkinnedBatch> batches_;
  std::vector<float> palettes_;
  size_t usedTexels_ = 0;
  int bodies_ = 0;
  int triangles_ = 0;
};

}  // namespace hc
