/*
 * Renders depth as seen from the light into one texture split into side-by-side squares, one per
 * cascade, and supplies the GLSL that reads it back. init has to succeed before render, which
 * reuses the programs, texture and framebuffer made there. For each cascade render selects a
 * program and its matrix, and leaves binding and drawing the meshes to the two callbacks. The
 * sampling code writes the layout as literal numbers (3 squares of 1024 texels), which must agree
 * with kShadowCascades and kShadowResolution.
 */
#include "engine/render/gl_shadow_map.h"

#include "engine/render/gl_program.h"
#include "engine/render/gl_skinning.h"

namespace hc {

namespace {

const char* kDepthVs = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * (mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0)); })";

// The instance matrix sits at 5..8 here, because kSkinningGlsl, inserted between this head and the
// body, takes 3 and 4 for joints and weights.
const char* kSkinnedDepthVsHead = R"(#version 300 es
precision highp float;
precision highp int;
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 5) in vec4 iM0;
layout(location = 6) in vec4 iM1;
layout(location = 7) in vec4 iM2;
layout(location = 8) in vec4 iM3;
)";

const char* kSkinnedDepthVsBody = R"(
uniform mat4 uLightViewProj;
void main() {
  vec3 p, n;
  skinVertex(aPos, aNormal, p, n);
  gl_Position = uLightViewProj * (mat4(iM0, iM1, iM2, iM3) * vec4(p, 1.0));
})";

const char* kDepthFs = R"(#version 300 es
precision mediump float;
void main() {})";

}  // namespace

const char* kShadowSampleGlsl = R"(
uniform highp sampler2DShadow uShadowMap;
uniform mat4 uCascadeViewProj[3];
uniform vec3 uCascadeEnd;     // metres from the eye where cascades 0, 1, 2 end
uniform float uCascadeCount;  // 0: no shadows
float sunShadow(vec3 world, float dist, vec3 n) {
  if (uCascadeCount < 0.5 || dist > uCascadeEnd[int(uCascadeCount) - 1]) return 1.0;
  int c = dist < uCascadeEnd.x ? 0 : (dist < uCascadeEnd.y || uCascadeCount < 2.5 ? 1 : 2);
  c = min(c, int(uCascadeCount) - 1);
  // Pushed along the normal by about a texel of the cascade, against acne on lit faces.
  float texelMetres = (c == 0 ? uCascadeEnd.x : (c == 1 ? uCascadeEnd.y : uCascadeEnd.z)) * 2.0 / 1024.0;
  vec4 p = uCascadeViewProj[c] * vec4(world + n * texelMetres * 1.5, 1.0);
  vec3 q = p.xyz / p.w * 0.5 + 0.5;
  if (q.x <= 0.0 || q.x >= 1.0 || q.y <= 0.0 || q.y >= 1.0 || q.z >= 1.0) return 1.0;
  q.x = (q.x + float(c)) / 3.0;
  float bias = 0.0006 * float(c + 1);
  vec2 t = vec2(1.0 / 3072.0, 1.0 / 1024.0);
  float s = texture(uShadowMap, vec3(q.xy + vec2(-0.5, -0.5) * t, q.z - bias));
  s += texture(uShadowMap, vec3(q.xy + vec2(0.5, -0.5) * t, q.z - bias));
  s += texture(uShadowMap, vec3(q.xy + vec2(-0.5, 0.5) * t, q.z - bias));
  s += texture(uShadowMap, vec3(q.xy + vec2(0.5, 0.5) * t, q.z - bias));
  float fade = smoothstep(0.85, 1.0, dist / uCascadeEnd[int(uCascadeCount) - 1]);
  return mix(s * 0.25, 1.0, fade);
}
)";

GlShadowMap::~GlShadowMap() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (depth_) glDeleteTextures(1, &depth_);
  if (program_) glDeleteProgram(program_);
  if (skinnedProgram_) glDeleteProgram(skinnedProgram_);
}

bool GlShadowMap::init(std::string& problem) {
  program_ = linkProgram(kDepthVs, kDepthFs, problem);
  if (!program_) return false;
  const std::string skinnedVs = std::string(kSkinnedDepthVsHead) + kSkinningGlsl + kSkinnedDepthVsBody;
  skinnedProgram_ = linkProgram(skinnedVs.c_str(), kDepthFs, problem);
  if (!skinnedProgram_) return false;
  skinnedViewProj_ = glGetUniformLocation(skinnedProgram_, "uLightViewProj");
  // glUniform1i writes to the program in use, hence the bind. The palette's unit never changes, so
  // setting it once is enough.
  glUseProgram(skinnedProgram_);
  glUniform1i(glGetUniformLocation(skinnedProgram_, "uSkinPalette"), 1);
  glUseProgram(0);
  viewProj_ = glGetUniformLocation(program_, "uLightViewProj");
  glGenTextures(1, &depth_);
  glBindTexture(GL_TEXTURE_2D, depth_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowResolution * kShadowCascades, kShadowResolution, 0,
               GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A sampler2DShadow gives defined results only with comparison enabled. LEQUAL then yields 1
  // where the tested depth is no farther than the stored one.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_, 0);
  // There is no colour attachment, so colour writes and reads are switched off.
  GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    problem = "the shadow map's framebuffer is incomplete";
    return false;
  }
  return true;
}

int GlShadowMap::render(const FrameView& view, const std::vector<DrawBatch>& casters, const std::function<void(const DrawBatch&)>& draw,
                        const std::vector<SkinnedBatch>& skinned, const std::function<void(const SkinnedBatch&)>& drawSkinned) {
  if (view.shadows.count == 0) return 0;
  int calls = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, kShadowResolution * kShadowCascades, kShadowResolution);
  // glClear obeys the depth mask, so writing is enabled first. It ignores the viewport, so one
  // clear empties the squares of all cascades.
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depth slightly away from the light, more on steep slopes, so that lit faces
  // do not shadow themselves.
  glPolygonOffset(1.5f, 2.0f);
  for (int c = 0; c < view.shadows.count; ++c) {
    // Confines the cascade to its own square: at a resolution of 1024, cascade 2 starts at x =
    // 2048.
    glViewport(c * kShadowResolution, 0, kShadowResolution, kShadowResolution);
    // Selected again for each cascade, since the skinned pass of the one before leaves its own
    // program bound.
    glUseProgram(program_);
    glUniformMatrix4fv(viewProj_, 1, GL_FALSE, view.shadows.viewProjection[size_t(c)].m);
    for (const DrawBatch& b : casters) {
      draw(b);
      ++calls;
    }
    // People's shadows matter near the eye; the far cascade leaves them out.
    if (skinned.empty() || c >= 2) continue;
    glUseProgram(skinnedProgram_);
    glUniformMatrix4fv(skinnedViewProj_, 1, GL_FALSE, view.shadows.viewProjection[size_t(c)].m);
    for (const SkinnedBatch& b : skinned) {
      drawSkinned(b);
      ++calls;
    }
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  // Only the framebuffer binding and the polygon offset are put back. Viewport, program and depth
  // state stay as set here, so the next pass sets its own.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return calls;
}

}  // namespace hc
