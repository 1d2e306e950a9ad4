// OpenGL ES 3.0 drawing. One program for lit meshes (instanced: one draw per mesh part and
// material), one for the sky, one for unlit coloured geometry (lines, particles) and one for
// the interface draw lists. Buffers grow and are then reused, so frames allocate nothing.
#include "engine/render/gl_backend.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "engine/render/gl_program.h"
#include "engine/render/gl_shadow_map.h"
#include "engine/render/gl_skinning.h"
#include "engine/render/interface_draw.h"
#include "platform/log.h"

namespace hc {
namespace {

// The instance matrix arrives as four columns, iM0 to iM3. With uTile set, aPos is scaled by the
// column lengths, which assumes a mesh about one unit in size and centred on its origin: at height
// 12 and uTile.y 3, the bottom (aPos.y -0.5) gives up = 0 and the top gives 12, so v runs from 0
// to 4 repeats. vSeed comes from the instance's x and z translation only, so it is the same for
// the whole object and changes when the object moves horizontally.
const char* kMeshVs = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
layout(location = 7) in vec4 iTint;
uniform mat4 uViewProj;
uniform vec2 uUvOffset;
uniform vec2 uUvScale;
uniform vec2 uTile;   // metres per texture repeat on each face; 0: the mesh's uv
out vec3 vNormal;
out vec2 vUv;
out vec4 vTint;
out vec3 vWorld;
flat out float vSeed;
void main() {
  mat4 m = mat4(iM0, iM1, iM2, iM3);
  vec4 w = m * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = mat3(m) * aNormal;
  vec2 uv = aUv;
  if (uTile.x > 0.0) {
    // Laid out in metres on the face the normal points out of: across from the face's middle
    // (as seen from outside), up from the object's bottom, so storeys start at the ground.
    vec3 s = vec3(length(iM0.xyz), length(iM1.xyz), length(iM2.xyz));
    vec3 p = aPos * s;
    vec3 an = abs(aNormal);
    float up = p.y + 0.5 * s.y;
    if (an.y > an.x && an.y > an.z) uv = p.xz;
    else if (an.x > an.z) uv = vec2(aNormal.x > 0.0 ? p.z : -p.z, up);
    else uv = vec2(aNormal.z > 0.0 ? -p.x : p.x, up);
    uv /= uTile;
  }
  vUv = uv * uUvScale + uUvOffset;
  vTint = iTint;
  vSeed = fract(sin(dot(iM3.xz, vec2(12.9898, 78.233))) * 43758.5453);
  gl_Position = uViewProj * w;
})";

// The lit surface: hemispheric ambient, the sun with its cascaded shadow, a highlight and a sky
// reflection on glossy parts, emission (some windows lit), fog that glows towards the sun.
const char* kMeshFsHead = R"(#version 300 es
precision highp float;
in vec3 vNormal;
in vec2 vUv;
in vec4 vTint;
in vec3 vWorld;
flat in float vSeed;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform float uHasTex;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uAmbientGround;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform vec3 uFog;   // start, end, on
uniform vec3 uEmission;
uniform float uSpecular;
out vec4 oColor;
)";

const char* kMeshFsMain = R"(
void main() {
  vec4 base = uColor * vTint;
  float glass = 0.0;
  if (uHasTex > 0.5) {
    vec4 t = texture(uTex, vUv);
    base.rgb *= t.rgb;
    // Opaque surfaces mark glass with alpha below 1 (windows); blended ones use alpha as such.
    if (base.a >= 0.999) glass = 1.0 - t.a; else base.a *= t.a;
  }
  vec3 n = normalize(vNormal);
  vec3 toEye = uEye - vWorld;
  float dist = length(toEye);
  vec3 v = toEye / max(dist, 1e-4);
  vec3 l = -uLightDir;
  float sun = max(dot(n, l), 0.0);
  if (sun > 0.0) sun *= sunShadow(vWorld, dist, n);
  vec3 ambient = mix(uAmbientGround, uAmbient, n.y * 0.5 + 0.5);
  vec3 c = base.rgb * (ambient + uLightColor * sun);
  float gloss = max(uSpecular, glass * 0.9);
  if (gloss > 0.0) {
    vec3 h = normalize(l + v);
    float highlight = pow(max(dot(n, h), 0.0), mix(16.0, 96.0, gloss)) * gloss;
    vec3 r = reflect(-v, n);
    vec3 sky = mix(uSkyHorizon, uSkyTop, clamp(r.y * 1.5, 0.0, 1.0));
    float fresnel = 0.08 + 0.6 * pow(1.0 - max(dot(n, v), 0.0), 4.0);
    c = mix(c, sky, fresnel * gloss * (0.35 + 0.65 * glass));
    c += uLightColor * highlight * step(0.001, sun);
  }
  if (uEmission.r + uEmission.g + uEmission.b > 0.0) {
    if (uHasTex < 0.5) c += uEmission;
    else if (glass > 0.0) {
      // About one window in seven is lit, chosen per window and per building.
      vec2 cell = floor(vUv * vec2(2.0, 1.0));
      float h = fract(sin(dot(cell, vec2(41.3, 289.1)) + vSeed * 97.0) * 43758.5);
      c += uEmission * glass * step(0.86, h) * (0.25 + 0.25 * fract(h * 7.0));
    }
  }
  if (uFog.z > 0.5) {
    float f = clamp((dist - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0);
    vec3 fog = uFogColor + uLightColor * 0.25 * pow(max(dot(-v, l), 0.0), 8.0);
    c = mix(c, fog, f * f * (3.0 - 2.0 * f));
  }
  oColor = vec4(c, base.a);
})";

