// Renderers, cameras, lines and particle systems: their data and their registration with the
// render system.
#include <algorithm>
#include <cmath>

#include "engine/render/render_system.h"
#include "platform/log.h"
#include "platform/render.h"

namespace hc {

HC_REGISTER_COMPONENT(MeshFilter);
HC_REGISTER_COMPONENT(MeshRenderer);
HC_REGISTER_COMPONENT(SkinnedMeshRenderer);
HC_REGISTER_COMPONENT(Camera);
HC_REGISTER_COMPONENT(Light);
HC_REGISTER_COMPONENT(RenderEnvironment);
HC_REGISTER_COMPONENT(LineRenderer);
HC_REGISTER_COMPONENT(ParticleSystem);

// ---------------------------------------------------------------- renderers

Renderer::~Renderer() = default;

// Fills the cache of shared materials from the names, on first use and whenever the two counts
// differ. While resolved_ is set, a name changed in place is not noticed; setSharedMaterial keeps
// both sides in step.
void Renderer::resolve() const {
  if (resolved_ && shared_.size() == materials.size()) return;
  // Scene data may have rewritten the names: take them up again.
  shared_.assign(materials.size(), nullptr);
  for (size_t i = 0; i < materials.size(); ++i) shared_[i] = materials[i].get();
  resolved_ = true;
}

int Renderer::materialCount() const { return int(materials.size()); }

// The renderer's own copy of a slot wins over the shared material. A renderer without any slots
// returns null quietly; a wrong slot on one that has some is logged.
const Material* Renderer::sharedMaterial(int slot) const {
  resolve();
  if (slot < 0 || slot >= int(shared_.size())) {
    if (!shared_.empty()) logWarning(gameObject().path(), ": no material slot ", slot, " (", shared_.size(), " slots)");
    return nullptr;
  }
  if (slot < int(own_.size()) && own_[size_t(slot)]) return own_[size_t(slot)].get();
  return shared_[size_t(slot)].get();
}

// The first call for a slot copies the shared material, so changes affect this renderer alone;
// later calls return the same copy. The pointer lasts until setSharedMaterial replaces the slot.
Material* Renderer::material(int slot) {
  resolve();
  if (slot < 0 || slot >= int(shared_.size())) {
    logWarning(gameObject().path(), ": no material slot ", slot, " (", shared_.size(), " slots)");
    return nullptr;
  }
  if (int(own_.size()) <= slot) own_.resize(size_t(slot) + 1);
  auto& own = own_[size_t(slot)];
  if (!own) {
    const auto& from = shared_[size_t(slot)];
    // An empty slot has nothing to copy and gets a plain material in the renderer's colour.
    own = from ? std::make_shared<Material>(*from) : Material::plain(color);
    own->name += " (Instance)";
  }
  return own.get();
}

void Renderer::setSharedMaterial(int slot, std::shared_ptr<Material> m) {
  resolve();
  // One past the end is allowed and appends: with 2 slots, slot 2 adds a third and slot 3 is
  // refused.
  if (slot < 0 || slot > int(shared_.size())) {
    logWarning(gameObject().path(), ": no material slot ", slot, " (", shared_.size(), " slots)");
    return;
  }
  if (slot == int(shared_.size())) {
    // Both lists must grow together, or the next resolve() would see different counts and reload
    // each slot by name, dropping materials set here.
    shared_.emplace_back();
    materials.emplace_back();
  }
  materials[size_t(slot)].name = m ? m->name : std::string();
  shared_[size_t(slot)] = std::move(m);
  // An own copy left in place would keep hiding the new material.
  if (slot < int(own_.size())) own_[size_t(slot)].reset();
}

void Renderer::onActivated() {
  // The system is handed a bare pointer, so onDeactivated has to take it back. With no current
  // system there is nothing to join.
  if (RenderSystem* s = RenderSystem::current()) s->add(this);
}
void Renderer::onDeactivated() {
  if (RenderSystem* s = RenderSystem::current()) s->remove(this);
}

const Mesh* MeshRenderer::drawnMesh() const {
  const MeshFilter* f = getComponent<MeshFilter>();
  return f ? &f->mesh() : nullptr;
}
// Without a MeshFilter the size is one on each axis, while drawnMesh() returns null.
Vector3 MeshRenderer::meshSize() const {
  const MeshFilter* f = getComponent<MeshFilter>();
  return f ? f->size : Vector3::one();
}

// ---------------------------------------------------------------- cameras

void Camera::onActivated() {
  if (RenderSystem* s = RenderSystem::current()) {
    // A new number is taken at each activation, and before add(), so the system receives the
    // camera with its order already set.
    order_ = s->nextCameraOrder();
    s->add(this);
  }
}
void Camera::onDeactivated() {
  if (RenderSystem* s = RenderSystem::current()) s->remove(this);
}

Camera* Camera::current() {
  RenderSystem* s = RenderSystem::current();
  return s ? s->currentCamera() : nullptr;
}

// Tagged objects whose camera is missing or inactive are passed over; the first usable one wins,
// and null means there is none.
Camera* Camera::main() {
  for (GameObject* o : GameObject::findAllWithTag("MainCamera"))
    if (Camera* c = o->getComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
  return nullptr;
}

Matrix4x4 Camera::viewMatrix() const {
  const Transform& t = transform();
  Vector3 eye = t.position();
  return Matrix4x4::lookAt(eye, eye + t.forward(), t.up());
}

Matrix4x4 Camera::projectionMatrix(float aspect) const {
  // Keeps the planes valid for the division in the projection: a near plane of 0 becomes 0.0001,
  // and near 0.3 with far 0.1 gives a far plane of 0.3003.
  float nearPlane = std::max(1e-4f, nearClipPlane);
  float farPlane = std::max(nearPlane * 1.001f, farClipPlane);
  return Matrix4x4::perspective(std::clamp(fieldOfView, 1.0f, 179.0f), aspect, nearPlane, farPlane);
}

Vector3 Camera::worldToScreenPoint(Vector3 world) const {
  const float w = float(Screen::width()), h = float(Screen::height());
  Vector3 v = viewMatrix().multiplyPoint3x4(world);
  Vector3 ndc = projectionMatrix(w / h).multiplyPoint(v);
  // Maps -1..1 to the screen size: at width 800, an ndc.x of 0 gives 400. The z returned is the
  // depth in view space, not the projected one, and points outside the view are not rejected.
  return {(ndc.x * 0.5f + 0.5f) * w, (ndc.y * 0.5f + 0.5f) * h, v.z};
}

Ray Camera::screenPointToRay(Vector2 screen) const {
  const float w = float(Screen::width()), h = float(Screen::height());
  // The clamp must match projectionMatrix, or rays would miss what is drawn under the pointer. At
  // 90 degrees tanHalf is 1, so on an 800x600 screen the point (800, 300) gives x = 1.333 and y =
  // 0 before normalizing.
  float tanHalf = std::tan(std::clamp(fieldOfView, 1.0f, 179.0f) * 0.5f * 3.14159265f / 180);
  float x = (screen.x / w * 2 - 1) * tanHalf * (w / h);
  float y = (screen.y / h * 2 - 1) * tanHalf;
  const Transform& t = transform();
  return {t.position(), (t.rotation() * Vector3{x, y, 1}).normalized()};
}

// ---------------------------------------------------------------- light and environment

void Light::onActivated() {
  if (RenderSystem* s = RenderSystem::current()) s->add(this);
}
void Light::onDeactivated() {
  if (RenderSystem* s = RenderSystem::current()) s->remove(this);
}
void RenderEnvironment::onActivated() {
  if (RenderSystem* s = RenderSystem::current()) s->add(this);
}
void RenderEnvironment::onDeactivated() {
  if (RenderSystem* s = RenderSystem::current()) s->remove(this);
}
const Texture* RenderEnvironment::loadedSkyTexture() const {
  // Fetches the texture again only when the name changes, so a fetch that gave null is not
  // repeated for the same name.
  if (skyName_ != skyTexture.name) {
    skyName_ = skyTexture.name;
    sky_ = skyTexture.get();
  }
  return sky_.get();
}

// ---------------------------------------------------------------- lines

void LineRenderer::setPositionCount(int count) { positions.resize(size_t(std::max(0, count))); }

void LineRenderer::setPosition(int index, Vector3 point) {
  if (index < 0 || index >= positionCount()) {
    logWarning(gameObject().path(), ": line point ", index, " is outside its ", positionCount(), " points");
    return;
  }
  positions[size_t(index)] = point;
}

// A bad index is logged and yields a default point, so callers always get a value.
Vector3 LineRenderer::getPosition(int index) const {
  if (index < 0 || index >= positionCount()) {
    logWarning(gameObject().path(), ": line point ", index, " is outside its ", positionCount(), " points");
    return {};
  }
  return positions[size_t(index)];
}

Vector3 LineRenderer::worldPosition(int index) const {
  Vector3 p = getPosition(index);
  // Local points are transformed at each call, so the line follows its object.
  return useWorldSpace ? p : transform().transformPoint(p);
}

void LineRenderer::onActivated() {
  if (RenderSystem* s = RenderSystem::current()) s->add(this);
}
void LineRenderer::onDeactivated() {
  if (RenderSystem* s = RenderSystem::current()) s->remove(this);
}

// ---------------------------------------------------------------- particles

float ParticleSystem::random01() {
  // Unsigned overflow wraps, as this generator needs, and the same seed repeats the same sequence.
  // From a state of 1 the next is 1015568748, which gives about 0.236.
  rng_ = rng_ * 1664525u + 1013904223u;
  // The upper 24 bits fit a float exactly, so the result can be 0 but stays below 1.
  return float(rng_ >> 8) / float(1u << 24);
}

void ParticleSystem::onCreated() {
  // At least one element, because Emit() takes an empty vector to mean that this has not run yet.
  particles_.resize(size_t(std::max(1, maxParticles)));
  rng_ = seed ? seed : 1;
}

void ParticleSystem::onActivated() {
  if (RenderSystem* s = RenderSystem::current()) s->add(this);
  if (playOnAwake) Play();
}

void ParticleSystem::onDeactivated() {
  if (RenderSystem* s = RenderSystem::current()) s->remove(this);
  playing_ = false;
  // Drops the live particles but keeps their storage for the next activation.
  count_ = 0;
}

void ParticleSystem::Play() {
  // Storage follows maxParticles here, not per frame: playing is the place to take memory.
  if (particles_.size() < size_t(std::max(1, maxParticles))) particles_.resize(size_t(std::max(1, maxParticles)));
  // Restarts the clock and the emission debt and sends out the burst at once; particles still
  // alive are kept.
  playing_ = true;
  elapsed_ = 0;
  emitDebt_ = 0;
  Emit(burst);
}

// Live particles go on moving and ageing until they expire, whereas Clear() removes them and
// leaves emission running.
void ParticleSystem::Stop() { playing_ = false; }
void ParticleSystem::Clear() { count_ = 0; }

void ParticleSystem::Emit(int count) {
  if (particles_.empty()) onCreated();
  const Vector3 origin = transform().position();
  const Quaternion rot = transform().rotation();
  const float cone = std::clamp(spread, 0.0f, 180.0f) * 3.14159265f / 180;
  // Bounded by the storage as well as the setting: with room for 100, a maxParticles of 50 gives
  // 50, and 200 still gives 100 until Play() enlarges the storage. Particles beyond the cap are
  // dropped.
  const int cap = std::min(int(particles_.size()), std::max(0, maxParticles));
  for (int i = 0; i < count && count_ < cap; ++i) {
    // A direction inside the cone around up: uniform in angle, good enough for sparks and dust.
    float a = random01() * cone, b = random01() * 2 * 3.14159265f;
    Vector3 dir{std::sin(a) * std::cos(b), std::cos(a), std::sin(a) * std::sin(b)};
    Particle& p = particles_[size_t(count_++)];
    p.position = origin;
    p.velocity = rot * dir * startSpeed;
    p.age = 0;
    // Spreads lifetimes from 0.75 to 1.25 times the setting, so 2 seconds becomes 1.5 to 2.5. The
    // floor keeps a zero setting from giving particles that have no life at all.
    p.lifetime = std::max(0.01f, startLifetime * (0.75f + 0.5f * random01()));
  }
}

void ParticleSystem::simulate(float dt) {
  if (dt <= 0) return;
  for (int i = 0; i < count_;) {
    Particle& p = particles_[size_t(i)];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // The index stays put, because the particle moved in from the end has not been advanced yet.
      // The order of particles is not kept.
      p = particles_[size_t(--count_)];   // swap out the dead one
      continue;
    }
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
    ++i;
  }
  // Tested after the loop above, so a stopped system still finishes its live particles.
  if (!playing_) return;
  elapsed_ += dt;
  if (!looping && elapsed_ >= duration) {
    playing_ = false;
    return;
  }
  // Carries fractions between frames: a rate of 30 at 1/60 second adds 0.5, so one particle leaves
  // every second frame. The whole part is taken off even when Emit() is at its cap, so no backlog
  // builds up.
  emitDebt_ += rate * dt;
  int n = int(emitDebt_);
  if (n > 0) {
    emitDebt_ -= float(n);
    Emit(n);
  }
}

}  // namespace hc
