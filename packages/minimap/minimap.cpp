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
  composedHeading_ = 1e9f;   // the picture is made again from the new top view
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

void Minimap::buildRadial(int n) {
  radial_.assign(size_t(n) * size_t(n), {});
  radialSize_ = n;
  const float half = float(n) * 0.5f;
  const Color shade(0.05f, 0.06f, 0.08f, 1);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float u = (float(x) + 0.5f - half) / half, w = (half - float(y) - 0.5f) / half;
      const float d = std::sqrt(u * u + w * w);
      if (d > 1) continue;
      // Darker towards the rim, then the rim band: out = map * keep + add.
      const float dark = 0.25f * d * d;
      const float rim = d > kRim ? clamp01((d - kRim) / (1 - kRim) * 3) : 0.0f;
      const float keep = (1 - dark) * (1 - rim);
      RadialPixel& p = radial_[size_t(y) * size_t(n) + size_t(x)];
      p.keep = uint16_t(std::lround(keep * 256));
      const float add[3] = {shade.r * dark * (1 - rim) + rimColor.r * rim, shade.g * dark * (1 - rim) + rimColor.g * rim,
                            shade.b * dark * (1 - rim) + rimColor.b * rim};
      for (int k = 0; k < 3; ++k) p.add[k] = uint8_t(std::lround(clamp01(add[k]) * 255));
      p.alpha = uint8_t(std::lround(clamp01(opacity * clamp01((1 - d) * half)) * 255));   // soft outer edge
    }
}

