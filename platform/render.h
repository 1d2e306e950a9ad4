// Rendering: textures, materials, meshes, renderers, cameras, the light and environment, lines,
// particles, the immediate-mode interface pass, and what the frame cost.
//
// Sections: textures / materials / meshes / renderers / cameras / light and environment /
// lines / particles / interface drawing / frame statistics.
//
//   auto* r = getComponent<Renderer>();
//   r->material(1)->setTextureOffset("_MainTex", {offset, 0});   // this renderer's own copy
//   r->setSharedMaterial(0, bikeMaterials[index]);                // swap a slot's material
//
// Everything is data the engine draws once a frame after destroys; without a window (headless)
// the same components exist and update (particles move, lines keep points), nothing is drawn.
// All of it is main-thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace hc {
class AnimationController;
}

namespace hc {

// ---------------------------------------------------------------- textures

// RGBA pixels, rows from the top. Files: assets/textures/NAME.png, or the build's generated
// textures (windows, road, sky, ...).
class Texture {
public:
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;           // width * height * 4
  uint32_t revision = 0;                 // bump after changing pixels: the GPU copy is made again

  static const AssetKind& assetKind();
  static std::shared_ptr<Texture> loadAsset(const std::string& path, Status& status);
};

// ---------------------------------------------------------------- materials

// How a surface looks: colour times texture, the texture's offset and scale (property
// "_MainTex"), and whether it blends. Files: assets/materials/NAME.json:
//   {"color": "#ff8800", "texture": "windows", "offset": [0, 0], "scale": [1, 1], "transparent": false}
// and, for the city's surfaces, "tileSize": [w, h] (the texture laid once per w x h metres of
// each box face, whatever the object's size, so all sizes share one draw), "emission" (light
// of its own: the whole surface without a texture, else where an opaque texture's alpha is
// below 1, such as the windows of a facade, some of them lit) and "specular" (0 dull, 1 glossy).
class Material {
public:
  std::string name;
  Color color = Color::white();
  Asset<Texture> mainTexture;            // empty: plain colour
  Vector2 mainTextureOffset;
  Vector2 mainTextureScale = Vector2::one();
  bool transparent = false;              // blended, drawn after the opaque surfaces
  Vector2 tileSize;                      // metres per texture repeat; zero: the mesh's own uv
  Color emission = Color::black();       // added light, not shaded
  float specular = 0;                    // highlight strength

  // The loaded main texture (kept while the name stays), or nullptr when there is none.
  const Texture* texture() const;

  // Only "_MainTex" is known; other names log once and read zero / change nothing.
  Vector2 textureOffset(std::string_view property) const;
  void setTextureOffset(std::string_view property, Vector2 offset);
  Vector2 textureScale(std::string_view property) const;
  void setTextureScale(std::string_view property, Vector2 scale);

  static const AssetKind& assetKind();
  static std::shared_ptr<Material> loadAsset(const std::string& path, Status& status);
  // A material from the file's JSON text; `source` names it in errors.
  static std::shared_ptr<Material> fromJson(std::string_view text, const std::string& source, Status& status);
  static std::shared_ptr<Material> plain(Color color);   // the colour alone

private:
  mutable std::shared_ptr<Texture> loaded_;
  mutable std::string loadedName_;
};

// ---------------------------------------------------------------- meshes

// Procedural shapes, one unit across (boxes and planes 1 x 1, spheres of diameter 1, capsules
// and cylinders 1 high). Composites have several parts, each with its own material slot:
//   Person    0 clothes, 1 skin (head and hands)
//   Car       0 body, 1 windows, 2 wheels
//   Bike      0 frame, 1 seat, 2 wheels
//   Building  0 walls (texture repeats per storey), 1 roof
enum class MeshShape { Box, Sphere, Capsule, Cylinder, Cone, Plane, Person, Car, Bike, Building, Quad };

struct MeshVertex {
  Vector3 position;
  Vector3 normal;
  Vector2 uv;
};

class Mesh {
public:
  struct Part {
    uint32_t firstIndex = 0, indexCount = 0;   // triangles of this material slot
  };
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<Part> parts;                     // one per material slot, at least one
  Bounds bounds;

  // The shared mesh of a shape (built once for the process).
  static std::shared_ptr<const Mesh> of(MeshShape shape);

