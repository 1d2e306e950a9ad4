// The render system: registration, per-frame batching, particles, script drawing, screenshots.
#include "engine/render/render_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <stb_image_write.h>

#include "platform/animation.h"
#include "platform/log.h"

namespace hc {
namespace {

// Keeps lists of the scene's render components and turns them into sorted batches for a backend to
// draw. render() empties the scripts' draw list, opens the interface pass, builds the frame and
// has the scene drawn. The Gui functions add to that list until frameEnd() closes the pass, draws
// the interface, takes a requested screenshot and presents. buildFrame() does not touch the
// backend: it fills view_, the batch lists and the stats.
template <class T> void addOnce(std::vector<T*>& v, T* x) {
  if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}
template <class T> void removeFrom(std::vector<T*>& v, T* x) {
  auto it = std::find(v.begin(), v.end(), x);
  if (it == v.end()) return;
  *it = v.back();   // order does not matter: batches are sorted
  v.pop_back();
}

// Stands in for a missing material, so each drawn part has one to read from.
const Material& defaultMaterial() {
  static const std::shared_ptr<Material> m = Material::plain(Color::white());
  return *m;
}

// A walking bob for bodies whose controller plays a looping state: the renderers draw rigid
// meshes, so this is all the posing they get.
float bobOf(const SkinnedMeshRenderer& r) {
  const AnimationController* a = r.getComponentInParent<AnimationController>();
  if (!a || !a->isActiveAndEnabled()) return 0;
  const AnimationLayerState* layer = a->layerState(0);
  const AnimationControllerAsset* asset = a->asset();
  if (!layer || !asset || layer->state < 0) return 0;
  // The absolute value folds the sine into hops from 0 to 0.02, one for every pi / 6 (about 0.52)
  // of layer time.
  return 0.02f * float(std::fabs(std::sin(layer->time * 6.0)));
}

// Changes whenever a transform on the chain up from t, the chain itself, the mesh or its size
// changes (zero never comes out, so a fresh renderer always computes its placement).
uint64_t placementStamp(const Transform& start, const Mesh* mesh, Vector3 size) {
  uint64_t h = 1469598103934665603ull;
  // Multiplying after each xor makes the order of the values count.
  auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (const Transform* t = &start; t; t = t->parent()) {
    mix(t->changeCount());
    // The address matters as well as the change count: a new parent could happen to have the same
    // count as the old one.
    mix(uint64_t(reinterpret_cast<uintptr_t>(t)));
  }
  mix(uint64_t(reinterpret_cast<uintptr_t>(mesh)));
  uint32_t bits[3];
  std::memcpy(bits, &size, sizeof bits);
  for (uint32_t b : bits) mix(b);
  return h ? h : 1;
}

// Maps the box `from` onto the box `to` (axis by axis): a stand-in shape over a mesh's bounds.
Matrix4x4 fitBounds(const Bounds& from, const Bounds& to) {
  // An axis with almost no size keeps the scale 1 instead of dividing by zero. Extents of 0.5
  // fitted onto 2 give 4.
  auto ratio = [](float a, float b) { return a > 1e-6f ? b / a : 1.0f; };
  const Vector3 s{ratio(from.extents.x, to.extents.x), ratio(from.extents.y, to.extents.y), ratio(from.extents.z, to.extents.z)};
  // Scaling comes first and moves the centre of `from` to centre * s; the translation takes that
  // off again and lands on the centre of `to`.
  return Matrix4x4::translate(to.center - Vector3::scale(from.center, s)) * Matrix4x4::scale(s);
}

// Orders materials by what the shader reads per draw besides the texture (tiling, emission,
// specular): materials that differ there cannot share a draw.
int compareShading(const Material& a, const Material& b) {
  // Compared exactly and in a fixed order, so the result can serve both as a sort key and as a
  // test for equality.
  const float ka[6] = {a.tileSize.x, a.tileSize.y, a.specular, a.emission.r, a.emission.g, a.emission.b};
  const float kb[6] = {b.tileSize.x, b.tileSize.y, b.specular, b.emission.r, b.emission.g, b.emission.b};
  for (int i = 0; i < 6; ++i)
    if (ka[i] != kb[i]) return ka[i] < kb[i] ? -1 : 1;
  return 0;
}

}  // namespace

RenderSystem::RenderSystem() { guiDraws_.reserve(64); }
RenderSystem::~RenderSystem() = default;
RenderSystem* RenderSystem::current() { return Engine::system<RenderSystem>(); }
HC_REGISTER_SYSTEM(RenderSystem);

// drawIndex_ is the renderer's place in renderers_, or negative when it is not registered. It
// makes adding twice harmless and lets remove() work without a search.
void RenderSystem::add(Renderer* r) {
  if (r->drawIndex_ >= 0) return;
  r->drawIndex_ = int(renderers_.size());
  renderers_.push_back(r);
}
// The last renderer moves into the gap and takes over its index. r's own index is cleared at the
// very end because r may itself be the last one, and would otherwise get its old index back.
void RenderSystem::remove(Renderer* r) {
  if (r->drawIndex_ < 0) return;
  Renderer* last = renderers_.back();
  renderers_[size_t(r->drawIndex_)] = last;
  last->drawIndex_ = r->drawIndex_;
  renderers_.pop_back();
  r->drawIndex_ = -1;
}
void RenderSystem::add(Camera* c) { addOnce(cameras_, c); }
void RenderSystem::remove(Camera* c) { removeFrom(cameras_, c); }
void RenderSystem::add(LineRenderer* l) { addOnce(lines_, l); }
void RenderSystem::remove(LineRenderer* l) { removeFrom(lines_, l); }
void RenderSystem::add(Light* l) { addOnce(lights_, l); }
void RenderSystem::remove(Light* l) { removeFrom(lights_, l); }
void RenderSystem::add(RenderEnvironment* e) { addOnce(environments_, e); }
void RenderSystem::remove(RenderEnvironment* e) { removeFrom(environments_, e); }
void RenderSystem::add(ParticleSystem* p) { addOnce(particles_, p); }
void RenderSystem::remove(ParticleSystem* p) { removeFrom(particles_, p); }

// The highest depth wins; between equal depths, the higher order_. Null when no camera is enabled.
Camera* RenderSystem::currentCamera() const {
  Camera* best = nullptr;
  for (Camera* c : cameras_) {
    if (!c->enabled() || c->destroyed()) continue;
    if (!best || c->depth > best->depth || (c->depth == best->depth && c->order_ > best->order_)) best = c;
  }
  return best;
}

// Looping by index stays valid even if simulate() adds a particle system and the vector moves.
void RenderSystem::animate(float dt) {
  for (size_t i = 0; i < particles_.size(); ++i) particles_[i]->simulate(dt);
}

// Clears last frame's results before anything can return, so without a camera the lists are empty
// rather than stale. Returns false in that case.
bool RenderSystem::buildFrame(int width, int height) {
  items_.clear();
  instances_.clear();
  sortedInstances_.clear();
  opaque_.clear();
  transparent_.clear();
  casters_.clear();
  shadowBatches_.clear();
  shadowInstances_.clear();
  culled_ = 0;
  skinned_.clear();
  stats = {};
  stats.renderers = int(renderers_.size());
  // A window of no size counts as 1 x 1, which keeps the aspect ratio from dividing by zero.
  view_.width = std::max(1, width);
  view_.height = std::max(1, height);
  const Camera* cam = currentCamera();
  view_.camera = cam;
  if (!cam) return false;

  view_.view = cam->viewMatrix();
  view_.projection = cam->projectionMatrix(float(view_.width) / float(view_.height));
  view_.viewProjection = view_.projection * view_.view;
  view_.eye = cam->transform().position();

  // The first active light and environment; defaults without them.
  view_.lightDirection = Vector3{0.3f, -0.8f, 0.5f}.normalized();
  view_.lightColor = {1, 1, 1, 1};
  // Lives as long as the function because env may point to it; nothing kept in view_ may refer to
  // it.
  RenderEnvironment defaults;
  const RenderEnvironment* env = &defaults;
  const Light* sun = nullptr;
  for (const Light* l : lights_)
    if (l->enabled()) {
      view_.lightDirection = l->transform().forward();
      view_.lightColor = l->color * l->intensity;
      sun = l;
      break;
    }
  const float aspect = float(view_.width) / float(view_.height);
  view_.shadows = {};
  // Shadows need an enabled light that asks for them and has a positive distance. They end at the
  // light's shadow distance or the camera's far plane, whichever is nearer.
  if (sun && sun->shadows && sun->shadowDistance > 0)
    view_.shadows = fitCascades(view_.eye, cam->transform().rotation(), std::clamp(cam->fieldOfView, 1.0f, 179.0f), aspect,
                                std::max(1e-4f, cam->nearClipPlane), std::min(sun->shadowDistance, cam->farClipPlane),
                                view_.lightDirection, kShadowResolution);
  // Zero without cascades, which rules out every caster in the test below.
  const float shadowReach = view_.shadows.count ? view_.shadows.farDistance[size_t(view_.shadows.count - 1)] : 0;
  const Frustum frustum = Frustum::of(view_.viewProjection);
  int seenCount = 0;
  for (const RenderEnvironment* e : environments_)
    if (e->enabled()) {
      env = e;
      break;
    }
  view_.ambient = env->ambientColor;
  // An alpha of zero means no separate ground colour, so the ambient colour serves for both.
  view_.groundAmbient = env->groundAmbientColor.a > 0 ? env->groundAmbientColor : env->ambientColor;
  view_.fog = env->fog;
  view_.fogColor = env->fogColor;
  view_.fogStart = env->fogStart;
  // Keeps the fog range at least 0.01 long even if the end is set before the start.
  view_.fogEnd = std::max(env->fogStart + 0.01f, env->fogEnd);
  view_.skyTop = env->skyTopColor;
  view_.skyHorizon = env->skyHorizonColor;
  view_.skyTexture = env == &defaults ? nullptr : env->loadedSkyTexture();

  // One instance per renderer, one item per mesh part.
  for (Renderer* r : renderers_) {
    // Renderers the skinned collector accepts are finished here; the others, including skinned
    // ones it declines, go on as rigid meshes.
    if (skinned_.collect(*r)) continue;
    const Mesh* mesh = r->drawnMesh();   // the level of detail may swap it below
    if (!mesh || !r->enabled()) continue;
    Transform& t = r->transform();
    const uint64_t stamp = placementStamp(t, mesh, r->meshSize());
    // The matrix and the bounding sphere are worked out again only when the stamp changes. The
    // stamp uses the renderer's own mesh, so swapping in the distant shape further down does not
    // disturb it.
    if (stamp != r->placedStamp_) {
      r->placedStamp_ = stamp;
      r->placedModel_ = t.localToWorldMatrix() * Matrix4x4::scale(r->meshSize());
      boundingSphere(r->placedModel_, mesh->bounds, r->placedCentre_, r->placedRadius_);
    }
    Matrix4x4 model = r->placedModel_;
    // Left out when beyond its cull distance or outside the view; still a shadow caster when
    // it is near enough to throw a shadow into the view.
    const Vector3 centre = r->placedCentre_;
    const float radius = r->placedRadius_;
    // Measured to the surface of the sphere, so large things stay longer: a centre 60 away with
    // radius 15 is 45 away and survives a cull distance of 50.
    const float toEye = (centre - view_.eye).length() - radius;
    const bool farOff = r->cullDistance > 0 && toEye > r->cullDistance;
    const bool seen = !farOff && frustum.intersectsSphere(centre, radius);
    // Does not ask for `seen`: something outside the view can still throw a shadow into it. Beyond
    // the cull distance the shadow goes too.
    const bool casts = !farOff && r->castShadows && shadowReach > 0 && toEye < shadowReach;
    if (!seen && !casts) {
      ++culled_;
      continue;
    }
    if (seen) ++seenCount;
    if (r->lodDistance > 0 && toEye > r->lodDistance) {
      // `model` is a copy, so stretching it over the real mesh's bounds leaves the stored
      // placement alone.
      const Mesh* stand = Mesh::of(r->lodShape).get();
      model = model * fitBounds(stand->bounds, mesh->bounds);
      mesh = stand;
    }
    if (auto* s = dynamic_cast<SkinnedMeshRenderer*>(r)) {
      float bob = bobOf(*s);
      // Multiplied from the left, so the bob runs along the world's Y axis whatever the body's
      // rotation or scale.
      if (bob != 0) model = Matrix4x4::translate({0, bob, 0}) * model;
    }
    InstanceData inst;
    std::memcpy(inst.model, model.m, sizeof inst.model);
    inst.tint[0] = r->color.r;
    inst.tint[1] = r->color.g;
    inst.tint[2] = r->color.b;
    inst.tint[3] = r->color.a;
    // All parts of the mesh refer to this one instance by its index.
    const uint32_t index = uint32_t(instances_.size());
    instances_.push_back(inst);
    r->resolve();
    const int slots = int(r->shared_.size());
    for (uint32_t p = 0; p < mesh->parts.size(); ++p) {
      if (mesh->parts[p].indexCount == 0) continue;
      const Material* m = nullptr;
      if (slots > 0) {
        // With fewer materials than parts the last one is reused: with 2 slots, part 2 takes slot
        // 1.
        int slot = std::min(int(p), slots - 1);
        // The renderer's own copy of a material goes before the shared one in the same slot.
        m = slot < int(r->own_.size()) && r->own_[size_t(slot)] ? r->own_[size_t(slot)].get() : r->shared_[size_t(slot)].get();
      }
      if (!m) m = &defaultMaterial();
      // A faded renderer turns even an opaque material transparent, and transparent parts throw no
      // shadow.
      const bool transparent = m->transparent || r->color.a < 1;
      if (casts && !transparent) casters_.push_back({mesh, p, index});
      if (!seen) continue;
      items_.push_back({m->texture(), m->mainTextureOffset, m->mainTextureScale, m, m->color * r->color, mesh, p, index,
                        transparent});
    }
  }
  // Shadow casters: one batch per mesh part.
  std::sort(casters_.begin(), casters_.end(), [](const Caster& a, const Caster& b) {
    // Brings equal mesh parts together, which the loop below needs to make one batch of each. The
    // instance index settles ties.
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    if (a.part != b.part) return a.part < b.part;
    return a.instance < b.instance;
  });
  for (const Caster& c : casters_) {
    if (shadowBatches_.empty() || shadowBatches_.back().mesh != c.mesh || shadowBatches_.back().part != c.part)
      shadowBatches_.push_back({c.mesh, nullptr, nullptr, c.part, uint32_t(shadowInstances_.size()), 0});
    // A batch opens with a count of zero at the current end of the instance list; each caster then
    // adds one to both, so a batch's instances are contiguous.
    shadowBatches_.back().instanceCount++;
    shadowInstances_.push_back(instances_[c.instance]);
  }
  std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
    // Opaque items come first. The remaining keys cover everything sameLook compares; a property
    // tested there but missing here would scatter equal items and split their batches.
    if (a.transparent != b.transparent) return !a.transparent;
    if (a.texture != b.texture) return a.texture < b.texture;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    if (a.part != b.part) return a.part < b.part;
    if (a.offset.x != b.offset.x) return a.offset.x < b.offset.x;
    if (a.offset.y != b.offset.y) return a.offset.y < b.offset.y;
    if (a.scale.x != b.scale.x) return a.scale.x < b.scale.x;
    if (a.scale.y != b.scale.y) return a.scale.y < b.scale.y;
    if (int c = compareShading(*a.material, *b.material)) return c < 0;
    return a.instance < b.instance;
  });
  // Colour is left out on purpose of batching: it travels with each instance, so a red and a blue
  // material can share a draw if the rest matches.
  auto sameLook = [](const Item& it, const DrawBatch& b) {
    return b.texture == it.texture && b.mesh == it.mesh && b.part == it.part &&
           b.material->mainTextureOffset == it.offset && b.material->mainTextureScale == it.scale &&
           compareShading(*b.material, *it.material) == 0;
  };
  for (const Item& it : items_) {
    auto& list = it.transparent ? transparent_ : opaque_;
    if (list.empty() || !sameLook(it, list.back()))
      list.push_back({it.mesh, it.material, it.texture, it.part, uint32_t(sortedInstances_.size()), 0});
    list.back().instanceCount++;
    // A copy for each item, because parts of one renderer may have different materials. Its tint,
    // material colour times renderer colour, replaces the renderer's plain colour.
    InstanceData inst = instances_[it.instance];
    inst.tint[0] = it.tint.r;
    inst.tint[1] = it.tint.g;
    inst.tint[2] = it.tint.b;
    inst.tint[3] = it.tint.a;
    sortedInstances_.push_back(inst);
    stats.triangles += int(it.mesh->parts[it.part].indexCount / 3);
  }
  skinned_.finish();
  // Counts what is in view; renderers kept only for their shadows are not included.
  stats.instances = seenCount + skinned_.bodies();
  stats.triangles += skinned_.triangles();
  return true;
}

