/*
 * Draws skinned bodies by blending joint matrices in the vertex shader, which fetches them from a
 * float texture. uploadFrame moves the frame's palettes into that texture and its instances into
 * one shared buffer; drawBatch then points the instance attributes at one batch's run and draws
 * one part of its mesh. draw does both with the lit program, while a depth pass can call
 * uploadFrame and then drawBatch under a program of its own. Meshes reach the GPU on first use and
 * stay cached until destruction. init has to succeed before any of this.
 */
#include "engine/render/gl_skinning.h"

#include <algorithm>

#include "engine/render/gl_program.h"

namespace hc {

// A joint takes three texels, the rows of a 3x4 matrix, and iPalette.x is the texel index where
// the body's joints begin. With base 1020, joint 2 starts at texel 1026, which is column 2 of row
// 1. The 1024 must equal SkinnedFrame::kPaletteWidth. The weights are not normalised here, so they
// have to add up to 1 or the body changes size.
const char* const kSkinningGlsl = R"(
layout(location = 3) in uvec4 aJoints;
layout(location = 4) in vec4 aWeights;
layout(location = 10) in vec4 iPalette;
uniform highp sampler2D uSkinPalette;
vec4 paletteTexel(int i) { return texelFetch(uSkinPalette, ivec2(i % 1024, i / 1024), 0); }
void skinVertex(vec3 position, vec3 normal, out vec3 p, out vec3 n) {
  int base = int(iPalette.x + 0.5);
  vec4 r0 = vec4(0.0), r1 = vec4(0.0), r2 = vec4(0.0);
  for (int k = 0; k < 4; ++k) {
    float w = aWeights[k];
    if (w <= 0.0) continue;
    int t = base + int(aJoints[k]) * 3;
    r0 += paletteTexel(t) * w;
    r1 += paletteTexel(t + 1) * w;
    r2 += paletteTexel(t + 2) * w;
  }
  vec4 q = vec4(position, 1.0);
  p = vec3(dot(r0, q), dot(r1, q), dot(r2, q));
  n = vec3(dot(r0.xyz, normal), dot(r1.xyz, normal), dot(r2.xyz, normal));
}
)";

namespace {

// The head is a separate string because #version must come first in the source, ahead of the
// shared skinning code. Locations 3, 4 and 10 are left free for that code.
const char* kSkinnedVsHead = R"(#version 300 es
precision highp float;
precision highp int;
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 5) in vec4 iM0;
layout(location = 6) in vec4 iM1;
layout(location = 7) in vec4 iM2;
layout(location = 8) in vec4 iM3;
layout(location = 9) in vec4 iTint;
)";

// Bends the vertex in the mesh's own space first and places it with the instance matrix
// afterwards. The normal is left unnormalised, as the fragment shader does that after
// interpolation.
const char* kSkinnedVsBody = R"(
uniform mat4 uViewProj;
uniform vec2 uUvOffset;
uniform vec2 uUvScale;
out vec3 vNormal;
out vec2 vUv;
out vec4 vTint;
out vec3 vWorld;
void main() {
  vec3 p, n;
  skinVertex(aPos, aNormal, p, n);
  mat4 m = mat4(iM0, iM1, iM2, iM3);
  vec4 w = m * vec4(p, 1.0);
  vWorld = w.xyz;
  vNormal = mat3(m) * n;
  vUv = aUv * uUvScale + uUvOffset;
  vTint = iTint;
  gl_Position = uViewProj * w;
})";

// Characters get a softer, rounder light than the city: wrapped diffuse, a sky-to-ground
// ambient, a little gloss and a rim that lifts them off the background.
const char* kSkinnedFs = R"(#version 300 es
precision highp float;
in vec3 vNormal;
in vec2 vUv;
in vec4 vTint;
in vec3 vWorld;
uniform sampler2D uTex;
uniform float uHasTex;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform vec3 uFog;
out vec4 oColor;
void main() {
  vec4 base = vTint;
  if (uHasTex > 0.5) base *= texture(uTex, vUv);
  vec3 n = normalize(vNormal);
  vec3 toLight = -normalize(uLightDir);
  vec3 toEye = normalize(uEye - vWorld);
  float wrap = clamp((dot(n, toLight) + 0.35) / 1.35, 0.0, 1.0);
  vec3 ambient = uAmbient * mix(0.7, 1.1, 0.5 + 0.5 * n.y);
  float gloss = pow(max(dot(n, normalize(toLight + toEye)), 0.0), 28.0) * 0.12;
  float rim = pow(1.0 - max(dot(n, toEye), 0.0), 3.0) * 0.16;
  vec3 lit = base.rgb * (ambient + uLightColor * wrap * 0.78) + uLightColor * (gloss + rim);
  // A soft shoulder instead of a hard clip keeps bright suits from burning out.
  vec3 c = lit / (1.0 + 0.18 * max(lit - 0.6, 0.0));
  if (uFog.z > 0.5) {
    float f = clamp((distance(vWorld, uEye) - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0);
    c = mix(c, uFogColor, f);
  }
  oColor = vec4(c, base.a);
})";

}  // namespace