  // Generated models (vehicles, props): assets/meshes/<name>.json (docs/character-formats.md).
  static const AssetKind& assetKind();
  static std::shared_ptr<Mesh> loadAsset(const std::string& path, Status& status);
  static std::shared_ptr<Mesh> parse(const std::string& text, const std::string& file, Status& status);
};

// A mesh bent by a skeleton: each vertex follows up to four joints by weight (weights sum to 1).
// Files: assets/skinned/<name>.json, naming their skeleton (docs/character-formats.md).
struct SkinnedVertex {
  Vector3 position;              // bind pose, in the skeleton's space
  Vector3 normal;
  Vector2 uv;
  uint8_t joints[4] = {0, 0, 0, 0};
  float weights[4] = {1, 0, 0, 0};
};

class Skeleton;

class SkinnedMesh {
public:
  std::string source;            // file, for messages
  std::string skeletonName;
  std::shared_ptr<const Skeleton> skeleton;   // loaded with the mesh
  std::vector<SkinnedVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<Mesh::Part> parts;   // one per material slot
  Bounds bounds;                 // of the bind pose

  static const AssetKind& assetKind();
  static std::shared_ptr<SkinnedMesh> loadAsset(const std::string& path, Status& status);
  // `skeleton` is the one the file names, already loaded (nullptr: load it by name).
  static std::shared_ptr<SkinnedMesh> parse(const std::string& text, const std::string& file, Status& status,
                                            std::shared_ptr<const Skeleton> skeleton = nullptr);
};

// Which mesh an object shows; `size` scales it inside the object (the transform's scale applies
// on top).
// `model`, when set, names a generated mesh that replaces the shape (the shape stays when the
// file is missing or refused).
class MeshFilter final : public Component {
  HC_COMPONENT(MeshFilter, Component)
public:
  MeshShape shape = MeshShape::Box;
  Vector3 size = Vector3::one();
  Asset<Mesh> model;
  const Mesh& mesh() const;
  static void reflect(Reflector<MeshFilter>& r) { r.HC_FIELD(shape).HC_FIELD(size).HC_FIELD(model); }
};

// ---------------------------------------------------------------- renderers

// Something drawn with materials, one per slot of its mesh (slots past the list reuse the last
// material; no material at all draws `color` plainly). Disabling the component hides it.
//
// Shared materials are the assets themselves; material(i) gives this renderer its own copy of
// slot i on first use (what scrolling textures change), so other renderers are not touched.
class Renderer : public Component {
  HC_COMPONENT(Renderer, Component)
public:
  std::vector<Asset<Material>> materials;   // names in scene data
  Color color = Color::white();              // used when no material is set
  bool castShadows = true;
  float cullDistance = 0;                    // metres from the camera beyond which it is not drawn; 0: any
  // Level of detail: beyond lodDistance (0: never) the stand-in lodShape is drawn instead,
  // stretched over the mesh's bounding box, with slot 0's material.
  float lodDistance = 0;
  MeshShape lodShape = MeshShape::Box;

  ~Renderer() override = 0;

  int materialCount() const;
  // The material drawn in a slot: this renderer's own copy or the shared one; nullptr when
  // there is none (no material, or the index is outside the list, logged).
  const Material* sharedMaterial(int slot = 0) const;
  Material* material(int slot = 0);          // this renderer's own copy, made on first use
  // Sets a slot (grows the list when slot == materialCount()); drops the slot's own copy.
  void setSharedMaterial(int slot, std::shared_ptr<Material> material);
  void setSharedMaterial(int slot, const Asset<Material>& material) { setSharedMaterial(slot, material.get()); }
  // Every slot at once, as assigning "the material" does: slot 0 takes it, the others keep theirs.
  void setMaterial(std::shared_ptr<Material> m) { setSharedMaterial(0, std::move(m)); }
  void setMaterial(const Asset<Material>& m) { setSharedMaterial(0, m.get()); }

  virtual const Mesh* drawnMesh() const = 0;
  virtual Vector3 meshSize() const { return Vector3::one(); }