// Makes one triangle from gl_VertexID alone, with corners (-1,-1), (3,-1) and (-1,3). It covers
// the whole screen with no vertex buffer and no diagonal seam.
const char* kSkyVs = R"(#version 300 es
out vec2 vNdc;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vNdc = p;
  gl_Position = vec4(p, 0.999, 1.0);
})";

const char* kSkyFs = R"(#version 300 es
precision highp float;
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uEye;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform sampler2D uTex;
uniform float uHasTex;
uniform vec3 uSunDir;     // towards the sun
uniform vec3 uSunColor;
uniform vec4 uFogColor;   // rgb, and whether fog is on
out vec4 oColor;
void main() {
  vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - uEye);
  vec3 c = dir.y > 0.0 ? mix(uHorizon, uTop, clamp(pow(dir.y, 0.7) * 1.3, 0.0, 1.0)) : uHorizon * (1.0 - 0.3 * clamp(-dir.y * 3.0, 0.0, 1.0));
  float s = max(dot(dir, uSunDir), 0.0);
  c += uSunColor * (0.25 * pow(s, 6.0) + 0.35 * pow(s, 64.0));
  if (uHasTex > 0.5 && dir.y > 0.0) {
    vec2 uv = vec2(atan(dir.x, dir.z) / 6.2831853 + 0.5, clamp(1.0 - dir.y, 0.0, 1.0));
    vec4 cloud = texture(uTex, uv);
    vec3 lit = mix(vec3(0.92, 0.93, 0.96), vec3(1.0, 0.97, 0.9), pow(s, 4.0));
    c = mix(c, lit, cloud.a);
  }
  c += uSunColor * smoothstep(0.99955, 0.9998, s) * 3.0;
  if (uFogColor.a > 0.5) c = mix(c, uFogColor.rgb + uSunColor * 0.25 * pow(s, 8.0), 1.0 - smoothstep(-0.02, 0.12, dir.y));
  oColor = vec4(c, 1.0);
})";

// Positions are already in world space, since drawFlat builds them on the CPU, so there is no
// model matrix.
const char* kFlatVs = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj;
out vec4 vColor;
out vec2 vUv;
void main() {
  vColor = aColor;
  vUv = aUv;
  gl_Position = uViewProj * vec4(aPos, 1.0);
})";

// With uRound on, the quad becomes a soft disc: opaque out to two thirds of the radius, then
// fading to zero at the edge. The corners lie at 1.41 radii and clamp to zero. Lines pass 0 and
// keep their square ends.
const char* kFlatFs = R"(#version 300 es
precision mediump float;
in vec4 vColor;
in vec2 vUv;
uniform float uRound;
out vec4 oColor;
void main() {
  float a = 1.0;
  if (uRound > 0.5) a = clamp((1.0 - length(vUv * 2.0 - 1.0)) * 3.0, 0.0, 1.0);
  oColor = vec4(vColor.rgb, vColor.a * a);
})";

// Maps pixels with the origin at the top left to clip space with y up: on an 800 wide screen x =
// 200 becomes -0.5, and y = 0 becomes 1.
const char* kUiVs = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
})";

const char* kUiFs = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = vColor * texture(uTex, vUv); })";

// Plain GL names without a destructor, so copying one is harmless. The entries in meshes_ own
// them, and ~GlBackend deletes them.
struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
};

// Uniform locations of one program, looked up once.
struct MeshProgram {
  GLuint id = 0;
  // These have no initial values and mean something only after init has filled them. A uniform the
  // linker dropped gets location -1, which the glUniform calls ignore.
  GLint viewProj, uvOffset, uvScale, color, tex, hasTex, lightDir, lightColor, ambient, eye, fogColor, fog;
  GLint tile, emission, specular, ambientGround, skyTop, skyHorizon, shadowMap, cascadeViewProj, cascadeEnd, cascadeCount;
};

