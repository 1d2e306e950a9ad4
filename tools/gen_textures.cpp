// Paints the game's procedural textures into a folder as PNG files, the same pixels on every
// run: building windows, road, pavement, grass, sky clouds, a crosshair, a round stick knob,
// plain white, and the interface's icons, button faces and logo badge. Writes manifest.txt (one
// file per line) last, so an interrupted run is redone.
//
//   gen-textures OUTPUT_DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <stb_image_write.h>

namespace {

struct Rgba {
  float r, g, b, a = 1;
};

struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed) {}
  float next() {   // 0..1
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24);
  }
};

// Smooth value noise on a wrapping grid, so textures tile.
float valueNoise(float x, float y, int period, uint32_t seed) {
  auto at = [&](int i, int j) {
    uint32_t h = uint32_t((i % period + period) % period) * 73856093u ^ uint32_t((j % period + period) % period) * 19349663u ^ seed;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float(h & 0xffff) / 65535.0f;
  };
  int i = int(std::floor(x)), j = int(std::floor(y));
  float fx = x - float(i), fy = y - float(j);
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
  return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

bool write(const std::filesystem::path& dir, const std::string& name, int w, int h,
           const std::function<Rgba(int, int)>& paint, std::vector<std::string>& made) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgba c = paint(x, y);
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      p[0] = uint8_t(std::clamp(c.r, 0.0f, 1.0f) * 255 + 0.5f);
      p[1] = uint8_t(std::clamp(c.g, 0.0f, 1.0f) * 255 + 0.5f);
      p[2] = uint8_t(std::clamp(c.b, 0.0f, 1.0f) * 255 + 0.5f);
      p[3] = uint8_t(std::clamp(c.a, 0.0f, 1.0f) * 255 + 0.5f);
    }
  std::string file = name + ".png";
  if (!stbi_write_png((dir / file).string().c_str(), w, h, 4, px.data(), w * 4)) {
    std::fprintf(stderr, "gen-textures: cannot write %s\n", (dir / file).string().c_str());
    return false;
  }
  made.push_back(file);
  return true;
}

// ---- interface art: icons, button faces, the logo's badge --------------------------------
// Drawn with signed distances so edges are smooth at any size the interface scales them to.
// Icons and faces are white with shading, so an Image's colour tints them.

float smoothEdge(float distance, float width = 1.0f) { return std::clamp(0.5f - distance / width, 0.0f, 1.0f); }

float roundedBox(float px, float py, float cx, float cy, float hx, float hy, float r) {
  float qx = std::fabs(px - cx) - (hx - r), qy = std::fabs(py - cy) - (hy - r);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

float circle(float px, float py, float cx, float cy, float r) { return std::hypot(px - cx, py - cy) - r; }

// Distance to a triangle (a, b, c), negative inside.
float triangle(float px, float py, const float (&v)[6]) {
  float d = 1e9f;
  int left = 0;
  for (int i = 0; i < 3; ++i) {
    float ax = v[2 * i], ay = v[2 * i + 1], bx = v[(2 * i + 2) % 6], by = v[(2 * i + 3) % 6];
    float ex = bx - ax, ey = by - ay, wx = px - ax, wy = py - ay;
    float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
    float dx = wx - ex * t, dy = wy - ey * t;
    d = std::min(d, dx * dx + dy * dy);
    left += (ex * wy - ey * wx) > 0;
  }
  const bool inside = left == 0 || left == 3;
  return inside ? -std::sqrt(d) : std::sqrt(d);
}

Rgba over(Rgba under, Rgba top, float coverage) {
  float a = top.a * coverage;
  float outA = a + under.a * (1 - a);
  if (outA <= 0) return {0, 0, 0, 0};
  auto mix = [&](float t, float u) { return (t * a + u * under.a * (1 - a)) / outA; };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), outA};
}

