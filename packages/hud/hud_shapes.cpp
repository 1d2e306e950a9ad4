/*
 * Paints shapes in software into RGBA byte textures. Each shape starts from a transparent texture
 * with its own revision, then blends in white pixel by pixel, with coverage taken from the
 * distance between the pixel's centre and the outline. Pointed shapes are built from triangles,
 * round ones from a distance to the centre.
 */
#include "packages/hud/hud_shapes.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace hc::hud {

uint32_t freshRevision() {
  static std::atomic<uint32_t> next{1u << 20};
  // Atomic, so callers on different threads get different numbers until the 32-bit counter wraps.
  return next.fetch_add(1);
}

std::shared_ptr<Texture> blank(int size) {
  auto t = std::make_shared<Texture>();
  t->width = t->height = size;
  t->pixels.assign(size_t(size) * size_t(size) * 4, 0);
  t->revision = freshRevision();
  return t;
}

void blend(Texture& t, int x, int y, Color c, float coverage) {
  if (x < 0 || y < 0 || x >= t.width || y >= t.height) return;
  const float a = clamp01(c.a * coverage);
  if (a <= 0) return;
  uint8_t* p = &t.pixels[(size_t(y) * size_t(t.width) + size_t(x)) * 4];
  const float da = p[3] * (1.0f / 255);
  // Colour is stored unmultiplied, so the weighted sum is divided by the resulting alpha. Over an
  // empty pixel keep is 0 and the colour stays pure, with no dark fringe; white at 0.5 over opaque
  // black gives 128 and stays opaque.
  const float keep = da * (1 - a);
  const float oa = a + keep;
  const float inv = 1.0f / std::max(oa, 1e-6f);
  auto mix = [&](uint8_t d, float s) { return uint8_t(clamp01((s * a + d * (1.0f / 255) * keep) * inv) * 255 + 0.5f); };
  p[0] = mix(p[0], c.r);
  p[1] = mix(p[1], c.g);
  p[2] = mix(p[2], c.b);
  p[3] = uint8_t(oa * 255 + 0.5f);
}

void fillCircle(Texture& t, float cx, float cy, float radius, Color c) {
  const int x0 = std::max(0, int(std::floor(cx - radius - 1))), x1 = std::min(t.width - 1, int(std::ceil(cx + radius + 1)));
  const int y0 = std::max(0, int(std::floor(cy - radius - 1))), y1 = std::min(t.height - 1, int(std::ceil(cy + radius + 1)));
  // Squared limits where coverage reaches 0 and 1. For radius 5 they are 30.25 and 20.25, and a
  // centre 5.2 away gets 0.3. Without the max, a radius under 0.5 would square a negative number
  // into a false solid core.
  const float outer = (radius + 0.5f) * (radius + 0.5f), inner = std::max(0.0f, radius - 0.5f) * std::max(0.0f, radius - 0.5f);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy, d2 = dx * dx + dy * dy;
      if (d2 >= outer) continue;
      blend(t, x, y, c, d2 <= inner ? 1.0f : clamp01(radius - std::sqrt(d2) + 0.5f));   // the root only on the edge
    }
}

namespace {
float edge(Vector2 a, Vector2 b, Vector2 p) {   // signed distance of p from the line a->b
  const Vector2 d = b - a;
  const float len = std::max(1e-6f, d.length());
  // For a line from (0,0) to (10,0), the point (5,3) gives -3. The minimum length avoids dividing
  // by zero when both ends coincide.
  return ((p.x - a.x) * d.y - (p.y - a.y) * d.x) / len;
}
}  // namespace

void fillTriangle(Texture& t, Vector2 a, Vector2 b, Vector2 c, Color color) {
  if (edge(a, b, c) < 0) std::swap(b, c);   // one winding, so "inside" is one sign
  // The extra pixel leaves room for the soft edge. The box isn't clipped to the texture, since
  // blending drops outside pixels.
  const int x0 = int(std::floor(std::min({a.x, b.x, c.x}))) - 1, x1 = int(std::ceil(std::max({a.x, b.x, c.x}))) + 1;
  const int y0 = int(std::floor(std::min({a.y, b.y, c.y}))) - 1, y1 = int(std::ceil(std::max({a.y, b.y, c.y}))) + 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const Vector2 p{x + 0.5f, y + 0.5f};
      // The smallest of the three distances decides: a centre right on an edge gets half coverage,
      // one half a pixel inside gets all of it.
      const float inside = std::min({edge(a, b, p), edge(b, c, p), edge(c, a, p)});
      blend(t, x, y, color, clamp01(inside + 0.5f));
    }
}

namespace {
// Unit coordinates -1..1 (y up) to pixel coordinates of a size x size texture.
Vector2 px(int size, float ux, float uy) { return {(ux * 0.5f + 0.5f) * float(size), (0.5f - uy * 0.5f) * float(size)}; }
}  // namespace

std::shared_ptr<Texture> arrow(int size) {
  auto t = blank(size);
  const Color white = Color::white();
  // The notch makes the outline concave, so it is filled as two halves meeting on the line from
  // tip to notch. At size 64 the tip lands at (32, 3.2).
  fillTriangle(*t, px(size, 0, 0.9f), px(size, 0.75f, -0.8f), px(size, 0, -0.35f), white);
  fillTriangle(*t, px(size, 0, 0.9f), px(size, 0, -0.35f), px(size, -0.75f, -0.8f), white);
  return t;
}

std::shared_ptr<Texture> diamond(int size) {
  auto t = blank(size);
  const Color white = Color::white();
  fillTriangle(*t, px(size, 0, 0.9f), px(size, 0.9f, 0), px(size, 0, -0.9f), white);
  fillTriangle(*t, px(size, 0, 0.9f), px(size, 0, -0.9f), px(size, -0.9f, 0), white);
  return t;
}

std::shared_ptr<Texture> ring(int size, float inner) {
  auto t = blank(size);
  // The one-pixel margin keeps the soft rim inside the texture: size 64 with inner 0.5 gives radii
  // 31 and 15.5.
  const float c = size * 0.5f, outer = size * 0.5f - 1, hole = outer * inner;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float d = std::hypot(x + 0.5f - c, y + 0.5f - c);
      blend(*t, x, y, Color::white(), std::min(clamp01(outer - d + 0.5f), clamp01(d - hole + 0.5f)));
    }
  return t;
}

std::shared_ptr<Texture> disc(int size) { return ring(size, 0); }

}  // namespace hc::hud