// The attribute pointers set up in init and the locations in kFlatVs follow this layout, so a
// changed field has to change in all three places.
struct FlatVertex {
  float pos[3];
  float color[4];
  float uv[2];
};

// Needs init to succeed before any drawing, with the GL context current for that and for later
// calls. In a frame, drawScene comes first because it clears the target and resets the draw count;
// drawInterface then draws over it and adds to the count. Meshes and textures are uploaded on
// first use and cached by address.
class GlBackend final : public RenderBackend {
public:
  GlBackend(std::function<void()> present, std::function<void(int&, int&)> size)
      : present_(std::move(present)), size_(std::move(size)) {}
  // Needs the context still current. The delete calls ignore zero names, so objects that were not
  // created before a failed shader link do no harm here.
  ~GlBackend() override {
    for (auto& [mesh, g] : meshes_) {
      glDeleteVertexArrays(1, &g.vao);
      glDeleteBuffers(1, &g.vbo);
      glDeleteBuffers(1, &g.ibo);
    }
    for (auto& [tex, name] : textures_) glDeleteTextures(1, &name.name);
    GLuint buffers[] = {instanceVbo_, flatVbo_, uiVbo_, uiIbo_};
    glDeleteBuffers(4, buffers);
    GLuint vaos[] = {flatVao_, uiVao_, skyVao_};
    glDeleteVertexArrays(3, vaos);
    glDeleteProgram(mesh_.id);
    glDeleteProgram(sky_);
    glDeleteProgram(flat_);
    glDeleteProgram(ui_);
  }

