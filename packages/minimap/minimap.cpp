#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "packages/hud/hud_shapes.h"
#include "platform/minimap.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace hc {

HC_REGISTER_COMPONENT(Minimap);

namespace {

constexpr int kMaxTopPixels = 2048;    // per side of the top view, whatever the city's size
constexpr float kRim = 0.93f;          // map units where the rim band starts
constexpr float kPinned = 0.84f;       // where an objective outside the view is pinned

struct Footprint {
  Vector3 min, max;
  Color color;
  bool building;
};

Color averageColor(const Material& m) {
  static std::unordered_map<const Texture*, Color> cache;
  Color c = m.color;
  if (const Texture* t = m.texture(); t && !t->pixels.empty()) {
    auto it = cache.find(t);
    if (it == cache.end()) {
      double sum[3] = {0, 0, 0};
      const size_t n = t->pixels.size() / 4;
      const size_t stride = std::max<size_t>(1, n / 4096);
      size_t count = 0;
      for (size_t i = 0; i < n; i += stride, ++count)
        for (int k = 0; k < 3; ++k) sum[k] += t->pixels[i * 4 + size_t(k)];
      Color avg(float(sum[0] / count / 255), float(sum[1] / count / 255), float(sum[2] / count / 255), 1);
      it = cache.emplace(t, avg).first;
    }
    c = Color(c.r * it->second.r, c.g * it->second.g, c.b * it->second.b, 1);
  }
  return c;
}

Color mix(Color a, Color b, float t) { return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)}; }

void put(Texture& t, int x, int y, Color c) {
  uint8_t* p = &t.pixels[(size_t(y) * size_t(t.width) + size_t(x)) * 4];
  p[0] = uint8_t(clamp01(c.r) * 255);
  p[1] = uint8_t(clamp01(c.g) * 255);
  p[2] = uint8_t(clamp01(c.b) * 255);
  p[3] = uint8_t(clamp01(c.a) * 255);
}

Color markerColor(MapMarkerKind kind, float time) {
  switch (kind) {
    case MapMarkerKind::Objective: return {1, 0.82f, 0.1f, 1};
    case MapMarkerKind::Enemy: return {0.95f, 0.18f, 0.15f, 1};
    case MapMarkerKind::Police:   // the light bar flashes red and blue
      return std::fmod(time, 0.5f) < 0.25f ? Color(0.2f, 0.45f, 1, 1) : Color(1, 0.2f, 0.2f, 1);
    case MapMarkerKind::Pickup: return {0.3f, 0.95f, 0.4f, 1};
    case MapMarkerKind::Ally: return {0.45f, 0.85f, 1, 1};
  }
  return Color::white();
}

}  // namespace

void Minimap::onFirstFrame() { repaint(); }

float Minimap::headingRadians() const {
  const GameObject* t = target.get();
  if (!t || !rotateWithTarget) return 0;
  const Vector3 f = t->transform().forward();
  return std::atan2(f.x, f.z);
}

Vector2 Minimap::project(Vector3 world) const {
  const GameObject* t = target.get();
  const Vector3 centre = t ? t->transform().position() : Vector3::zero();
  const float a = headingRadians();
  const float dx = world.x - centre.x, dz = world.z - centre.z;
  const float r = std::max(1e-3f, viewRadius);
  // right = (cos a, -sin a), up = (sin a, cos a) on the ground plane (x, z)
  return {(dx * std::cos(a) - dz * std::sin(a)) / r, (dx * std::sin(a) + dz * std::cos(a)) / r};
}