bool paintInterface(const std::filesystem::path& dir, std::vector<std::string>& made) {
  bool ok = true;

  // A gold coin: rim, face with a soft highlight, an embossed star.
  ok &= write(dir, "icon_coin", 64, 64, [](int x, int y) {
    float px = float(x) + 0.5f, py = float(y) + 0.5f;
    float d = circle(px, py, 32, 32, 29);
    Rgba c{0, 0, 0, 0};
    c = over(c, Rgba{0.62f, 0.4f, 0.05f, 1}, smoothEdge(d));
    float face = circle(px, py, 32, 32, 23);
    float light = std::clamp(1.0f - std::hypot(px - 24, py - 22) / 40.0f, 0.0f, 1.0f);
    c = over(c, Rgba{0.98f * (0.85f + 0.15f * light), 0.78f * (0.8f + 0.2f * light), 0.2f, 1}, smoothEdge(face));
    // Five-pointed star from its polar distance.
    float ang = std::atan2(py - 33, px - 32), r = std::hypot(px - 32, py - 33);
    float k = std::fmod(ang + 3.14159265f * 2.5f, 3.14159265f * 0.4f) / (3.14159265f * 0.4f);
    float edge = 7.0f + 7.0f * std::fabs(k - 0.5f) * 2.0f;
    float star = r - (14.5f - edge * 0.55f);
    c = over(c, Rgba{0.66f, 0.38f, 0.04f, 1}, smoothEdge(star - 1.5f));   // its shadowed edge
    c = over(c, Rgba{1.0f, 0.93f, 0.6f, 1}, smoothEdge(star + 0.5f));
    return c;
  }, made);

  // A video: a rounded screen with a play triangle cut out.
  ok &= write(dir, "icon_video", 64, 64, [](int x, int y) {
    float px = float(x) + 0.5f, py = float(y) + 0.5f;
    float box = roundedBox(px, py, 32, 32, 28, 21, 7);
    const float tri[6] = {25, 20, 25, 44, 45, 32};
    float cut = triangle(px, py, tri);
    float a = smoothEdge(box) * (1 - smoothEdge(cut));
    return Rgba{1, 1, 1, a};
  }, made);

  // A gear: a ring with eight teeth and a hole.
  ok &= write(dir, "icon_settings", 64, 64, [](int x, int y) {
    float px = float(x) + 0.5f - 32, py = float(y) + 0.5f - 32;
    float r = std::hypot(px, py), ang = std::atan2(py, px);
    float tooth = std::cos(ang * 8);
    float outer = 22.0f + 5.5f * std::clamp(tooth * 2.2f, -1.0f, 1.0f);
    float body = r - outer;
    float hole = 9.0f - r;
    return Rgba{1, 1, 1, smoothEdge(std::max(body, hole), 1.4f)};
  }, made);

  // A padlock: a shackle over a rounded body with a keyhole.
  ok &= write(dir, "icon_lock", 64, 64, [](int x, int y) {
    float px = float(x) + 0.5f, py = float(y) + 0.5f;
    float shackle = std::fabs(circle(px, py, 32, 24, 12)) - 4;
    if (py > 28) shackle = std::min(std::fabs(px - 20) , std::fabs(px - 44)) - 4;
    if (py > 36) shackle = 1e9f;
    float body = roundedBox(px, py, 32, 44, 19, 15, 5);
    float key = std::min(circle(px, py, 32, 41, 4.5f), roundedBox(px, py, 32, 48, 2, 6, 1));
    float d = std::min(shackle, body);
    float a = smoothEdge(d) * (1 - smoothEdge(key) * smoothEdge(body + 2));
    return Rgba{1, 1, 1, a};
  }, made);

  // Open World: a skyline of towers with lit windows.
  ok &= write(dir, "icon_city", 128, 128, [](int x, int y) {
    float px = float(x) + 0.5f, py = float(y) + 0.5f;
    struct Tower {
      float cx, half, top;
    };
    const Tower towers[] = {{22, 13, 58}, {46, 11, 30}, {68, 14, 44}, {92, 10, 22}, {112, 12, 62}};
    float d = 1e9f;
    for (const Tower& t : towers) d = std::min(d, roundedBox(px, py, t.cx, (t.top + 118) / 2, t.half, (118 - t.top) / 2, 2));
    float ground = roundedBox(px, py, 64, 120, 62, 4, 2);
    d = std::min(d, ground);
    bool window = int(px) % 8 < 3 && int(py) % 10 < 4 && py < 110 && d < -3;
    float a = smoothEdge(d, 1.2f);
    return window ? Rgba{1, 1, 1, a * 0.35f} : Rgba{1, 1, 1, a};
  }, made);

  // Missions: a target with a flag of rings and a centre dot.
  ok &= write(dir, "icon_target", 128, 128, [](int x, int y) {
    float px = float(x) + 0.5f, py = float(y) + 0.5f;
    float r = std::hypot(px - 64, py - 64);
    float ring1 = std::fabs(r - 50) - 6, ring2 = std::fabs(r - 30) - 6, dot = r - 11;
    float cross = std::min(roundedBox(px, py, 64, 64, 2, 60, 1), roundedBox(px, py, 64, 64, 60, 2, 1));
    float d = std::min(std::min(ring1, ring2), std::min(dot, cross));
    return Rgba{1, 1, 1, smoothEdge(d, 1.2f)};
  }, made);

  // Button faces: a rounded rectangle, lighter at the top, with a thin bright top edge and a
  // darker lip at the bottom, in the aspect ratios the menus use.
  struct Face {
    const char* name;
    int w, h;
    float radius;
  };
  for (Face f : {Face{"button_wide", 384, 64, 16}, Face{"button_long", 256, 64, 15}, Face{"button", 192, 64, 14},
                 Face{"button_square", 96, 96, 16}, Face{"panel", 256, 256, 14}, Face{"panel_wide", 512, 256, 16}}) {
    ok &= write(dir, f.name, f.w, f.h, [f](int x, int y) {
      float px = float(x) + 0.5f, py = float(y) + 0.5f;
      float hx = float(f.w) / 2, hy = float(f.h) / 2;
      float d = roundedBox(px, py, hx, hy, hx - 1, hy - 1, f.radius);
      float v = py / float(f.h);   // 0 at the top row
      float shade = 1.06f - 0.2f * v;
      float lip = std::clamp((py - (float(f.h) - 7)) / 5.0f, 0.0f, 1.0f);
      shade *= 1 - 0.22f * lip;
      float rim = std::clamp(1 - std::fabs(d + 2.5f) / 1.5f, 0.0f, 1.0f) * (v < 0.5f ? 0.35f : 0.0f);
      float g = std::min(1.0f, shade + rim);
      return Rgba{g, g, g, smoothEdge(d, 1.5f)};
    }, made);
  }

  // The logo's badge: a wide banner with pointed ends and a gold sheen, under the title text.
  ok &= write(dir, "logo_badge", 512, 128, [](int x, int y) {
    float px = float(x) + 0.5f, py = float(y) + 0.5f;
    float cy = 64, halfH = 46;
    float tip = 48;   // length of the pointed ends
    float ax = std::fabs(px - 256);
    float body = std::max(std::fabs(py - cy) - halfH, ax - (256 - 6));
    float point = (ax - (256 - 6 - tip)) / tip * halfH + std::fabs(py - cy) - halfH;
    float d = ax > 256 - 6 - tip ? std::max(body, point) : body;
    float v = (py - (cy - halfH)) / (2 * halfH);
    float sheen = 0.85f + 0.25f * std::exp(-std::pow((v - 0.3f) * 4, 2.0f));
    Rgba gold{0.98f * sheen, 0.66f * sheen, 0.12f * sheen, 1};
    Rgba c = over(Rgba{0, 0, 0, 0}, Rgba{0.55f, 0.27f, 0.03f, 1}, smoothEdge(d - 4, 1.5f));   // dark outline
    c = over(c, gold, smoothEdge(d + 2, 1.5f));
    return c;
  }, made);
  return ok;
}


