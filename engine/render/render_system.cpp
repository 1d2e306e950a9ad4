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

RenderSystem* g_current = nullptr;

template <class T> void addOnce(std::vector<T*>& v, T* x) {
  if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}
template <class T> void removeFrom(std::vector<T*>& v, T* x) {
  auto it = std::find(v.begin(), v.end(), x);
  if (it == v.end()) return;
  *it = v.back();   // order does not matter: batches are sorted
  v.pop_back();
}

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
  return 0.02f * float(std::fabs(std::sin(layer->time * 6.0)));
}

}  // namespace

RenderSystem::RenderSystem() {
  g_current = this;
  guiDraws_.reserve(64);
}
RenderSystem::~RenderSystem() {
  if (g_current == this) g_current = nullptr;
}
RenderSystem* RenderSystem::current() { return g_current; }
HC_REGISTER_SYSTEM(RenderSystem);

void RenderSystem::add(Renderer* r) {
  if (r->drawIndex_ >= 0) return;
  r->drawIndex_ = int(renderers_.size());
  renderers_.push_back(r);
}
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

Camera* RenderSystem::currentCamera() const {
  Camera* best = nullptr;
  for (Camera* c : cameras_) {
    if (!c->enabled() || c->destroyed()) continue;
    if (!best || c->depth > best->depth || (c->depth == best->depth && c->order_ > best->order_)) best = c;
  }
  return best;
}

void RenderSystem::animate(float dt) {
  for (size_t i = 0; i < particles_.size(); ++i) particles_[i]->simulate(dt);
}

bool RenderSystem::buildFrame(int width, int height) {
  items_.clear();
  instances_.clear();
  sortedInstances_.clear();
  opaque_.clear();
  transparent_.clear();
  skinned_.clear();
  stats = {};
  stats.renderers = int(renderers_.size());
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
  RenderEnvironment defaults;
  const RenderEnvironment* env = &defaults;
  for (const Light* l : lights_)
    if (l->enabled()) {
      view_.lightDirection = l->transform().forward();
      view_.lightColor = l->color * l->intensity;
      break;
    }
  for (const RenderEnvironment* e : environments_)
    if (e->enabled()) {
      env = e;
      break;
    }
  view_.ambient = env->ambientColor;
  view_.fog = env->fog;
  view_.fogColor = env->fogColor;
  view_.fogStart = env->fogStart;
  view_.fogEnd = std::max(env->fogStart + 0.01f, env->fogEnd);
  view_.skyTop = env->skyTopColor;
  view_.skyHorizon = env->skyHorizonColor;
  view_.skyTexture = env == &defaults ? nullptr : env->loadedSkyTexture();

  // One instance per renderer, one item per mesh part.
  for (Renderer* r : renderers_) {
    if (skinned_.collect(*r)) continue;
    const Mesh* mesh = r->drawnMesh();
    if (!mesh || !r->enabled()) continue;
    Transform& t = r->transform();
    Matrix4x4 model = t.localToWorldMatrix() * Matrix4x4::scale(r->meshSize());
    if (auto* s = dynamic_cast<SkinnedMeshRenderer*>(r)) {
      float bob = bobOf(*s);
      if (bob != 0) model = Matrix4x4::translate({0, bob, 0}) * model;
    }
    InstanceData inst;
    std::memcpy(inst.model, model.m, sizeof inst.model);
    inst.tint[0] = r->color.r;
    inst.tint[1] = r->color.g;
    inst.tint[2] = r->color.b;
    inst.tint[3] = r->color.a;
    const uint32_t index = uint32_t(instances_.size());
    instances_.push_back(inst);
    r->resolve();
    const int slots = int(r->shared_.size());
    for (uint32_t p = 0; p < mesh->parts.size(); ++p) {
      if (mesh->parts[p].indexCount == 0) continue;
      const Material* m = nullptr;
      if (slots > 0) {
        int slot = std::min(int(p), slots - 1);
        m = slot < int(r->own_.size()) && r->own_[size_t(slot)] ? r->own_[size_t(slot)].get() : r->shared_[size_t(slot)].get();
      }
      if (!m) m = &defaultMaterial();
      items_.push_back({m->texture(), m->mainTextureOffset, m->mainTextureScale, m, m->color * r->color, mesh, p, index,
                        m->transparent || r->color.a < 1});
    }
  }
  std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
    if (a.transparent != b.transparent) return !a.transparent;
    if (a.texture != b.texture) return a.texture < b.texture;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    if (a.part != b.part) return a.part < b.part;
    if (a.offset.x != b.offset.x) return a.offset.x < b.offset.x;
    if (a.offset.y != b.offset.y) return a.offset.y < b.offset.y;
    if (a.scale.x != b.scale.x) return a.scale.x < b.scale.x;
    if (a.scale.y != b.scale.y) return a.scale.y < b.scale.y;
    return a.instance < b.instance;
  });
  auto sameLook = [](const Item& it, const DrawBatch& b) {
    return b.texture == it.texture && b.mesh == it.mesh && b.part == it.part &&
           b.material->mainTextureOffset == it.offset && b.material->mainTextureScale == it.scale;
  };
  for (const Item& it : items_) {
    auto& list = it.transparent ? transparent_ : opaque_;
    if (list.empty() || !sameLook(it, list.back()))
      list.push_back({it.mesh, it.material, it.texture, it.part, uint32_t(sortedInstances_.size()), 0});
    list.back().instanceCount++;
    InstanceData inst = instances_[it.instance];
    inst.tint[0] = it.tint.r;
    inst.tint[1] = it.tint.g;
    inst.tint[2] = it.tint.b;
    inst.tint[3] = it.tint.a;
    sortedInstances_.push_back(inst);
    stats.triangles += int(it.mesh->parts[it.part].indexCount / 3);
  }
  skinned_.finish();
  stats.instances = int(instances_.size()) + skinned_.bodies();
  stats.triangles += skinned_.triangles();
  return true;
}

