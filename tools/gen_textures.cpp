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

}  // namespace

#include "tools/city/city_textures.h"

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

  ok &= citytex::paintAll([&](const std::string& name, int w, int h, const std::function<Rgba(int, int)>& paint) {
    return write(dir, name, w, h, paint, made);
  });

  if (!ok) return 1;
  std::ofstream manifest(dir / "manifest.txt");
  for (const std::string& f : made) manifest << f << "\n";
  return manifest ? 0 : 1;
}