// ---- on-screen control pictures: white shapes with soft edges, tinted by the widgets.
// Signed distances in unit coordinates (-1..1 across, y up); negative inside.
struct Vec {
  float x, y;
};
float sdCircle(Vec p, Vec c, float r) { return std::hypot(p.x - c.x, p.y - c.y) - r; }
float sdSegment(Vec p, Vec a, Vec b, float r) {   // a capsule between a and b
  const float bx = b.x - a.x, by = b.y - a.y;
  const float t = std::clamp(((p.x - a.x) * bx + (p.y - a.y) * by) / (bx * bx + by * by), 0.0f, 1.0f);
  return std::hypot(p.x - a.x - bx * t, p.y - a.y - by * t) - r;
}
float sdBox(Vec p, Vec c, Vec half) {
  const float dx = std::fabs(p.x - c.x) - half.x, dy = std::fabs(p.y - c.y) - half.y;
  return std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f)) + std::min(std::max(dx, dy), 0.0f);
}
float sdTriangle(Vec p, Vec a, Vec b, Vec c) {
  auto edge = [&](Vec u, Vec v) {
    const float ex = v.x - u.x, ey = v.y - u.y, len = std::hypot(ex, ey);
    return ((p.x - u.x) * ey - (p.y - u.y) * ex) / len;
  };
  float d = std::max({edge(a, b), edge(b, c), edge(c, a)});
  float e = std::max({-edge(a, b), -edge(b, c), -edge(c, a)});
  return std::min(d, e);   // inside for either winding
}
float ringOf(float d, float width) { return std::fabs(d) - width; }   // an outline of a shape