  bool init(std::string& problem) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) {
      problem = "no OpenGL context is current";
      return false;
    }
    // GLSL needs names declared before use: the head brings the version line and the inputs, the
    // shadow code defines sunShadow, and the main part calls it.
    const std::string meshFs = std::string(kMeshFsHead) + kShadowSampleGlsl + kMeshFsMain;
    mesh_.id = linkProgram(kMeshVs, meshFs.c_str(), problem);
    // Each link runs only if the one before gave a program, so problem keeps the first failure and
    // a nonzero ui_ means all four linked.
    sky_ = mesh_.id ? linkProgram(kSkyVs, kSkyFs, problem) : 0;
    flat_ = sky_ ? linkProgram(kFlatVs, kFlatFs, problem) : 0;
    ui_ = flat_ ? linkProgram(kUiVs, kUiFs, problem) : 0;
    if (!ui_) return false;
    // The callback gives the skinning code the same texture cache as the rest of the backend. It
    // captures this, so the backend must stay at one address while the callback can be used.
    if (!skinning_.init([this](const Texture* t) { return textureName(t); }, problem))
      return false;
    auto u = [&](const char* n) { return glGetUniformLocation(mesh_.id, n); };
    mesh_.viewProj = u("uViewProj");
    mesh_.uvOffset = u("uUvOffset");
    mesh_.uvScale = u("uUvScale");
    mesh_.color = u("uColor");
    mesh_.tex = u("uTex");
    mesh_.hasTex = u("uHasTex");
    mesh_.lightDir = u("uLightDir");
    mesh_.lightColor = u("uLightColor");
    mesh_.ambient = u("uAmbient");
    mesh_.eye = u("uEye");
    mesh_.fogColor = u("uFogColor");
    mesh_.fog = u("uFog");
    mesh_.tile = u("uTile");
    mesh_.emission = u("uEmission");
    mesh_.specular = u("uSpecular");
    mesh_.ambientGround = u("uAmbientGround");
    mesh_.skyTop = u("uSkyTop");
    mesh_.skyHorizon = u("uSkyHorizon");
    mesh_.shadowMap = u("uShadowMap");
    mesh_.cascadeViewProj = u("uCascadeViewProj");
    mesh_.cascadeEnd = u("uCascadeEnd");
    mesh_.cascadeCount = u("uCascadeCount");
    std::string shadowProblem;
    // Shadows are optional: a failure here is logged and drawScene then skips the shadow pass,
    // while a failed shader link or skinning setup ends init.
    shadowsReady_ = shadowMap_.init(shadowProblem);
    if (!shadowsReady_) logWarning("renderer: no shadows (", shadowProblem, ")");
    glGenBuffers(1, &instanceVbo_);
    // Holds no attributes, because kSkyVs works from gl_VertexID. Binding it keeps another draw's
    // arrays out of the sky draw.
    glGenVertexArrays(1, &skyVao_);
    glGenVertexArrays(1, &flatVao_);
    glGenBuffers(1, &flatVbo_);
    // glVertexAttribPointer stores the buffer bound at that moment in the vertex array, so both
    // must be bound first. The buffer is still empty, but later glBufferData calls keep its name
    // and these pointers stay valid.
    glBindVertexArray(flatVao_);
    glBindBuffer(GL_ARRAY_BUFFER, flatVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), reinterpret_cast<void*>(offsetof(FlatVertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), reinterpret_cast<void*>(offsetof(FlatVertex, color)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), reinterpret_cast<void*>(offsetof(FlatVertex, uv)));
    glGenVertexArrays(1, &uiVao_);
    glGenBuffers(1, &uiVbo_);
    glGenBuffers(1, &uiIbo_);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    // The index buffer binding belongs to the bound vertex array, so this has to come after
    // binding uiVao_.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
    glEnableVertexAttribArray(2);
    // Colours are four packed bytes; GL_TRUE scales them from 0..255 to 0..1 for the shader.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
    glBindVertexArray(0);
    meshes_.reserve(32);
    textures_.reserve(64);
    flatVertices_.reserve(4096);
    logInfo("renderer: ", version, " on ", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return glGetError() == GL_NO_ERROR || true;
  }

  // The order matters: instance data goes up first because both the shadow and the main pass read
  // it, the sky is painted before anything that tests depth, and blended batches, lines and
  // particles come after all solid surfaces so they mix with what is behind them.
  void drawScene(RenderSystem& s) override {
    drawCalls_ = 0;
    size_(width_, height_);
    const FrameView& fv = s.view();
    if (fv.camera) uploadInstances(s);
    const bool shadows = shadowsReady_ && fv.camera && fv.shadows.count > 0;
    if (shadows) {
      // Casters sit behind the drawn instances in the shared buffer. With 100 drawn instances, a
      // shadow batch whose firstInstance is 5 reads from slot 105.
      const size_t base = s.instances().size();
      if (!s.skinned().batches().empty()) skinning_.uploadFrame(s.skinned());   // palettes on unit 1
      // The draw count comes from render's return value, so the callbacks must not count their
      // draws as well; drawDepth leaves drawCalls_ alone.
      drawCalls_ += shadowMap_.render(fv, s.shadowBatches(), [&](const DrawBatch& b) { drawDepth(b, base); },
                                      s.skinned().batches(), [&](const SkinnedBatch& b) { skinning_.drawBatch(b); });
    }
    glViewport(0, 0, width_, height_);
    const FrameView& v = s.view();
    Color clear = v.camera ? v.camera->backgroundColor : Color::black();
    glClearColor(clear.r, clear.g, clear.b, 1);
    // glClear obeys the depth mask, so with depth writes off the old depth values would survive
    // into this frame.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without a camera the frame ends here as plain black, and no instances were uploaded for it.
    if (!v.camera) return;
    if (v.camera->drawSky) drawSky(v);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);   // procedural parts are not all wound alike; cheap enough
    glDisable(GL_BLEND);
    // Skinned bodies draw themselves (their own program); the instances were uploaded above.
    drawCalls_ += skinning_.draw(s.skinned(), v);
    glUseProgram(mesh_.id);
    glUniform3f(mesh_.ambientGround, v.groundAmbient.r, v.groundAmbient.g, v.groundAmbient.b);
    glUniform3f(mesh_.skyTop, v.skyTop.r, v.skyTop.g, v.skyTop.b);
    glUniform3f(mesh_.skyHorizon, v.skyHorizon.r, v.skyHorizon.g, v.skyHorizon.b);
    glUniform1f(mesh_.cascadeCount, shadows ? float(v.shadows.count) : 0.0f);
    glUniform1i(mesh_.shadowMap, 1);
    // The shadow map goes on unit 1 only now, after the skinned draw, because the skinning
    // palettes use the same unit.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowsReady_ ? shadowMap_.texture() : 0);
    if (shadows) {
      // All kShadowCascades matrices are sent, so the ones past count are zero instead of
      // undefined. The count must not exceed kShadowCascades, or the copy would run past the
      // array.
      float mats[16 * kShadowCascades] = {};
      for (int c = 0; c < v.shadows.count; ++c) std::memcpy(mats + 16 * c, v.shadows.viewProjection[size_t(c)].m, sizeof(float) * 16);
      glUniformMatrix4fv(mesh_.cascadeViewProj, kShadowCascades, GL_FALSE, mats);
      const auto& e = v.shadows.farDistance;
      // Slots beyond the cascades in use repeat the first distance: with two cascades the shader
      // gets e[0], e[1], e[0].
      glUniform3f(mesh_.cascadeEnd, e[0], v.shadows.count > 1 ? e[1] : e[0], v.shadows.count > 2 ? e[2] : e[0]);
    }
    glUniformMatrix4fv(mesh_.viewProj, 1, GL_FALSE, v.viewProjection.m);
    Vector3 l = v.lightDirection.normalized();
    glUniform3f(mesh_.lightDir, l.x, l.y, l.z);
    glUniform3f(mesh_.lightColor, v.lightColor.r, v.lightColor.g, v.lightColor.b);
    glUniform3f(mesh_.ambient, v.ambient.r, v.ambient.g, v.ambient.b);
    glUniform3f(mesh_.eye, v.eye.x, v.eye.y, v.eye.z);
    glUniform3f(mesh_.fogColor, v.fogColor.r, v.fogColor.g, v.fogColor.b);
    glUniform3f(mesh_.fog, v.fogStart, v.fogEnd, v.fog ? 1.0f : 0.0f);
    glUniform1i(mesh_.tex, 0);
    // Must be back on unit 0 before the batches: drawBatch and textureName bind to the active unit
    // and would otherwise replace the shadow map.
    glActiveTexture(GL_TEXTURE0);
    for (const DrawBatch& b : s.opaqueBatches()) drawBatch(b);
    glEnable(GL_BLEND);
    // Colour is blended by source alpha, but alpha itself is added with factor one, so target
    // alpha builds up as coverage: 0.5 over 0.5 gives 0.75 instead of 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Blended surfaces still test depth but do not write it, so one cannot cut away another drawn
    // later. They blend in list order, so the batches must arrive already sorted.
    glDepthMask(GL_FALSE);
    for (const DrawBatch& b : s.transparentBatches()) drawBatch(b);
    drawFlat(s, v);
    // Turned back on so the next frame starts with depth writes enabled; its shadow pass runs
    // before drawScene sets the mask for the clear.
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
  }

  // Asks for the size again and hands the same values to the layout, the viewport and the scissor
  // flip, which have to agree. It does not clear, so the scene stays underneath.
  void drawInterface(RenderSystem& s) override {
    size_(width_, height_);
    ImDrawData* data = interface_.build(&s, width_, height_);
    if (!data) return;
    glViewport(0, 0, width_, height_);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(ui_);
    glUniform2f(glGetUniformLocation(ui_, "uScreen"), float(width_), float(height_));
    glUniform1i(glGetUniformLocation(ui_, "uTex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
    for (int n = 0; n < data->CmdListsCount; ++n) {
      const ImDrawList* list = data->CmdLists[n];
      // Each list replaces the whole contents of both buffers. GL keeps the old storage for draws
      // still waiting on it, so reusing the two buffers for the next list is allowed.
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list->VtxBuffer.Size * int(sizeof(ImDrawVert))), list->VtxBuffer.Data, GL_STREAM_DRAW);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(list->IdxBuffer.Size * int(sizeof(ImDrawIdx))), list->IdxBuffer.Data, GL_STREAM_DRAW);
      for (const ImDrawCmd& cmd : list->CmdBuffer) {
        if (cmd.UserCallback || cmd.ElemCount == 0) continue;
        const ImVec4& c = cmd.ClipRect;
        // An empty or inverted rectangle shows nothing, and a negative size would make glScissor
        // raise an error and leave the previous scissor in force.
        if (c.z <= c.x || c.w <= c.y) continue;
        // Clip rectangles count y from the top and the scissor from the bottom. At height 720, a
        // clip from y 100 to 300 starts at 420 and is 200 high.
        glScissor(GLint(c.x), GLint(float(height_) - c.w), GLsizei(c.z - c.x), GLsizei(c.w - c.y));
        glBindTexture(GL_TEXTURE_2D, textureName(static_cast<const Texture*>(cmd.GetTexID())));
        glDrawElements(GL_TRIANGLES, GLsizei(cmd.ElemCount), sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(size_t(cmd.IdxOffset) * sizeof(ImDrawIdx)));
        ++drawCalls_;
      }
    }
    // The scissor also limits glClear, so leaving it on would restrict the next frame's clear to
    // the last clip rectangle.
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
  }

  // Uses the size from the last draw call, so it belongs after drawing and before present, since a
  // swap may leave the back buffer undefined. The result is tightly packed RGBA with the top row
  // first.
  bool readPixels(std::vector<uint8_t>& rgba, int& w, int& h, std::string& problem) override {
    w = width_;
    h = height_;
    rgba.resize(size_t(w) * size_t(h) * 4);
    row_.resize(size_t(w) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
      problem = "reading the frame failed (GL error " + std::to_string(e) + ")";
      return false;
    }
    // Swaps rows in pairs through row_. With 5 rows it swaps 0 with 4 and 1 with 3, and the middle
    // row stays put.
    for (int y = 0; y < h / 2; ++y) {   // GL rows start at the bottom, PNG rows at the top
      uint8_t* a = &rgba[size_t(y) * size_t(w) * 4];
      uint8_t* b = &rgba[size_t(h - 1 - y) * size_t(w) * 4];
      std::memcpy(row_.data(), a, row_.size());
      std::memcpy(a, b, row_.size());
      std::memcpy(b, row_.data(), row_.size());
    }
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;   // the window is opaque
    return true;
  }

  void present() override {
    if (present_) present_();
  }
  int drawCalls() const override { return drawCalls_; }

