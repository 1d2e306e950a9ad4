// Paints the game's procedural textures into a folder as PNG files, the same pixels on every
// run: building windows, road, pavement, grass, sky clouds, a crosshair, a round stick knob and
// plain white. Writes manifest.txt (one file per line) last, so an interrupted run is redone.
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