// One icon: `shape` gives the signed distance at a point; 96 pixels across.
bool icon(const std::filesystem::path& dir, const std::string& name, const std::function<float(Vec)>& shape,
          std::vector<std::string>& made) {
  constexpr int kSize = 96;
  return write(dir, name, kSize, kSize, [&](int x, int y) {
    const Vec p{(float(x) + 0.5f) / kSize * 2 - 1, 1 - (float(y) + 0.5f) / kSize * 2};
    const float d = shape(p);
    return Rgba{1, 1, 1, std::clamp(0.5f - d * kSize * 0.5f, 0.0f, 1.0f)};
  }, made);
}

bool controlPictures(const std::filesystem::path& dir, std::vector<std::string>& made) {
  bool ok = true;
  // The round button: a translucent face inside a bright rim (alpha carries both).
  ok &= write(dir, "button_round", 128, 128, [](int x, int y) {
    const float d = std::hypot(float(x) - 63.5f, float(y) - 63.5f) / 64;
    const float edge = std::clamp((1 - d) * 64, 0.0f, 1.0f);
    const float rim = std::clamp(1 - std::fabs(d - 0.93f) * 30, 0.0f, 1.0f);
    const float shade = 0.92f - 0.25f * std::max(0.0f, float(y) / 128 - 0.3f);   // a little light from above
    return Rgba{shade, shade, shade, edge * std::max(0.32f, rim * 0.9f)};
  }, made);
  // The stick's base: a faint disc with a ring and four direction marks.
  ok &= write(dir, "stick_base", 256, 256, [](int x, int y) {
    const float u = (float(x) - 127.5f) / 128, v = (127.5f - float(y)) / 128;
    const float d = std::hypot(u, v);
    const float edge = std::clamp((1 - d) * 128, 0.0f, 1.0f);
    const float rim = std::clamp(1 - std::fabs(d - 0.94f) * 40, 0.0f, 1.0f);
    float marks = 0;
    for (Vec way : {Vec{0, 1}, Vec{0, -1}, Vec{1, 0}, Vec{-1, 0}}) {
      const Vec tip{way.x * 0.85f, way.y * 0.85f};
      const Vec l{way.x * 0.72f - way.y * 0.09f, way.y * 0.72f + way.x * 0.09f};
      const Vec r{way.x * 0.72f + way.y * 0.09f, way.y * 0.72f - way.x * 0.09f};
      marks = std::max(marks, std::clamp(0.5f - sdTriangle({u, v}, tip, l, r) * 128, 0.0f, 1.0f));
    }
    return Rgba{1, 1, 1, edge * std::max({0.18f, rim * 0.8f, marks * 0.7f})};
  }, made);
  auto U = [](float a, float b) { return std::min(a, b); };
  ok &= icon(dir, "icon_fire", [&](Vec p) {   // a bullet, point up
    float body = sdBox(p, {0, -0.15f}, {0.2f, 0.42f});
    float tip = sdCircle(p, {0, 0.22f}, 0.2f);
    float cut = sdBox(p, {0, -0.62f}, {0.26f, 0.06f});
    return U(U(body, tip), cut);
  }, made);
  ok &= icon(dir, "icon_aim", [&](Vec p) {     // a scope's reticle
    float ring = ringOf(sdCircle(p, {0, 0}, 0.55f), 0.06f);
    float h = U(sdSegment(p, {-0.8f, 0}, {-0.25f, 0}, 0.05f), sdSegment(p, {0.25f, 0}, {0.8f, 0}, 0.05f));
    float v = U(sdSegment(p, {0, -0.8f}, {0, -0.25f}, 0.05f), sdSegment(p, {0, 0.25f}, {0, 0.8f}, 0.05f));
    return U(U(ring, h), U(v, sdCircle(p, {0, 0}, 0.07f)));
  }, made);
  ok &= icon(dir, "icon_jump", [&](Vec p) {    // a chevron over a bar
    float chevron = U(sdSegment(p, {-0.45f, 0.0f}, {0, 0.45f}, 0.1f), sdSegment(p, {0, 0.45f}, {0.45f, 0.0f}, 0.1f));
    return U(chevron, sdSegment(p, {-0.45f, -0.45f}, {0.45f, -0.45f}, 0.08f));
  }, made);
  ok &= icon(dir, "icon_run", [&](Vec p) {     // two chevrons forward
    float a = U(sdSegment(p, {-0.55f, 0.4f}, {-0.1f, 0}, 0.09f), sdSegment(p, {-0.1f, 0}, {-0.55f, -0.4f}, 0.09f));
    float b = U(sdSegment(p, {0.05f, 0.4f}, {0.5f, 0}, 0.09f), sdSegment(p, {0.5f, 0}, {0.05f, -0.4f}, 0.09f));
    return U(a, b);
  }, made);
  ok &= icon(dir, "icon_reload", [&](Vec p) {  // a circling arrow
    const float angle = std::atan2(p.y, p.x);
    float arc = ringOf(sdCircle(p, {0, 0}, 0.5f), 0.08f);
    if (angle > 0.9f && angle < 1.9f) arc = 1;   // the gap
    float head = sdTriangle(p, {0.12f, 0.78f}, {0.12f, 0.22f}, {0.55f, 0.5f});
    return U(arc, head);
  }, made);
  ok &= icon(dir, "icon_weapon", [&](Vec p) {  // a pistol
    float slide = sdBox(p, {0.05f, 0.2f}, {0.6f, 0.14f});
    float grip = sdSegment(p, {-0.35f, 0.1f}, {-0.5f, -0.5f}, 0.14f);
    float guard = ringOf(sdCircle(p, {-0.08f, -0.05f}, 0.14f), 0.04f);
    return U(U(slide, grip), guard);
  }, made);
  ok &= icon(dir, "icon_cover", [&](Vec p) {   // a figure crouched behind a low wall
    float wall = sdBox(p, {0, -0.45f}, {0.7f, 0.22f});
    float head = sdCircle(p, {-0.1f, 0.25f}, 0.17f);
    float back = sdSegment(p, {-0.2f, 0.0f}, {0.1f, -0.2f}, 0.14f);
    return U(wall, U(head, back));
  }, made);
  ok &= icon(dir, "icon_web", [&](Vec p) {     // a web: spokes and two rings
    float d = 1;
    for (int i = 0; i < 8; ++i) {
      const float a = float(i) * 3.14159265f / 4;
      d = U(d, sdSegment(p, {0, 0}, {std::cos(a) * 0.8f, std::sin(a) * 0.8f}, 0.035f));
    }
    d = U(d, ringOf(sdCircle(p, {0, 0}, 0.35f), 0.035f));
    return U(d, ringOf(sdCircle(p, {0, 0}, 0.65f), 0.035f));
  }, made);
  ok &= icon(dir, "icon_rope", [&](Vec p) {    // a grappling hook on its line
    float line = sdSegment(p, {-0.7f, -0.7f}, {0.15f, 0.15f}, 0.05f);
    float shank = sdSegment(p, {0.15f, 0.15f}, {0.55f, 0.55f}, 0.08f);
    float claw1 = sdSegment(p, {0.55f, 0.55f}, {0.2f, 0.72f}, 0.07f);
    float claw2 = sdSegment(p, {0.55f, 0.55f}, {0.72f, 0.2f}, 0.07f);
    return U(U(line, shank), U(claw1, claw2));
  }, made);
  ok &= icon(dir, "icon_fly", [&](Vec p) {     // spread wings
    float left = sdTriangle(p, {0, -0.1f}, {-0.8f, 0.45f}, {-0.45f, -0.35f});
    float right = sdTriangle(p, {0, -0.1f}, {0.8f, 0.45f}, {0.45f, -0.35f});
    return U(U(left, right), sdCircle(p, {0, 0.1f}, 0.14f));
  }, made);
  ok &= icon(dir, "icon_tornado", [&](Vec p) {  // a funnel of bands
    float d = 1;
    for (int i = 0; i < 5; ++i) {
      const float y = 0.6f - float(i) * 0.3f, w = 0.7f - float(i) * 0.13f, x = float(i) * 0.06f;
      d = U(d, sdSegment(p, {x - w, y}, {x + w, y}, 0.07f));
    }
    return d;
  }, made);
  ok &= icon(dir, "icon_bike", [&](Vec p) {    // two wheels and a frame
    float wheels = U(ringOf(sdCircle(p, {-0.48f, -0.25f}, 0.26f), 0.06f), ringOf(sdCircle(p, {0.48f, -0.25f}, 0.26f), 0.06f));
    float frame = U(sdSegment(p, {-0.48f, -0.25f}, {-0.05f, 0.2f}, 0.06f), sdSegment(p, {-0.05f, 0.2f}, {0.48f, -0.25f}, 0.06f));
    float bars = sdSegment(p, {0.3f, 0.15f}, {0.5f, 0.45f}, 0.06f);
    return U(U(wheels, frame), U(bars, sdSegment(p, {-0.3f, 0.25f}, {0.1f, 0.25f}, 0.07f)));
  }, made);
  ok &= icon(dir, "icon_up", [&](Vec p) { return sdTriangle(p, {0, 0.55f}, {-0.5f, -0.3f}, {0.5f, -0.3f}); }, made);
  ok &= icon(dir, "icon_down", [&](Vec p) { return sdTriangle(p, {0, -0.55f}, {0.5f, 0.3f}, {-0.5f, 0.3f}); }, made);
  ok &= icon(dir, "icon_missile", [&](Vec p) {  // a rocket with fins, leaning forward
    float body = sdSegment(p, {-0.45f, -0.45f}, {0.4f, 0.4f}, 0.14f);
    float fin1 = sdTriangle(p, {-0.35f, -0.35f}, {-0.75f, -0.3f}, {-0.45f, -0.6f});
    float fin2 = sdTriangle(p, {-0.35f, -0.35f}, {-0.3f, -0.75f}, {-0.6f, -0.45f});
    return U(body, U(fin1, fin2));
  }, made);
  ok &= icon(dir, "icon_hero", [&](Vec p) {    // a standing figure: back on foot
    float head = sdCircle(p, {0, 0.5f}, 0.17f);
    float torso = sdSegment(p, {0, 0.22f}, {0, -0.2f}, 0.15f);
    float legs = U(sdSegment(p, {0, -0.2f}, {-0.2f, -0.7f}, 0.09f), sdSegment(p, {0, -0.2f}, {0.2f, -0.7f}, 0.09f));
    float arms = U(sdSegment(p, {0, 0.15f}, {-0.4f, -0.1f}, 0.08f), sdSegment(p, {0, 0.15f}, {0.4f, -0.1f}, 0.08f));
    return U(U(head, torso), U(legs, arms));
  }, made);
  return ok;
}

}  // namespace