// The draw list is reset and opened before the backend test, so script drawing can be counted
// without a display.
void RenderSystem::render() {
  guiDraws_.clear();
  guiOpen_ = true;   // the interface pass follows
  if (!backend_) return;
  buildFrame(Screen::width(), Screen::height());
  backend_->drawScene(*this);
}

// Only leaves a mark; frameEnd() reads it and then skips drawing the interface and presenting.
void RenderSystem::sceneUnloading() { sceneSwitchedThisFrame_ = true; }

void RenderSystem::frameEnd() {
  guiOpen_ = false;
  guiDrawnLastFrame = int(guiDraws_.size());
  // Read and reset ahead of the returns below, so the mark holds for this frame only, with or
  // without a backend.
  const bool switched = sceneSwitchedThisFrame_;
  sceneSwitchedThisFrame_ = false;
  if (!backend_) return;
  // The previous picture stays up; a screenshot asked for now is taken of the next frame.
  if (switched) return;
  backend_->drawInterface(*this);
  // Read after the interface pass so that its draws are included.
  stats.drawCalls = backend_->drawCalls();
  stats.drawn = true;
  // Taken after the interface is drawn and before present(), so the picture is complete.
  if (!screenshotPath_.empty()) writeScreenshot();
  backend_->present();
}

// The status stays a failure until a frame has been written. A second request before that replaces
// the first path.
void RenderSystem::requestScreenshot(std::string path) {
  screenshotPath_ = std::move(path);
  screenshotStatus_ = Status::failure("no frame drawn yet");
}