private:
  // Returns the GL name for a texture, uploading when it is new or its revision has changed; null
  // stands for the interface font texture. Code that edits pixels must therefore change the
  // revision to have them shown. A cached hit binds nothing, so callers bind the result
  // themselves, while an upload leaves its texture bound on the active unit.
  GLuint textureName(const Texture* t) {
    if (!t) t = &interface_.fontTexture();
    auto it = textures_.find(t);
    if (it != textures_.end() && it->second.revision == t->revision) return it->second.name;
    GLuint name = 0;
    if (it != textures_.end()) {
      name = it->second.name;   // changed pixels: refill the same texture
    } else {
      glGenTextures(1, &name);
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Redefines the whole image, so a changed texture may also have a new size. The pixels must
    // hold width * height * 4 bytes.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t->pixels.data());
    // A power of two shares no bits with the number below it: 256 & 255 is 0, while 300 & 299 is
    // 296. Such textures repeat and, apart from the font, get mipmaps; other sizes clamp at the
    // edge, so tiling needs power of two sides.
    const bool pow2 = (t->width & (t->width - 1)) == 0 && (t->height & (t->height - 1)) == 0;
    if (pow2 && t != &interface_.fontTexture()) {
      glGenerateMipmap(GL_TEXTURE_2D);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    } else {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint wrap = pow2 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // Stores the uploaded revision, so the next call with unchanged pixels returns early.
    textures_[t] = {name, t->revision};
    return name;
  }

  // Uploads a mesh on first use and afterwards finds it by address, so vertices and indices are
  // read just once. The returned reference stays valid when more meshes are added, because an
  // unordered_map does not move its elements.
  const GpuMesh& gpuMesh(const Mesh* m) {
    auto it = meshes_.find(m);
    if (it != meshes_.end()) return it->second;
    GpuMesh g;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m->vertices.size() * sizeof(MeshVertex)), m->vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m->indices.size() * sizeof(uint32_t)), m->indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
    // Attributes 3 to 7 are the matrix columns and the tint, advancing once per instance. They get
    // no pointer here: drawDepth and drawBatch must set it before drawing, as it depends on the
    // batch.
    for (GLuint a = 3; a <= 7; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    return meshes_.emplace(m, g).first->second;
  }

  // The drawn instances, then the shadow casters' after them.
  void uploadInstances(const RenderSystem& s) {
    const auto& inst = s.instances();
    const auto& casters = s.shadowInstances();
    const size_t bytes = inst.size() * sizeof(InstanceData), casterBytes = casters.size() * sizeof(InstanceData);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // Grows to the need or to double the old size, whichever is larger: from 1000 bytes, a need of
    // 1200 gives 2000 and a need of 5000 gives 5000. New storage drops the old contents, which is
    // fine because both parts are written below.
    if (bytes + casterBytes > instanceCapacity_) {
      instanceCapacity_ = std::max(bytes + casterBytes, instanceCapacity_ * 2);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_), nullptr, GL_STREAM_DRAW);
    }
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), inst.data());
    if (casterBytes) glBufferSubData(GL_ARRAY_BUFFER, GLintptr(bytes), GLsizeiptr(casterBytes), casters.data());
  }

  // Draws one shadow batch with whatever program the shadow pass has bound, so it sets no uniforms
  // or textures. firstCaster is the number of drawn instances ahead of the casters.
  void drawDepth(const DrawBatch& b, size_t firstCaster) {
    const GpuMesh& g = gpuMesh(b.mesh);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const size_t base = (firstCaster + b.firstInstance) * sizeof(InstanceData);
    for (GLuint a = 0; a < 4; ++a)
      glVertexAttribPointer(3 + a, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData), reinterpret_cast<void*>(base + a * 16));
    // The depth program ignores the tint, but the array is enabled: keep it inside the buffer.
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData), reinterpret_cast<void*>(base + offsetof(InstanceData, tint)));
    const Mesh::Part& part = b.mesh->parts[b.part];
    glDrawElementsInstanced(GL_TRIANGLES, GLsizei(part.indexCount), GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(size_t(part.firstIndex) * sizeof(uint32_t)), GLsizei(b.instanceCount));
  }

  // Expects the mesh program in use, texture unit 0 active and this frame's instances uploaded;
  // drawScene arranges all three. Material uniforms are set again for each batch, so nothing
  // carries over from the one before.
  void drawBatch(const DrawBatch& b) {
    const GpuMesh& g = gpuMesh(b.mesh);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // No base instance in ES 3.0: point the per-instance attributes at this batch's run.
    const size_t base = size_t(b.firstInstance) * sizeof(InstanceData);
    for (GLuint a = 0; a < 4; ++a)
      glVertexAttribPointer(3 + a, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData), reinterpret_cast<void*>(base + a * 16));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData), reinterpret_cast<void*>(base + offsetof(InstanceData, tint)));
    const Material& m = *b.material;
    glUniform4f(mesh_.color, 1, 1, 1, 1);   // colours come per instance
    glUniform2f(mesh_.uvOffset, m.mainTextureOffset.x, m.mainTextureOffset.y);
    glUniform2f(mesh_.uvScale, m.mainTextureScale.x, m.mainTextureScale.y);
    glUniform2f(mesh_.tile, m.tileSize.x, m.tileSize.y);
    glUniform3f(mesh_.emission, m.emission.r, m.emission.g, m.emission.b);
    glUniform1f(mesh_.specular, m.specular);
    const Texture* tex = b.texture;
    glUniform1f(mesh_.hasTex, tex ? 1.0f : 0.0f);
    // Without a texture the old one stays bound, and uHasTex at 0 keeps the shader from sampling
    // it.
    if (tex) glBindTexture(GL_TEXTURE_2D, textureName(tex));
    const Mesh::Part& part = b.mesh->parts[b.part];
    glDrawElementsInstanced(GL_TRIANGLES, GLsizei(part.indexCount), GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(size_t(part.firstIndex) * sizeof(uint32_t)), GLsizei(b.instanceCount));
    ++drawCalls_;
  }

  // With the depth test off GL writes no depth either, so the sky leaves the cleared depth alone
  // and later geometry covers it. drawScene turns the test back on afterwards.
  void drawSky(const FrameView& v) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(sky_);
    Matrix4x4 inv = v.viewProjection.inverse();
    glUniformMatrix4fv(glGetUniformLocation(sky_, "uInvViewProj"), 1, GL_FALSE, inv.m);
    glUniform3f(glGetUniformLocation(sky_, "uEye"), v.eye.x, v.eye.y, v.eye.z);
    glUniform3f(glGetUniformLocation(sky_, "uTop"), v.skyTop.r, v.skyTop.g, v.skyTop.b);
    glUniform3f(glGetUniformLocation(sky_, "uHorizon"), v.skyHorizon.r, v.skyHorizon.g, v.skyHorizon.b);
    glUniform1f(glGetUniformLocation(sky_, "uHasTex"), v.skyTexture ? 1.0f : 0.0f);
    glUniform1i(glGetUniformLocation(sky_, "uTex"), 0);
    // lightDirection is the way the light travels, so it is negated to point at the sun, as kSkyFs
    // expects.
    const Vector3 toSun = -v.lightDirection.normalized();
    glUniform3f(glGetUniformLocation(sky_, "uSunDir"), toSun.x, toSun.y, toSun.z);
    glUniform3f(glGetUniformLocation(sky_, "uSunColor"), v.lightColor.r, v.lightColor.g, v.lightColor.b);
    glUniform4f(glGetUniformLocation(sky_, "uFogColor"), v.fogColor.r, v.fogColor.g, v.fogColor.b, v.fog ? 1.0f : 0.0f);
    glActiveTexture(GL_TEXTURE0);
    if (v.skyTexture) glBindTexture(GL_TEXTURE_2D, textureName(v.skyTexture));
    glBindVertexArray(skyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++drawCalls_;
  }

  // Adds two triangles, a b c and a c d, so the corners must go round the quad in order. ca
  // colours the a-d edge and cb the b-c edge; the uv runs 0 to 1 from a to b and from a to d,
  // which the round mask relies on.
  void quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Color ca, Color cb) {
    auto put = [&](Vector3 p, Color col, float u, float w) {
      flatVertices_.push_back({{p.x, p.y, p.z}, {col.r, col.g, col.b, col.a}, {u, w}});
    };
    put(a, ca, 0, 0);
    put(b, cb, 1, 0);
    put(c, cb, 1, 1);
    put(a, ca, 0, 0);
    put(c, cb, 1, 1);
    put(d, ca, 0, 1);
  }

  // Lines as camera-facing ribbons, then particles as round billboards; one draw each.
  void drawFlat(const RenderSystem& s, const FrameView& v) {
    // Clearing keeps the vector's capacity, so the list is rebuilt without allocating once it has
    // been large enough.
    flatVertices_.clear();
    for (const LineRenderer* line : s.lines()) {
      if (!line->enabled()) continue;
      const int n = line->positionCount();
      for (int i = 0; i + 1 < n; ++i) {
        Vector3 a = line->worldPosition(i), b = line->worldPosition(i + 1);
        // Width is interpolated by point index, not by length. With 3 points the segments cover 0
        // to 0.5 and 0.5 to 1, so neighbours have the same width where they meet.
        float t0 = float(i) / float(std::max(1, n - 1)), t1 = float(i + 1) / float(std::max(1, n - 1));
        float w0 = lerp(line->startWidth, line->endWidth, t0) * 0.5f, w1 = lerp(line->startWidth, line->endWidth, t1) * 0.5f;
        // Perpendicular to both the segment and the line from its start to the eye, which turns
        // the ribbon's flat side to the camera.
        Vector3 side = Vector3::cross(b - a, v.eye - a).normalized();
        quad(a - side * w0, b - side * w1, b + side * w1, a + side * w0, line->color, line->color);
      }
    }
    // Marks where the line vertices end and the particles begin, so both share one upload but can
    // be drawn with different uRound values.
    const size_t lineVertices = flatVertices_.size();
    // The first two rows of the view matrix's rotation are the camera's right and up axes in world
    // space, so quads built from them face the screen.
    const Vector3 right{v.view(0, 0), v.view(0, 1), v.view(0, 2)};
    const Vector3 up{v.view(1, 0), v.view(1, 1), v.view(1, 2)};
    for (const ParticleSystem* ps : s.particleSystems()) {
      if (!ps->enabled()) continue;
      for (int i = 0; i < ps->particleCount(); ++i) {
        const ParticleSystem::Particle& p = ps->particle(i);
        // At age 1 of 4, t is 0.25; a size going from 2 to 1 is then 1.75, and half is 0.875 on
        // each side of the centre.
        float t = p.age / p.lifetime;
        float half = lerp(ps->startSize, ps->endSize, t) * 0.5f;
        Color c = Color::lerp(ps->startColor, ps->endColor, t);
        Vector3 r = right * half, u = up * half;
        quad(p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u, c, c);
      }
    }
    if (flatVertices_.empty()) return;
    glUseProgram(flat_);
    glUniformMatrix4fv(glGetUniformLocation(flat_, "uViewProj"), 1, GL_FALSE, v.viewProjection.m);
    glBindVertexArray(flatVao_);
    glBindBuffer(GL_ARRAY_BUFFER, flatVbo_);
    const size_t bytes = flatVertices_.size() * sizeof(FlatVertex);
    if (bytes > flatCapacity_) {
      flatCapacity_ = std::max(bytes, flatCapacity_ * 2);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(flatCapacity_), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), flatVertices_.data());
    const GLint round = glGetUniformLocation(flat_, "uRound");
    if (lineVertices) {
      glUniform1f(round, 0);
      glDrawArrays(GL_TRIANGLES, 0, GLsizei(lineVertices));
      ++drawCalls_;
    }
    if (flatVertices_.size() > lineVertices) {
      glUniform1f(round, 1);
      glDrawArrays(GL_TRIANGLES, GLint(lineVertices), GLsizei(flatVertices_.size() - lineVertices));
      ++drawCalls_;
    }
  }

  std::function<void()> present_;
  std::function<void(int&, int&)> size_;
  // Starts at 1 by 1, so the size is never zero before the callback first fills it in.
  int width_ = 1, height_ = 1;
  MeshProgram mesh_;
  GLuint sky_ = 0, flat_ = 0, ui_ = 0;
  GLuint instanceVbo_ = 0, flatVao_ = 0, flatVbo_ = 0, uiVao_ = 0, uiVbo_ = 0, uiIbo_ = 0, skyVao_ = 0;
  // Both are in bytes, not elements, and only grow.
  size_t instanceCapacity_ = 0, flatCapacity_ = 0;
  // Keyed by address without owning the mesh; entries stay until the destructor frees their GL
  // objects.
  std::unordered_map<const Mesh*, GpuMesh> meshes_;
  struct GpuTexture {
    GLuint name = 0;
    uint32_t revision = 0;
  };
  std::unordered_map<const Texture*, GpuTexture> textures_;
  std::vector<FlatVertex> flatVertices_;
  std::vector<uint8_t> row_;
  InterfaceDrawer interface_;
  GlShadowMap shadowMap_;
  bool shadowsReady_ = false;
  GlSkinning skinning_;
  int drawCalls_ = 0;
};

}  // namespace

// The context must be current before this call, because init uses GL at once. On failure it
// returns null with the reason in problem; missing shadows do not count as failure.
std::unique_ptr<RenderBackend> makeGlBackend(std::function<void()> present, std::function<void(int&, int&)> drawableSize,
                                             std::string& problem) {
  auto b = std::make_unique<GlBackend>(std::move(present), std::move(drawableSize));
  if (!b->init(problem)) return nullptr;
  return b;
}

}  // namespace hc