void Minimap::repaint() {
  std::vector<Footprint> items;
  Vector3 lo(kInfinity, kInfinity, kInfinity), hi(-kInfinity, -kInfinity, -kInfinity);
  for (GameObject* root : SceneManager::rootObjects())
    for (MeshRenderer* r : root->getComponentsInChildren<MeshRenderer>()) {
      if (!r->isActiveAndEnabled() || r->getComponentInParent<PhysicsBody>() || r->getComponentInParent<MapMarker>()) continue;
      const Mesh* mesh = r->drawnMesh();
      if (!mesh) continue;
      const Matrix4x4 m = r->transform().localToWorldMatrix();
      const Vector3 size = r->meshSize();
      const Vector3 bmin = mesh->bounds.min(), bmax = mesh->bounds.max();
      Vector3 wmin(kInfinity, kInfinity, kInfinity), wmax(-kInfinity, -kInfinity, -kInfinity);
      for (int c = 0; c < 8; ++c) {
        const Vector3 local((c & 1 ? bmax.x : bmin.x) * size.x, (c & 2 ? bmax.y : bmin.y) * size.y, (c & 4 ? bmax.z : bmin.z) * size.z);
        const Vector3 w = m.multiplyPoint3x4(local);
        wmin = Vector3::min(wmin, w);
        wmax = Vector3::max(wmax, w);
      }
      const Material* mat = r->sharedMaterial(0);
      const Color base = mat ? averageColor(*mat) : r->color;
      const float height = wmax.y - wmin.y;
      const bool building = height > 2.5f;
      items.push_back({wmin, wmax, building ? buildingColor : (height > 0.4f ? mix(base, buildingColor, 0.35f) : base), building});
      lo = Vector3::min(lo, wmin);
      hi = Vector3::max(hi, wmax);
    }
  if (items.empty()) {
    lo = {-50, 0, -50};
    hi = {50, 0, 50};
  }
  // The tallest last, so a tower covers the pavement it stands on.
  std::sort(items.begin(), items.end(), [](const Footprint& a, const Footprint& b) { return a.max.y < b.max.y; });
  const float extentX = hi.x - lo.x + 20, extentZ = hi.z - lo.z + 20;
  topScale_ = std::max({metresPerPixel, extentX / kMaxTopPixels, extentZ / kMaxTopPixels, 0.05f});
  topWidth_ = std::max(1, int(std::ceil(extentX / topScale_)));
  topHeight_ = std::max(1, int(std::ceil(extentZ / topScale_)));
  topMin_ = {lo.x - 10, 0, lo.z - 10};
  topView_ = std::make_shared<Texture>();
  Texture& t = *topView_;
  t.width = topWidth_;
  t.height = topHeight_;
  t.pixels.resize(size_t(t.width) * size_t(t.height) * 4);
  t.revision = hud::freshRevision();
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) put(t, x, y, groundColor);
  // Pixel (x, y) covers world x from topMin_.x + x * scale, and z from the top row down (north up).
  auto cols = [&](float wx) { return int(std::floor((wx - topMin_.x) / topScale_)); };
  auto rows = [&](float wz) { return topHeight_ - 1 - int(std::floor((wz - topMin_.z) / topScale_)); };
  const int shadow = std::max(1, int(std::lround(0.8f / topScale_)));
  for (const Footprint& f : items) {
    const int x0 = std::max(0, cols(f.min.x)), x1 = std::min(t.width - 1, cols(f.max.x));
    const int y0 = std::max(0, rows(f.max.z)), y1 = std::min(t.height - 1, rows(f.min.z));
    if (f.building) {   // a soft shadow to the south-east gives the blocks some height
      for (int y = std::max(0, y0 + shadow); y <= std::min(t.height - 1, y1 + shadow); ++y)
        for (int x = std::max(0, x0 + shadow); x <= std::min(t.width - 1, x1 + shadow); ++x) {
          uint8_t* p = &t.pixels[(size_t(y) * size_t(t.width) + size_t(x)) * 4];
          for (int k = 0; k < 3; ++k) p[k] = uint8_t(p[k] * 0.7f);
        }
    }
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const bool edge = f.building && (x == x0 || x == x1 || y == y0 || y == y1);
        put(t, x, y, edge ? mix(f.color, Color::black(), 0.35f) : f.color);
      }
  }
}

Color Minimap::sampleTop(float worldX, float worldZ) const {
  const Texture& t = *topView_;
  // Bilinear, so the turning map does not shimmer.
  const float fx = (worldX - topMin_.x) / topScale_ - 0.5f;
  const float fy = float(topHeight_) - (worldZ - topMin_.z) / topScale_ - 0.5f;
  const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
  const float ax = fx - float(x0), ay = fy - float(y0);
  float acc[3] = {0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const int x = x0 + (k & 1), y = y0 + (k >> 1);
    const float w = ((k & 1) ? ax : 1 - ax) * ((k >> 1) ? ay : 1 - ay);
    if (x < 0 || y < 0 || x >= t.width || y >= t.height) {
      acc[0] += groundColor.r * w, acc[1] += groundColor.g * w, acc[2] += groundColor.b * w;
      continue;
    }
    const uint8_t* p = &t.pixels[(size_t(y) * size_t(t.width) + size_t(x)) * 4];
    for (int c = 0; c < 3; ++c) acc[c] += p[c] / 255.0f * w;
  }
  return {acc[0], acc[1], acc[2], 1};
}