  void onActivated() override;
  void onDeactivated() override;
  static void reflect(Reflector<Renderer>& r) {
    r.HC_FIELD(materials).HC_FIELD(color).HC_FIELD(castShadows).HC_FIELD(cullDistance).HC_FIELD(lodDistance)
        .HC_FIELD(lodShape);
  }

private:
  friend class RenderSystem;
  void resolve() const;                      // names to loaded materials
  mutable std::vector<std::shared_ptr<Material>> shared_;
  mutable bool resolved_ = false;
  std::vector<std::shared_ptr<Material>> own_;
  int drawIndex_ = -1;                       // place in the render system's list
  // The placement as last drawn, kept while the transform chain and mesh stay the same, so the
  // many renderers that never move cost no matrix work.
  uint64_t placedStamp_ = 0;
  Matrix4x4 placedModel_;
  Vector3 placedCentre_;
  float placedRadius_ = 0;
};

// Draws the object's MeshFilter.
class MeshRenderer final : public Renderer {
  HC_COMPONENT(MeshRenderer, Renderer)
public:
  const Mesh* drawnMesh() const override;
  Vector3 meshSize() const override;
};

// An animated body. With `mesh` (a skinned mesh) it is bent on the GPU by the pose of the
// animation controller on its object or a parent, which it binds to the mesh's skeleton; bodies
// sharing a mesh and material draw as one instanced batch. Without a mesh (or when its file is
// refused) it draws `shape` rigidly, bobbing while the controller plays.
class SkinnedMeshRenderer final : public Renderer {
  HC_COMPONENT(SkinnedMeshRenderer, Renderer)
public:
  MeshShape shape = MeshShape::Person;
  Vector3 size = Vector3::one();
  Asset<SkinnedMesh> mesh;
  const Mesh* drawnMesh() const override { return skinnedMesh() ? nullptr : Mesh::of(shape).get(); }
  Vector3 meshSize() const override { return size; }
  // The loaded skinned mesh, or nullptr (none named, or refused).
  const SkinnedMesh* skinnedMesh() const;
  // The controller whose pose bends the mesh (bound to the mesh's skeleton), or nullptr.
  AnimationController* poseSource() const;
  void onActivated() override;
  static void reflect(Reflector<SkinnedMeshRenderer>& r) { r.HC_FIELD(shape).HC_FIELD(size).HC_FIELD(mesh); }

private:
  mutable std::shared_ptr<SkinnedMesh> loaded_;
  mutable std::string loadedName_;
};

// A wheel: turns about its local X axis by the distance its object travels (radius in metres),
// plus `idleSpeed` degrees per second (showroom stages).
class WheelSpin final : public Script {
  HC_COMPONENT(WheelSpin, Script)
public:
  float radius = 0.35f;
  float idleSpeed = 0;
  void onActivated() override;
  void onLateFrame() override;
  static void reflect(Reflector<WheelSpin>& r) { r.HC_FIELD(radius).HC_FIELD(idleSpeed); }

private:
  Vector3 last_;
  bool placed_ = false;
  float angle_ = 0;
  Quaternion rest_;
};

// A light bar: the renderer's material slots `first` and `second` take turns at `flashColor`
// (the other dims to `dimColor`), `flashesPerSecond` times a second, while enabled.
class FlashingLights final : public Script {
  HC_COMPONENT(FlashingLights, Script)
public:
  int first = 0;
  int second = 1;
  Color firstColor{1, 0.1f, 0.1f, 1};
  Color secondColor{0.15f, 0.35f, 1, 1};
  Color dimColor{0.12f, 0.12f, 0.14f, 1};
  float flashesPerSecond = 2.5f;
  void onFrame() override;
  static void reflect(Reflector<FlashingLights>& r) {
    r.HC_FIELD(first).HC_FIELD(second).HC_FIELD(firstColor).HC_FIELD(secondColor).HC_FIELD(dimColor)
        .HC_FIELD(flashesPerSecond);
  }

private:
  float clock_ = 0;
};

// ---------------------------------------------------------------- cameras

// A view of the world. Among the active, enabled cameras the one with the highest depth draws
// the screen (equal depths: the one activated last).
class Camera final : public Component {
  HC_COMPONENT(Camera, Component)
public:
  float fieldOfView = 60;        // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float depth = 0;
  Color backgroundColor{0.45f, 0.62f, 0.85f, 1};
  bool drawSky = true;           // else clear to backgroundColor