// Makes GL calls, so the context that created these names has to be current when the object is
// destroyed.
GlSkinning::~GlSkinning() {
  for (auto& [mesh, g] : meshes_) {
    glDeleteVertexArrays(1, &g.vao);
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ibo);
  }
  if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
  if (paletteTex_) glDeleteTextures(1, &paletteTex_);
  if (program_) glDeleteProgram(program_);
}

// Keeps the `texture` callback for later draws, so whatever it captures has to outlive this
// object. Fails only when the program does not build.
bool GlSkinning::init(std::function<GLuint(const Texture*)> texture, std::string& problem) {
  texture_ = std::move(texture);
  std::string vs = std::string(kSkinnedVsHead) + kSkinningGlsl + kSkinnedVsBody;
  program_ = linkProgram(vs.c_str(), kSkinnedFs, problem);
  if (!program_) return false;
  // A uniform the linker dropped gives -1, and GL ignores writes to that location.
  auto u = [&](const char* n) { return glGetUniformLocation(program_, n); };
  viewProj_ = u("uViewProj");
  palette_ = u("uSkinPalette");
  tex_ = u("uTex");
  hasTex_ = u("uHasTex");
  lightDir_ = u("uLightDir");
  lightColor_ = u("uLightColor");
  ambient_ = u("uAmbient");
  eye_ = u("uEye");
  fogColor_ = u("uFogColor");
  fog_ = u("uFog");
  uvOffset_ = u("uUvOffset");
  uvScale_ = u("uUvScale");
  glGenBuffers(1, &instanceVbo_);
  glGenTextures(1, &paletteTex_);
  glBindTexture(GL_TEXTURE_2D, paletteTex_);
  // 32-bit float textures cannot be filtered in ES 3.0, and this one has no mipmaps. With any
  // other filter it would be incomplete and the fetches useless.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  meshes_.reserve(32);
  return true;
}

// Looks the mesh up by address and uploads it once, so later changes to its vertices or indices do
// not reach the GPU. The returned reference survives later insertions, as unordered_map does not
// move its elements.
const GlSkinning::GpuMesh& GlSkinning::gpuMesh(const SkinnedMesh* m) {
  auto it = meshes_.find(m);
  if (it != meshes_.end()) return it->second;
  GpuMesh g;
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ibo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m->vertices.size() * sizeof(SkinnedVertex)), m->vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m->indices.size() * sizeof(uint32_t)), m->indices.data(), GL_STATIC_DRAW);
  const GLsizei stride = sizeof(SkinnedVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SkinnedVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SkinnedVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SkinnedVertex, uv)));
  glEnableVertexAttribArray(3);
  // The integer variant is required: the shader reads joints as uvec4, and the plain call would
  // convert them to floats.
  glVertexAttribIPointer(3, 4, GL_UNSIGNED_BYTE, stride, reinterpret_cast<void*>(offsetof(SkinnedVertex, joints)));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SkinnedVertex, weights)));
  // Locations 5..10 advance once per instance. Their pointers are missing here because drawBatch
  // sets them for each run.
  for (GLuint a = 5; a <= 10; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  // Unbinding keeps a later index buffer bind from altering this vertex array.
  glBindVertexArray(0);
  return meshes_.emplace(m, g).first->second;
}

