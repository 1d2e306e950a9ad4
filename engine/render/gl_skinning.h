// GPU skinning for the OpenGL ES 3 backend: the frame's joint palettes in one float texture,
// skinned meshes drawn instanced (one draw per batch). The skinning code of the vertex shader is
// one piece (kSkinningGlsl) so that a depth-only pass (shadows) can bend the bodies alike.
#pragma once

#include <GLES3/gl3.h>

#include <functional>
#include <string>
#include <unordered_map>

#include "engine/render/render_system.h"

namespace hc {

// Declares uSkinPalette and `void skinVertex(vec3 position, vec3 normal, out vec3 p, out vec3 n)`
// over the attributes at locations 3 (joints) and 4 (weights) and 10 (palette base, per instance).
extern const char* const kSkinningGlsl;

class GlSkinning {
public:
  ~GlSkinning();
  // `texture` gives a texture's name.
  bool init(std::function<GLuint(const Texture*)> texture, std::string& problem);
  // Uploads the palettes and instances, then draws every batch with the lit skinned program.
  // Returns the number of draws.
  int draw(const SkinnedFrame& frame, const FrameView& view);
  // Binds the palette, instance run and mesh of one batch for any program built on
  // kSkinningGlsl (after uploadFrame), and draws it.
  void drawBatch(const SkinnedBatch& batch);
  void uploadFrame(const SkinnedFrame& frame);

private:
  struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
  };
  const GpuMesh& gpuMesh(const SkinnedMesh* m);

  std::function<GLuint(const Texture*)> texture_;
  GLuint program_ = 0, paletteTex_ = 0, instanceVbo_ = 0;
  GLint viewProj_ = -1, palette_ = -1, tex_ = -1, hasTex_ = -1, lightDir_ = -1, lightColor_ = -1, ambient_ = -1,
        eye_ = -1, fogColor_ = -1, fog_ = -1, uvOffset_ = -1, uvScale_ = -1;
  int paletteRows_ = 0;
  size_t instanceCapacity_ = 0;
  std::unordered_map<const SkinnedMesh*, GpuMesh> meshes_;
};

}  // namespace hc
