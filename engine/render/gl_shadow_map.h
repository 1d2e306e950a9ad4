// The sun's cascaded shadow map on OpenGL ES 3.0: one depth texture holding a square per
// cascade side by side, rendered from the casters the render system lists, then sampled with
// hardware comparison (and a few taps) by the lit shader.
//
// Two depth programs: the rigid one reads the lit program's layout (position at 0, the instance
// matrix at 3..6); the skinned one bends the bodies with the skinning code the skinned program
// uses (kSkinningGlsl: joints, weights and palette texture), so people cast their posed shape.
#pragma once

#include <GLES3/gl3.h>

#include <functional>
#include <string>

#include "engine/render/render_system.h"

namespace hc {

class GlShadowMap {
public:
  ~GlShadowMap();
  bool init(std::string& problem);
  // Renders every cascade: the rigid casters through `draw(batch)`, which binds the batch's mesh
  // and instances and draws it, then the skinned bodies through `drawSkinned(batch)` (their
  // palettes already uploaded to texture unit 1). Returns the number of draw calls made.
  int render(const FrameView& view, const std::vector<DrawBatch>& casters, const std::function<void(const DrawBatch&)>& draw,
             const std::vector<SkinnedBatch>& skinned, const std::function<void(const SkinnedBatch&)>& drawSkinned);
  GLuint texture() const { return depth_; }
  GLuint program() const { return program_; }
  GLint viewProjLocation() const { return viewProj_; }

private:
  GLuint fbo_ = 0, depth_ = 0, program_ = 0, skinnedProgram_ = 0;
  GLint viewProj_ = -1, skinnedViewProj_ = -1;
};

// GLSL for the lit fragment shader: `float sunShadow(vec3 world, float viewDistance, vec3 normal)`
// returns 1 in the sun and 0 in shadow; it needs the uniforms it declares.
extern const char* kShadowSampleGlsl;

}  // namespace hc