void Minimap::compose() {
  const int n = std::clamp(resolution, 32, 1024);
  const bool fresh = !view_ || view_->width != n;
  if (fresh) view_ = hud::blank(n);
  if (radialSize_ != n) buildRadial(n);
  Texture& v = *view_;
  const GameObject* t = target.get();
  const Vector3 centre = t ? t->transform().position() : Vector3::zero();
  // The picture is made north up; the interface pass turns it with the target. The circle,
  // the rim and round markers look the same turned, so only the arrow needs the heading.
  const float heading = t ? std::atan2(t->transform().forward().x, t->transform().forward().z) : 0.0f;
  // A digest of the markers' places and the police lights' phase: unchanged, nothing to redo.
  uint64_t markers = uint64_t(std::fmod(time_, 0.5f) < 0.25f);
  for (const Ref<MapMarker>& ref : MapMarker::active())
    if (const MapMarker* m = ref.get()) {
      const Vector3 p = m->transform().position();
      markers = markers * 1000003u ^ uint64_t(int64_t(p.x * 8)) ^ (uint64_t(int64_t(p.z * 8)) << 20) ^ (uint64_t(m->kind) << 40);
    }
  if (!fresh && markers == composedMarkers_ && std::fabs(heading - composedHeading_) < 1e-3f &&
      Vector3::distance(centre, composedAt_) < 0.02f)
    return;
  composedMarkers_ = markers;
  composedHeading_ = heading;
  composedAt_ = centre;

  const float r = std::max(1e-3f, viewRadius);
  const float half = float(n) * 0.5f;
  // Widget pixel (x, y) -> top-view pixel (fx, fy): a scale and a shift, walked row by row.
  const float k = r / half / topScale_;
  const float fx0 = (centre.x - r + r / half * 0.5f - topMin_.x) / topScale_ - 0.5f;
  const float fy0 = float(topHeight_) - (centre.z + r - r / half * 0.5f - topMin_.z) / topScale_ - 0.5f;
  const Texture& top = *topView_;
  const int tw = top.width, th = top.height;
  const uint8_t ground[3] = {uint8_t(groundColor.r * 255), uint8_t(groundColor.g * 255), uint8_t(groundColor.b * 255)};
  auto texel = [&](int x, int y, int c) -> int {
    if (x < 0 || y < 0 || x >= tw || y >= th) return ground[c];
    return top.pixels[(size_t(y) * size_t(tw) + size_t(x)) * 4 + size_t(c)];
  };
  uint8_t* out = v.pixels.data();
  const RadialPixel* rp = radial_.data();
  // 16.16 fixed point across a row: one add per pixel, the fraction is the bilinear weight.
  const int64_t step = int64_t(std::llround(double(k) * 65536));
  const int64_t rowStart = int64_t(std::llround(double(fx0) * 65536));
  const size_t stride = size_t(tw) * 4;
  for (int y = 0; y < n; ++y, out += size_t(n) * 4, rp += n) {
    const float fy = fy0 + k * float(y);
    const int iy = int(std::floor(fy));
    const int ay = int((fy - float(iy)) * 256), ny = 256 - ay;
    const bool rowInside = iy >= 0 && iy + 1 < th;
    int64_t fx = rowStart;
    for (int x = 0; x < n; ++x, fx += step) {
      const RadialPixel& shape = rp[x];
      uint8_t* o = out + size_t(x) * 4;
      if (shape.alpha == 0) {
        o[0] = o[1] = o[2] = o[3] = 0;
        continue;
      }
      const int ix = int(fx >> 16);
      const int ax = int((fx >> 8) & 255), nx = 256 - ax;
      int value[3];
      if (rowInside && ix >= 0 && ix + 1 < tw) {
        const uint8_t* p0 = &top.pixels[size_t(iy) * stride + size_t(ix) * 4];
        const uint8_t* p1 = p0 + stride;
        for (int c = 0; c < 3; ++c)
          value[c] = ((p0[c] * nx + p0[4 + c] * ax) * ny + (p1[c] * nx + p1[4 + c] * ax) * ay) >> 16;
      } else {
        for (int c = 0; c < 3; ++c)
          value[c] = ((texel(ix, iy, c) * nx + texel(ix + 1, iy, c) * ax) * ny +
                      (texel(ix, iy + 1, c) * nx + texel(ix + 1, iy + 1, c) * ax) * ay) >> 16;
      }
      for (int c = 0; c < 3; ++c) o[c] = uint8_t(std::min(255, ((value[c] * shape.keep) >> 8) + shape.add[c]));
      o[3] = shape.alpha;
    }
  }
  auto toPixel = [&](Vector2 p) { return Vector2{(p.x * 0.5f + 0.5f) * float(n), (0.5f - p.y * 0.5f) * float(n)}; };
  const float scale = float(n) / 200.0f;
  // Markers where they lie north up (turned with the picture); the objective stays on the
  // rim when it is further, in its direction.
  const float cosA = std::cos(headingRadians()), sinA = std::sin(headingRadians());
  for (const Ref<MapMarker>& ref : MapMarker::active()) {
    const MapMarker* m = ref.get();
    if (!m || &m->gameObject() == t) continue;
    const Vector2 turned = project(m->transform().position());
    Vector2 p{turned.x * cosA + turned.y * sinA, -turned.x * sinA + turned.y * cosA};   // back to north up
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
  // A widget: hidden with the canvas it sits on.
  for (const Transform* t = &transform(); t; t = t->parent())
    if (const Canvas* c = t->gameObject().getComponent<Canvas>(); c && !c->enabled()) return;
  if (!topView_) repaint();
  compose();
  ScreenRect rect{float(Screen::width()) - 220, 20, 200, 200};   // top-left origin
  if (const RectTransform* rt = getComponent<RectTransform>()) {
    const ScreenRect& s = rt->screenRect();
    rect = {s.x, float(Screen::height()) - (s.y + s.height), s.width, s.height};
  }
  // Turned so the target's way is up (the picture is north up; the turn is clockwise on screen).
  Gui::drawTexture(rect, *view_, Color::white(), -headingRadians() * 180.0f / kPi);
  // North on the rim, so a turning map still reads.
  const float a = headingRadians();
  const Vector2 centre{rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f};
  const float rr = rect.width * 0.5f * 0.965f;
  Gui::drawText({centre.x - std::sin(a) * rr, centre.y - std::cos(a) * rr}, "N", std::max(10.0f, rect.width * 0.075f),
                Color(1, 1, 1, 0.95f), true);
}

}  // namespace hc