void Minimap::compose() {
  const int n = std::clamp(resolution, 32, 1024);
  if (!view_ || view_->width != n) view_ = hud::blank(n);
  Texture& v = *view_;
  const GameObject* t = target.get();
  const Vector3 centre = t ? t->transform().position() : Vector3::zero();
  const float a = headingRadians(), ca = std::cos(a), sa = std::sin(a);
  const float r = std::max(1e-3f, viewRadius);
  const float half = float(n) * 0.5f;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float u = (float(x) + 0.5f - half) / half, w = (half - float(y) - 0.5f) / half;
      const float d = std::sqrt(u * u + w * w);
      if (d > 1) {
        put(v, x, y, Color(0, 0, 0, 0));
        continue;
      }
      // Map (u, w) back to the ground: right = (cos a, -sin a), up = (sin a, cos a).
      const float wx = centre.x + (u * ca + w * sa) * r, wz = centre.z + (-u * sa + w * ca) * r;
      Color c = sampleTop(wx, wz);
      c = mix(c, Color(0.05f, 0.06f, 0.08f, 1), 0.25f * d * d);   // darker towards the rim
      if (d > kRim) c = mix(c, rimColor, clamp01((d - kRim) / (1 - kRim) * 3));
      c.a = opacity * clamp01((1 - d) * half);                     // soft outer edge
      put(v, x, y, c);
    }
  auto toPixel = [&](Vector2 p) { return Vector2{(p.x * 0.5f + 0.5f) * float(n), (0.5f - p.y * 0.5f) * float(n)}; };
  const float scale = float(n) / 200.0f;
  for (const Ref<MapMarker>& ref : MapMarker::active()) {
    const MapMarker* m = ref.get();
    if (!m || &m->gameObject() == t) continue;
    Vector2 p = project(m->transform().position());
    const float len = p.length();
    if (m->kind == MapMarkerKind::Objective) {
      if (len > kPinned) p = p * (kPinned / len);
    } else if (len > kRim - 0.03f) {
      continue;
    }
    const Vector2 q = toPixel(p);
    const float size = (m->kind == MapMarkerKind::Objective ? 7.0f : m->kind == MapMarkerKind::Police ? 5.5f : 4.5f) * scale;
    hud::fillCircle(v, q.x, q.y, size + 1.5f * scale, Color(0.05f, 0.05f, 0.05f, 0.9f));
    hud::fillCircle(v, q.x, q.y, size, markerColor(m->kind, time_));
  }
  // The player: an arrow in the centre, pointing where the target faces.
  const float heading = t ? std::atan2(t->transform().forward().x, t->transform().forward().z) - a : 0.0f;
  const Vector2 c{half, half};
  auto at = [&](float along, float side) {
    const float s = std::sin(heading), co = std::cos(heading);
    return Vector2{c.x + (side * co + along * s) * scale, c.y - (along * co - side * s) * scale};
  };
  hud::fillTriangle(v, at(12, 0), at(-8, 9), at(-8, -9), Color(0.05f, 0.05f, 0.05f, 0.9f));
  hud::fillTriangle(v, at(9, 0), at(-6, 6.5f), at(-3, 0), Color::white());
  hud::fillTriangle(v, at(9, 0), at(-3, 0), at(-6, -6.5f), Color(0.85f, 0.9f, 1, 1));
  ++v.revision;
}

void Minimap::onInterfacePass() {
  time_ += Time::unscaledDeltaTime();
  if (!topView_) repaint();
  compose();
  ScreenRect rect{float(Screen::width()) - 220, 20, 200, 200};   // top-left origin
  if (const RectTransform* rt = getComponent<RectTransform>()) {
    const ScreenRect& s = rt->screenRect();
    rect = {s.x, float(Screen::height()) - (s.y + s.height), s.width, s.height};
  }
  Gui::drawTexture(rect, *view_);
  // North on the rim, so a turning map still reads.
  const float a = headingRadians();
  const Vector2 centre{rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f};
  const float rr = rect.width * 0.5f * 0.965f;
  Gui::drawText({centre.x - std::sin(a) * rr, centre.y - std::cos(a) * rr}, "N", std::max(10.0f, rect.width * 0.075f),
                Color(1, 1, 1, 0.95f), true);
}

}  // namespace hc