// Replaces the contents of the palette texture and instance buffer, so it has to run before the
// drawBatch calls of the same frame.
void GlSkinning::uploadFrame(const SkinnedFrame& frame) {
  const int rows = frame.paletteRows();
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, paletteTex_);
  // Grows at least twofold to keep reallocations rare: with 10 rows held and 12 needed, 20 are
  // allocated. The old contents are lost, which is harmless because the frame is uploaded whole
  // below.
  if (rows > paletteRows_) {
    paletteRows_ = std::max(rows, paletteRows_ * 2);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, SkinnedFrame::kPaletteWidth, paletteRows_, 0, GL_RGBA, GL_FLOAT, nullptr);
  }
  // Whole rows are sent, so palettes() has to hold kPaletteWidth * rows texels, including the
  // unused end of the last row.
  if (rows > 0)
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, SkinnedFrame::kPaletteWidth, rows, GL_RGBA, GL_FLOAT, frame.palettes().data());
  // The palette stays bound on unit 1 for the skinned programs; going back to unit 0 keeps later
  // texture binds from replacing it.
  glActiveTexture(GL_TEXTURE0);
  const auto& inst = frame.instances();
  const size_t bytes = inst.size() * sizeof(SkinnedInstance);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  if (bytes > instanceCapacity_) {
    instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_), nullptr, GL_STREAM_DRAW);
  }
  if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), inst.data());
}

void GlSkinning::drawBatch(const SkinnedBatch& b) {
  const GpuMesh& g = gpuMesh(b.mesh);
  glBindVertexArray(g.vao);
  // glVertexAttribPointer records the buffer bound at the time of the call, and the vertex array
  // does not restore that binding, so the instance buffer is bound first.
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  // No base instance in ES 3.0: point the per-instance attributes at this batch's run.
  const size_t base = size_t(b.firstInstance) * sizeof(SkinnedInstance);
  const GLsizei stride = sizeof(SkinnedInstance);
  // The matrix must be the first 64 bytes of SkinnedInstance, one column per location. If an
  // instance took 96 bytes, firstInstance 5 would put the columns at 480, 496, 512 and 528.
  for (GLuint a = 0; a < 4; ++a)
    glVertexAttribPointer(5 + a, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + a * 16));
  glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + offsetof(SkinnedInstance, tint)));
  glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + offsetof(SkinnedInstance, palette)));
  // The index offset is in bytes: a part starting at index 300 begins at byte 1200.
  const Mesh::Part& part = b.mesh->parts[b.part];
  glDrawElementsInstanced(GL_TRIANGLES, GLsizei(part.indexCount), GL_UNSIGNED_INT,
                          reinterpret_cast<void*>(size_t(part.firstIndex) * sizeof(uint32_t)), GLsizei(b.instanceCount));
}

int GlSkinning::draw(const SkinnedFrame& frame, const FrameView& v) {
  if (frame.batches().empty()) return 0;
  uploadFrame(frame);
  glUseProgram(program_);
  glUniformMatrix4fv(viewProj_, 1, GL_FALSE, v.viewProjection.m);
  Vector3 l = v.lightDirection.normalized();
  glUniform3f(lightDir_, l.x, l.y, l.z);
  glUniform3f(lightColor_, v.lightColor.r, v.lightColor.g, v.lightColor.b);
  glUniform3f(ambient_, v.ambient.r, v.ambient.g, v.ambient.b);
  glUniform3f(eye_, v.eye.x, v.eye.y, v.eye.z);
  glUniform3f(fogColor_, v.fogColor.r, v.fogColor.g, v.fogColor.b);
  // The third component is a switch: the shader applies fog only when it exceeds 0.5.
  glUniform3f(fog_, v.fogStart, v.fogEnd, v.fog ? 1.0f : 0.0f);
  glUniform1i(tex_, 0);
  glUniform1i(palette_, 1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, paletteTex_);
  glActiveTexture(GL_TEXTURE0);
  int draws = 0;
  for (const SkinnedBatch& b : frame.batches()) {
    const Material* m = b.material;
    // Without a material the offset is 0 and the scale 1, which leaves the mesh's coordinates
    // unchanged.
    glUniform2f(uvOffset_, m ? m->mainTextureOffset.x : 0, m ? m->mainTextureOffset.y : 0);
    glUniform2f(uvScale_, m ? m->mainTextureScale.x : 1, m ? m->mainTextureScale.y : 1);
    // At 0 the shader uses the tint alone, so a texture still bound from the batch before has no
    // effect.
    glUniform1f(hasTex_, b.texture ? 1.0f : 0.0f);
    if (b.texture) glBindTexture(GL_TEXTURE_2D, texture_(b.texture));
    drawBatch(b);
    ++draws;
  }
  glBindVertexArray(0);
  return draws;
}

}  // namespace hc