#include "tools/city/city_textures.h"
#include "tools/hud_textures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen-textures OUTPUT_DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::vector<std::string> made;
  bool ok = true;

  // One storey of facade, tiled by the building mesh: concrete with a lit or dark window.
  ok &= write(dir, "windows", 64, 64, [](int x, int y) {
    float grain = 0.9f + 0.1f * valueNoise(float(x) / 4, float(y) / 4, 16, 7);
    bool window = x >= 12 && x < 52 && y >= 14 && y < 54;
    bool frame = window && (x < 14 || x >= 50 || y < 16 || y >= 52 || (x >= 31 && x < 33));
    if (frame) return Rgba{0.25f, 0.25f, 0.27f};
    if (window) {
      float sheen = 0.15f * float(y - 14) / 40.0f;
      return Rgba{0.35f + sheen, 0.5f + sheen, 0.62f + sheen};
    }
    return Rgba{0.72f * grain, 0.68f * grain, 0.62f * grain};
  }, made);

  // Asphalt along V with a dashed centre line and solid edge lines.
  ok &= write(dir, "road", 128, 128, [](int x, int y) {
    float n = 0.85f + 0.15f * valueNoise(float(x) / 3, float(y) / 3, 43, 3);
    Rgba asphalt{0.22f * n, 0.22f * n, 0.24f * n};
    if (x >= 62 && x < 66 && (y % 64) < 36) return Rgba{0.95f, 0.85f, 0.2f};
    if ((x >= 4 && x < 7) || (x >= 121 && x < 124)) return Rgba{0.92f, 0.92f, 0.92f};
    return asphalt;
  }, made);

  ok &= write(dir, "pavement", 64, 64, [](int x, int y) {
    bool joint = x % 32 < 1 || y % 32 < 1;
    float n = 0.9f + 0.1f * valueNoise(float(x) / 2, float(y) / 2, 32, 11);
    return joint ? Rgba{0.45f, 0.45f, 0.45f} : Rgba{0.66f * n, 0.65f * n, 0.62f * n};
  }, made);

  ok &= write(dir, "grass", 64, 64, [](int x, int y) {
    float n = valueNoise(float(x) / 4, float(y) / 4, 16, 5) * 0.6f + valueNoise(float(x), float(y), 64, 9) * 0.4f;
    return Rgba{0.22f + 0.1f * n, 0.45f + 0.2f * n, 0.18f + 0.05f * n};
  }, made);

  // Clouds as white with alpha, laid over the sky gradient; u wraps round the horizon.
  ok &= write(dir, "sky", 256, 128, [](int x, int y) {
    float u = float(x) / 256 * 8, v = float(y) / 128 * 4;
    float n = valueNoise(u, v, 8, 21) * 0.6f + valueNoise(u * 2, v * 2, 16, 22) * 0.3f + valueNoise(u * 4, v * 4, 32, 23) * 0.1f;
    float cover = std::clamp((n - 0.5f) * 3, 0.0f, 1.0f);
    float fade = std::clamp(float(y) / 128 * 3, 0.0f, 1.0f);   // thin out towards the zenith row 0
    return Rgba{1, 1, 1, cover * fade * 0.85f};
  }, made);

  ok &= write(dir, "crosshair", 32, 32, [](int x, int y) {
    float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
    float r = std::sqrt(dx * dx + dy * dy);
    bool ring = r > 9 && r < 11;
    bool tick = (std::fabs(dx) < 1 && std::fabs(dy) > 4 && std::fabs(dy) < 14) ||
                (std::fabs(dy) < 1 && std::fabs(dx) > 4 && std::fabs(dx) < 14);
    return (ring || tick) ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 0};
  }, made);

  ok &= write(dir, "knob", 64, 64, [](int x, int y) {
    float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
    float r = std::sqrt(dx * dx + dy * dy) / 32;
    float a = std::clamp((1 - r) * 16, 0.0f, 1.0f);
    return Rgba{1, 1, 1, a};
  }, made);

  ok &= write(dir, "white", 4, 4, [](int, int) { return Rgba{1, 1, 1, 1}; }, made);

  ok &= paintInterface(dir, made);
  ok &= controlPictures(dir, made);
  ok &= hudtex::paintAll(dir, made);
  ok &= citytex::paintAll([&](const std::string& name, int w, int h, const std::function<Rgba(int, int)>& paint) {
    return write(dir, name, w, h, paint, made);
  });

  if (!ok) return 1;
  std::ofstream manifest(dir / "manifest.txt");
  for (const std::string& f : made) manifest << f << "\n";
  return manifest ? 0 : 1;
}