void RenderSystem::render() {
  guiDraws_.clear();
  guiOpen_ = true;   // the interface pass follows
  if (!backend_) return;
  buildFrame(Screen::width(), Screen::height());
  backend_->drawScene(*this);
}

void RenderSystem::frameEnd() {
  guiOpen_ = false;
  guiDrawnLastFrame = int(guiDraws_.size());
  if (!backend_) return;
  backend_->drawInterface(*this);
  stats.drawCalls = backend_->drawCalls();
  stats.drawn = true;
  if (!screenshotPath_.empty()) writeScreenshot();
  backend_->present();
}

void RenderSystem::requestScreenshot(std::string path) {
  screenshotPath_ = std::move(path);
  screenshotStatus_ = Status::failure("no frame drawn yet");
}

void RenderSystem::writeScreenshot() {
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

void Gui::drawRect(const ScreenRect& rect, Color color) {
  if (!guiCallOk()) return;
  RenderSystem::current()->addGuiDraw({rect, nullptr, color});
}

void Gui::drawText(Vector2 at, std::string_view text, float size, Color color, bool centred) {
  if (!guiCallOk() || text.empty() || !(size > 0)) return;
  GuiTextureDraw d{{at.x, at.y, centred ? -1.0f : 0.0f, 0}, nullptr, color};
  d.textSize = size;
  const size_t n = std::min(text.size(), d.text.size() - 1);
  std::copy_n(text.data(), n, d.text.data());
  RenderSystem::current()->addGuiDraw(d);
}

void Gui::drawTexture(const ScreenRect& rect, std::string_view textureName, Color tint) {
  if (!guiCallOk()) return;
  std::shared_ptr<Texture> t = Assets::load<Texture>(std::string(textureName));
  if (t) RenderSystem::current()->addGuiDraw({rect, t.get(), tint});   // the asset cache keeps it alive
}

int Gui::drawnThisFrame() {
  RenderSystem* s = RenderSystem::current();
  return s ? (s->guiOpen() ? int(s->guiDraws().size()) : s->guiDrawnLastFrame) : 0;
}

}  // namespace hc