void RenderSystem::writeScreenshot() {
  // The request is dropped before the attempt, so a failing path is tried once and not every
  // frame. clear() is needed because a moved-from string may still hold text.
  std::string path = std::move(screenshotPath_);
  screenshotPath_.clear();
  int w = 0, h = 0;
  std::string problem;
  if (!backend_->readPixels(pixels_, w, h, problem)) {
    screenshotStatus_ = Status::failure(problem);
  } else if (!stbi_write_png(path.c_str(), w, h, 4, pixels_.data(), w * 4)) {
    screenshotStatus_ = Status::failure(path + ": cannot be written");
  } else {
    screenshotStatus_ = Status::success();
    logInfo("screenshot written to ", path);
  }
  if (!screenshotStatus_) logError("screenshot: ", screenshotStatus_.error);
}

// ---------------------------------------------------------------- public queries

const RenderStats& Rendering::lastFrame() {
  static const RenderStats none;
  RenderSystem* s = RenderSystem::current();
  return s ? s->stats : none;
}

bool Rendering::hasDisplay() {
  RenderSystem* s = RenderSystem::current();
  return s && s->backend();
}

// ---------------------------------------------------------------- script drawing

namespace {
// Guards all Gui drawing. It also makes sure the system exists, so the callers use current()
// without testing it. The warning comes once, later calls are dropped silently.
bool guiCallOk() {
  RenderSystem* s = RenderSystem::current();
  if (s && s->guiOpen()) return true;
  static bool warned = false;
  if (!warned) {
    warned = true;
    logWarning("Gui::drawTexture is only for the interface pass; ignored");
  }
  return false;
}
}  // namespace