  // The camera that draws the screen, or nullptr.
  static Camera* current();
  // The first active, enabled camera tagged "MainCamera", or nullptr.
  static Camera* main();

  Matrix4x4 viewMatrix() const;                       // world to view
  Matrix4x4 projectionMatrix(float aspect) const;
  // Screen pixels (origin bottom-left) and the distance in front of the camera.
  Vector3 worldToScreenPoint(Vector3 world) const;
  Ray screenPointToRay(Vector2 screen) const;

  void onActivated() override;
  void onDeactivated() override;
  static void reflect(Reflector<Camera>& r) {
    r.HC_FIELD(fieldOfView).HC_FIELD(nearClipPlane).HC_FIELD(farClipPlane).HC_FIELD(depth)
        .HC_FIELD(backgroundColor).HC_FIELD(drawSky);
  }

private:
  friend class RenderSystem;
  uint64_t order_ = 0;
};

// ---------------------------------------------------------------- light and environment

// The sun: shines along the object's forward. The first active, enabled one is used.
class Light final : public Component {
  HC_COMPONENT(Light, Component)
public:
  Color color{1, 0.96f, 0.88f, 1};
  float intensity = 1;
  bool shadows = true;           // soft shadows from objects within shadowDistance of the camera
  float shadowDistance = 60;
  void onActivated() override;
  void onDeactivated() override;
  static void reflect(Reflector<Light>& r) {
    r.HC_FIELD(color).HC_FIELD(intensity).HC_FIELD(shadows).HC_FIELD(shadowDistance);
  }
};

// Ambient light, fog and sky of the scene; the first active, enabled one is used, defaults
// otherwise.
class RenderEnvironment final : public Component {
  HC_COMPONENT(RenderEnvironment, Component)
public:
  Color ambientColor{0.38f, 0.4f, 0.45f, 1};        // from the sky, on surfaces facing up
  Color groundAmbientColor{0, 0, 0, 0};   // bounced from the ground, on surfaces facing down; alpha 0: ambientColor
  bool fog = true;
  Color fogColor{0.7f, 0.76f, 0.85f, 1};
  float fogStart = 60;           // metres from the camera
  float fogEnd = 400;
  Color skyTopColor{0.25f, 0.45f, 0.8f, 1};
  Color skyHorizonColor{0.72f, 0.8f, 0.9f, 1};
  Asset<Texture> skyTexture;     // clouds over the gradient; empty: gradient alone
  const Texture* loadedSkyTexture() const;   // loaded on first use, nullptr when empty or missing
  void onActivated() override;
  void onDeactivated() override;
  static void reflect(Reflector<RenderEnvironment>& r) {
    r.HC_FIELD(ambientColor).HC_FIELD(groundAmbientColor).HC_FIELD(fog).HC_FIELD(fogColor).HC_FIELD(fogStart).HC_FIELD(fogEnd)
        .HC_FIELD(skyTopColor).HC_FIELD(skyHorizonColor).HC_FIELD(skyTexture);
  }

private:
  mutable std::shared_ptr<Texture> sky_;
  mutable std::string skyName_;
};

// ---------------------------------------------------------------- lines

// A line through its points (two for a rope), as a flat ribbon facing the camera.
class LineRenderer final : public Component {
  HC_COMPONENT(LineRenderer, Component)
public:
  std::vector<Vector3> positions{Vector3::zero(), Vector3::forward()};
  float startWidth = 0.05f;
  float endWidth = 0.05f;
  Color color = Color::white();
  bool useWorldSpace = true;     // else the points are in the object's space

  int positionCount() const { return int(positions.size()); }
  void setPositionCount(int count);              // new points start at the origin
  void setPosition(int index, Vector3 point);    // out of range: logged, nothing changes
  Vector3 getPosition(int index) const;          // out of range: logged, zero
  Vector3 worldPosition(int index) const;        // the point in world space

