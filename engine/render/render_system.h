// The render system: keeps the active renderers, cameras, lines and particle systems, builds
// each frame's batches on the CPU (the same headless, for tests and benchmarks) and hands them
// to a backend when a window made one.
#pragma once

#include <array>

#include <string>
#include <vector>

#include "engine/render/view_culling.h"
#include "engine/render/skinning.h"
#include "platform/render.h"

namespace hc {

class RenderSystem;

// What draws: the OpenGL ES backend of the window, or nothing (headless).
class RenderBackend {
public:
  virtual ~RenderBackend() = default;
  virtual void drawScene(RenderSystem& system) = 0;       // after destroys
  virtual void drawInterface(RenderSystem& system) = 0;   // after the interface pass
  // The finished frame, rows from the top; false (with why) when it cannot be read.
  virtual bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height, std::string& problem) = 0;
  virtual void present() = 0;
  virtual int drawCalls() const = 0;                       // of the last frame
};

// One object's per-instance data, as the shaders read it.
struct InstanceData {
  float model[16];
  float tint[4];
};

// Instances of one mesh part that look alike but for their colour (same texture, texture
// placement and blending), consecutive in the instance list. Colours travel per instance, so
// materials that differ only in colour share a draw.
struct DrawBatch {
  const Mesh* mesh = nullptr;
  const Material* material = nullptr;   // the first of the batch: texture and its offset and scale
  const Texture* texture = nullptr;
  uint32_t part = 0;
  uint32_t firstInstance = 0;
  uint32_t instanceCount = 0;
};

struct GuiTextureDraw {
  ScreenRect rect;               // interface pixels, top-left origin
  const Texture* texture = nullptr;   // nullptr: a plain rectangle, or text when `text` is set
  Color tint;
  float degrees = 0;             // clockwise about the rectangle's centre
  float textSize = 0;            // > 0: a line of text at rect.x, rect.y (centred when rect.width < 0)
  std::array<char, 32> text{};   // inline, so that a frame's draws allocate nothing
};

// A snapshot of the view, light and environment for one frame.
struct FrameView {
  const Camera* camera = nullptr;
  int width = 1, height = 1;
  Matrix4x4 view, projection, viewProjection;
  Vector3 eye;
  Vector3 lightDirection{0.3f, -0.8f, 0.5f};   // towards which the light travels
  Color lightColor{1, 1, 1, 1};
  Color ambient{0.4f, 0.4f, 0.45f, 1};
  Color groundAmbient{0.4f, 0.4f, 0.45f, 1};   // hemispheric: facing down
  bool fog = false;
  Color fogColor;
  float fogStart = 0, fogEnd = 1;
  Color skyTop, skyHorizon;
  const Texture* skyTexture = nullptr;
  ShadowCascades shadows;                      // count 0: no shadow this frame
};

// The shadow map's size: one square of this many texels per cascade.
constexpr int kShadowResolution = 1024;

class RenderSystem final : public EngineSystem {
public:
  RenderSystem();
  ~RenderSystem() override;
  static RenderSystem* current();

  void animate(float dt) override;
  void render() override;
  void frameEnd() override;
  void sceneUnloading() override;

  // Builds the batches for the current camera at this surface size; false when no camera
  // draws (the screen is then just cleared). Allocates nothing once the lists have grown.
  bool buildFrame(int width, int height);
  const FrameView& view() const { return view_; }
  const std::vector<DrawBatch>& opaqueBatches() const { return opaque_; }
  const std::vector<DrawBatch>& transparentBatches() const { return transparent_; }
  const std::vector<InstanceData>& instances() const { return sortedInstances_; }
  // Shadow casters near the eye, batched by mesh part alone (material does not matter to depth);
  // their instances follow in shadowInstances(), with firstInstance counted from there.
  const std::vector<DrawBatch>& shadowBatches() const { return shadowBatches_; }
  const std::vector<InstanceData>& shadowInstances() const { return shadowInstances_; }
  int culledLastFrame() const { return culled_; }
  const SkinnedFrame& skinned() const { return skinned_; }   // bodies bent by their skeletons
  const std::vector<LineRenderer*>& lines() const { return lines_; }
  const std::vector<ParticleSystem*>& particleSystems() const { return particles_; }
  const std::vector<GuiTextureDraw>& guiDraws() const { return guiDraws_; }

  void setBackend(RenderBackend* backend) { backend_ = backend; }
  RenderBackend* backend() const { return backend_; }
  // Writes the next finished frame to a PNG; the result is reported by screenshotResult().
  void requestScreenshot(std::string path);
  bool screenshotPending() const { return !screenshotPath_.empty(); }
  const Status& screenshotResult() const { return screenshotStatus_; }

  RenderStats stats;

  // Registration from the components.
  void add(Renderer* r);
  void remove(Renderer* r);
  void add(Camera* c);
  void remove(Camera* c);
  void add(LineRenderer* l);
  void remove(LineRenderer* l);
  void add(Light* l);
  void remove(Light* l);
  void add(RenderEnvironment* e);
  void remove(RenderEnvironment* e);
  void add(ParticleSystem* p);
  void remove(ParticleSystem* p);
  uint64_t nextCameraOrder() { return ++cameraOrder_; }
  Camera* currentCamera() const;

  // Script drawing during the interface pass.
  bool guiOpen() const { return guiOpen_; }
  void addGuiDraw(const GuiTextureDraw& d) { guiDraws_.push_back(d); }
  int guiDrawnLastFrame = 0;

private:
  // The scene switched after this frame's 3D was drawn: the frame is not shown, so the first
  // frame a player sees of a scene is the scene after its start-up, never a black 3D layer under
  // the scene file's default texts.
  bool sceneSwitchedThisFrame_ = false;
  struct Item {
    const Texture* texture;
    Vector2 offset, scale;
    const Material* material;
    Color tint;
    const Mesh* mesh;
    uint32_t part;
    uint32_t instance;
    bool transparent;
  };
  void writeScreenshot();

  RenderBackend* backend_ = nullptr;
  std::vector<Renderer*> renderers_;
  std::vector<Camera*> cameras_;
  std::vector<LineRenderer*> lines_;
  std::vector<ParticleSystem*> particles_;
  std::vector<Light*> lights_;                  // in activation order: the first enabled one shines
  std::vector<RenderEnvironment*> environments_;
  std::vector<Item> items_;
  std::vector<InstanceData> instances_, sortedInstances_;
  std::vector<DrawBatch> opaque_, transparent_;
  struct Caster {
    const Mesh* mesh;
    uint32_t part;
    uint32_t instance;
  };
  std::vector<Caster> casters_;
  std::vector<DrawBatch> shadowBatches_;
  std::vector<InstanceData> shadowInstances_;
  int culled_ = 0;
  SkinnedFrame skinned_;
  std::vector<GuiTextureDraw> guiDraws_;
  std::vector<uint8_t> pixels_;
  FrameView view_;
  uint64_t cameraOrder_ = 0;
  bool guiOpen_ = false;
  std::string screenshotPath_;
  Status screenshotStatus_;
};

}  // namespace hc