// Only the texture's address is stored and the drawing happens at the end of the frame, so the
// texture has to live until then.
void Gui::drawTexture(const ScreenRect& rect, const Texture& texture, Color tint) {
  if (!guiCallOk()) return;
  RenderSystem::current()->addGuiDraw({rect, &texture, tint});
}

void Gui::drawTexture(const ScreenRect& rect, const Texture& texture, Color tint, float degrees) {
  if (!guiCallOk()) return;
  GuiTextureDraw d{rect, &texture, tint};
  d.degrees = degrees;
  RenderSystem::current()->addGuiDraw(d);
}

// No texture means plain colour.
void Gui::drawRect(const ScreenRect& rect, Color color) {
  if (!guiCallOk()) return;
  RenderSystem::current()->addGuiDraw({rect, nullptr, color});
}

void Gui::drawText(Vector2 at, std::string_view text, float size, Color color, bool centred) {
  // Written as !(size > 0) so that NaN is refused along with zero and negative sizes.
  if (!guiCallOk() || text.empty() || !(size > 0)) return;
  // The rectangle holds just the position here; a width of -1 marks centred text and 0 text that
  // starts at the point.
  GuiTextureDraw d{{at.x, at.y, centred ? -1.0f : 0.0f, 0}, nullptr, color};
  d.textSize = size;
  // The characters are copied into the draw's fixed array, so the caller's string may go away.
  // Longer text is cut, leaving the last element unwritten.
  const size_t n = std::min(text.size(), d.text.size() - 1);
  std::copy_n(text.data(), n, d.text.data());
  RenderSystem::current()->addGuiDraw(d);
}

void Gui::drawTexture(const ScreenRect& rect, std::string_view textureName, Color tint) {
  if (!guiCallOk()) return;
  std::shared_ptr<Texture> t = Assets::load<Texture>(std::string(textureName));
  if (t) RenderSystem::current()->addGuiDraw({rect, t.get(), tint});   // the asset cache keeps it alive
}

// During the pass this is the count so far, and outside it the total of the last finished frame.
int Gui::drawnThisFrame() {
  RenderSystem* s = RenderSystem::current();
  return s ? (s->guiOpen() ? int(s->guiDraws().size()) : s->guiDrawnLastFrame) : 0;
}

}  // namespace hc