  void onActivated() override;
  void onDeactivated() override;
  static void reflect(Reflector<LineRenderer>& r) {
    r.HC_FIELD(positions).HC_FIELD(startWidth).HC_FIELD(endWidth).HC_FIELD(color).HC_FIELD(useWorldSpace)
        .HC_OP(setPositionCount);
  }
};

// ---------------------------------------------------------------- particles

// Billboards thrown from the object: a burst when played, and `rate` per second while playing
// (until `duration` has passed, or for ever when looping). Particles are simulated with the
// scaled frame time even without a window; memory for maxParticles is taken once.
class ParticleSystem final : public Component {
  HC_COMPONENT(ParticleSystem, Component)
public:
  bool playOnAwake = true;
  bool looping = false;
  float duration = 1;            // seconds of emission when not looping
  float rate = 0;                // particles per second while emitting
  int burst = 20;                // particles at each play
  float startLifetime = 1;
  float startSpeed = 5;
  float startSize = 0.3f;
  float endSize = 0.1f;
  float spread = 30;             // degrees around the object's up
  Vector3 gravity{0, -9.81f, 0};
  Color startColor{1, 0.8f, 0.3f, 1};
  Color endColor{0.4f, 0.4f, 0.4f, 0};
  int maxParticles = 200;
  uint32_t seed = 1;

  struct Particle {
    Vector3 position, velocity;
    float age = 0, lifetime = 1;
  };

  void Play();                   // restarts emission and fires the burst
  void Stop();                   // no new particles; live ones finish
  void Clear();                  // every particle gone
  void Emit(int count);
  bool isPlaying() const { return playing_; }
  bool isAlive() const { return playing_ || count_ > 0; }
  int particleCount() const { return count_; }
  const Particle& particle(int i) const { return particles_[size_t(i)]; }
  void simulate(float dt);       // the engine calls it once a frame

  void onCreated() override;
  void onActivated() override;
  void onDeactivated() override;
  static void reflect(Reflector<ParticleSystem>& r) {
    r.HC_FIELD(playOnAwake).HC_FIELD(looping).HC_FIELD(duration).HC_FIELD(rate).HC_FIELD(burst)
        .HC_FIELD(startLifetime).HC_FIELD(startSpeed).HC_FIELD(startSize).HC_FIELD(endSize).HC_FIELD(spread)
        .HC_FIELD(gravity).HC_FIELD(startColor).HC_FIELD(endColor).HC_FIELD(maxParticles)
        .HC_OP(Play).HC_OP(Stop).HC_OP(Clear).HC_OP(Emit);
  }

private:
  float random01();
  std::vector<Particle> particles_;
  int count_ = 0;
  bool playing_ = false;
  float elapsed_ = 0;
  float emitDebt_ = 0;
  uint32_t rng_ = 1;
};

// ---------------------------------------------------------------- interface drawing

// What scripts may draw from Script::onInterfacePass, on top of the widgets. Coordinates are
// interface pixels: origin at the top-left corner, y down (as a script lays out a crosshair).
// Calls outside the interface pass are ignored (logged once).
class Gui {
public:
  static void drawTexture(const ScreenRect& topLeftRect, const Texture& texture, Color tint = Color::white());
  // Turned clockwise on the screen by `degrees` about the rectangle's centre.
  static void drawTexture(const ScreenRect& topLeftRect, const Texture& texture, Color tint, float degrees);
  static void drawTexture(const ScreenRect& topLeftRect, std::string_view textureName, Color tint = Color::white());
  static void drawRect(const ScreenRect& topLeftRect, Color color);      // a plain filled rectangle
  // One line of text (up to 31 bytes; longer is cut) of `size` pixels, its top-left corner at
  // `at`, or centred on it when `centred`.
  static void drawText(Vector2 at, std::string_view text, float size, Color color = Color::white(), bool centred = false);
  static int drawnThisFrame();   // textures drawn by scripts in the last interface pass
};

// ---------------------------------------------------------------- frame statistics

struct RenderStats {
  int drawCalls = 0;             // every draw of the frame, sky and interface included
  int instances = 0;             // objects drawn
  int triangles = 0;
  int renderers = 0;             // active, enabled renderers known to the system
  bool drawn = false;            // false: headless, nothing was drawn
};

class Rendering {
public:
  static const RenderStats& lastFrame();
  // Whether a window (or off-screen surface) draws the frames.
  static bool hasDisplay();
};

}  // namespace hc

HC_ENUM_NAMES(hc::MeshShape, Box, Sphere, Capsule, Cylinder, Cone, Plane, Person, Car, Bike, Building, Quad)
