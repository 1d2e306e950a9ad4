// The city's textures, painted by gen-textures (tools/gen_textures.cpp includes this after its
// own helpers: Rgba, valueNoise and write). Facades are one bay of one storey: row 0 is the
// floor of the storey (textures are uploaded with row 0 at v = 0), and the alpha channel marks
// glass (alpha below 1), which the renderer lights at night-time windows and reflects the sky in.
#pragma once

namespace citytex {

inline float hash01(int x, int y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float(h & 0xffff) / 65535.0f;
}

template <class Write>
bool paintAll(Write&& write) {
  bool ok = true;
  // Office tower: a glass curtain wall, slim mullions, a spandrel band at each floor.
  ok &= write("facade_glass", 64, 64, [](int x, int y) {
    const bool spandrel = y < 12;
    const bool mullion = x < 3 || x >= 61 || (x >= 31 && x < 33);
    if (spandrel) return Rgba{0.42f, 0.46f, 0.5f};
    if (mullion) return Rgba{0.55f, 0.58f, 0.62f};
    const float sheen = 0.25f * float(y - 12) / 52.0f + 0.05f * valueNoise(float(x) / 8, float(y) / 8, 8, 31);
    return Rgba{0.28f + sheen, 0.4f + sheen, 0.5f + sheen, 0.0f};
  });
  // Concrete or stone: two tall windows with sills and a lintel band.
  ok &= write("facade_concrete", 64, 64, [](int x, int y) {
    const float grain = 0.9f + 0.1f * valueNoise(float(x) / 3, float(y) / 3, 21, 7);
    const bool win = ((x >= 8 && x < 28) || (x >= 36 && x < 56)) && y >= 14 && y < 52;
    const bool frame = win && (x == 8 || x == 27 || x == 36 || x == 55 || y == 14 || y == 51 || x == 17 || x == 18 || x == 45 || x == 46);
    const bool sill = ((x >= 6 && x < 30) || (x >= 34 && x < 58)) && y >= 11 && y < 14;
    const bool band = y >= 58;
    if (frame) return Rgba{0.92f, 0.92f, 0.9f};
    if (win) {
      const float sheen = 0.2f * float(y - 14) / 38.0f;
      return Rgba{0.22f + sheen, 0.3f + sheen, 0.4f + sheen, 0.0f};
    }
    if (sill || band) return Rgba{0.86f * grain, 0.85f * grain, 0.82f * grain};
    return Rgba{0.78f * grain, 0.76f * grain, 0.72f * grain};
  });
  // Brick: courses of bricks, one window with white frame and a soldier course above.
  ok &= write("facade_brick", 64, 64, [](int x, int y) {
    const bool win = x >= 16 && x < 48 && y >= 14 && y < 50;
    const bool frame = win && (x < 18 || x >= 46 || y < 16 || y >= 48 || x == 31 || x == 32 || y == 33);
    if (frame) return Rgba{0.93f, 0.92f, 0.88f};
    if (win) {
      const float sheen = 0.18f * float(y - 14) / 36.0f;
      return Rgba{0.2f + sheen, 0.26f + sheen, 0.33f + sheen, 0.0f};
    }
    if (x >= 14 && x < 50 && y >= 50 && y < 55) return Rgba{0.62f, 0.36f, 0.28f};
    const int row = y / 4, offset = (row % 2) * 4;
    const bool mortar = y % 4 == 0 || (x + offset) % 8 == 0;
    if (mortar) return Rgba{0.78f, 0.74f, 0.68f};
    const float v = 0.85f + 0.3f * hash01((x + offset) / 8, row, 5) - 0.15f;
    return Rgba{0.66f * v, 0.36f * v, 0.27f * v};
  });
  // Warehouse: corrugated cladding with a strip of high windows.
  ok &= write("facade_warehouse", 64, 64, [](int x, int y) {
    const bool win = y >= 44 && y < 56 && (x % 16) >= 3 && (x % 16) < 13;
    if (win) return Rgba{0.3f, 0.36f, 0.4f, 0.2f};
    const float rib = 0.88f + 0.12f * std::cos(float(x) * 6.2831853f / 4.0f);
    const float dirt = 0.92f + 0.08f * valueNoise(float(x) / 6, float(y) / 6, 10, 9) - 0.1f * std::max(0.0f, 1 - float(y) / 12);
    return Rgba{0.8f * rib * dirt, 0.8f * rib * dirt, 0.8f * rib * dirt};
  });
  ok &= write("roof", 64, 64, [](int x, int y) {
    const float n = 0.8f + 0.2f * valueNoise(float(x) / 2, float(y) / 2, 32, 17) + 0.1f * hash01(x, y, 3);
    return Rgba{0.42f * n, 0.41f * n, 0.4f * n};
  });
  // The street across its 14 m: curb gutters, parking strips, lanes with a double centre line;
  // one repeat is 14 m along it too (dashed parking lines).
  ok &= write("street", 128, 128, [](int x, int y) {
    const float n = 0.85f + 0.15f * valueNoise(float(x) / 3, float(y) / 3, 43, 3);
    const Rgba asphalt{0.33f * n, 0.33f * n, 0.34f * n};
    const float m = float(x) / 128 * 14;   // metres across
    if (m < 0.25f || m > 13.75f) return Rgba{0.3f, 0.3f, 0.3f};
    if ((m > 3.45f && m < 3.6f) || (m > 10.4f && m < 10.55f)) return (y % 32) < 18 ? Rgba{0.85f, 0.85f, 0.85f} : asphalt;
    if ((m > 6.82f && m < 6.94f) || (m > 7.06f && m < 7.18f)) return Rgba{0.9f, 0.75f, 0.2f};
    return asphalt;
  });
  ok &= write("asphalt", 64, 64, [](int x, int y) {
    const float n = 0.85f + 0.15f * valueNoise(float(x) / 3, float(y) / 3, 21, 13);
    return Rgba{0.33f * n, 0.33f * n, 0.34f * n};
  });
  // Zebra: stripes across the crossing, 13 m across by 4 m.
  ok &= write("crossing", 128, 32, [](int x, int y) {
    const float n = 0.85f + 0.15f * valueNoise(float(x) / 3, float(y) / 3, 43, 3);
    const bool stripe = (x % 12) < 6 && y >= 3 && y < 29;
    return stripe ? Rgba{0.9f * n, 0.9f * n, 0.88f * n} : Rgba{0.33f * n, 0.33f * n, 0.34f * n};
  });
  ok &= write("paving", 64, 64, [](int x, int y) {
    const bool joint = x % 16 == 0 || y % 16 == 0;
    const float v = 0.85f + 0.25f * hash01(x / 16, y / 16, 41);
    return joint ? Rgba{0.5f, 0.48f, 0.45f} : Rgba{0.78f * v, 0.72f * v, 0.64f * v};
  });
  ok &= write("gravel", 64, 64, [](int x, int y) {
    const float n = 0.75f + 0.25f * hash01(x / 2, y / 2, 19);
    return Rgba{0.72f * n, 0.66f * n, 0.55f * n};
  });
  ok &= write("stone", 64, 64, [](int x, int y) {
    const int row = y / 16, off = (row % 2) * 16;
    const bool joint = y % 16 == 0 || (x + off) % 32 == 0;
    const float v = 0.9f + 0.1f * hash01((x + off) / 32, row, 23) + 0.05f * valueNoise(float(x) / 4, float(y) / 4, 16, 2);
    return joint ? Rgba{0.62f, 0.6f, 0.56f} : Rgba{0.86f * v, 0.83f * v, 0.77f * v};
  });
  ok &= write("concrete", 64, 64, [](int x, int y) {
    const float n = 0.88f + 0.12f * valueNoise(float(x) / 4, float(y) / 4, 16, 29);
    return Rgba{0.7f * n, 0.69f * n, 0.66f * n};
  });
  ok &= write("water", 128, 128, [](int x, int y) {
    const float w = valueNoise(float(x) / 8, float(y) / 16, 16, 51) * 0.6f + valueNoise(float(x) / 3, float(y) / 6, 43, 52) * 0.4f;
    return Rgba{0.14f + 0.1f * w, 0.3f + 0.12f * w, 0.38f + 0.12f * w};
  });
  ok &= write("wood", 64, 64, [](int x, int y) {
    const bool gap = y % 16 == 0;
    const float grain = 0.85f + 0.15f * std::sin(float(x) / 3 + 4 * valueNoise(float(x) / 16, float(y) / 4, 4, 61));
    return gap ? Rgba{0.25f, 0.18f, 0.12f} : Rgba{0.62f * grain, 0.46f * grain, 0.3f * grain};
  });
  ok &= write("corrugated", 32, 64, [](int x, int y) {
    const float rib = 0.8f + 0.2f * std::cos(float(x) * 6.2831853f / 8.0f);
    const float n = 0.9f + 0.1f * valueNoise(float(x) / 4, float(y) / 4, 8, 71);
    return Rgba{rib * n, rib * n, rib * n};
  });
  ok &= write("leaves", 64, 64, [](int x, int y) {
    const float n = valueNoise(float(x) / 3, float(y) / 3, 21, 81) * 0.6f + hash01(x / 2, y / 2, 83) * 0.4f;
    const float v = 0.65f + 0.55f * n;
    return Rgba{v, v, v};
  });
  ok &= write("dirt", 64, 64, [](int x, int y) {
    const float n = valueNoise(float(x) / 5, float(y) / 5, 13, 91) * 0.7f + hash01(x, y, 93) * 0.3f;
    return Rgba{0.45f + 0.15f * n, 0.36f + 0.12f * n, 0.25f + 0.08f * n};
  });
  // A builder's hoarding: painted boards with a stripe.
  ok &= write("fence", 64, 64, [](int x, int y) {
    if (y >= 50 && y < 56) return Rgba{0.95f, 0.75f, 0.1f};
    const bool joint = x % 16 == 0;
    const float n = 0.9f + 0.1f * valueNoise(float(x) / 4, float(y) / 4, 16, 95);
    return joint ? Rgba{0.2f, 0.3f, 0.25f} : Rgba{0.25f * n, 0.45f * n, 0.35f * n};
  });
  // A shop window with its frame, 4 m wide, 2.6 m high.
  ok &= write("shopfront", 64, 32, [](int x, int y) {
    const bool frame = x < 2 || x >= 62 || y < 3 || y >= 29 || x == 31 || x == 32;
    if (frame) return Rgba{0.18f, 0.18f, 0.2f};
    const float sheen = 0.15f * float(y) / 32.0f;
    return Rgba{0.3f + sheen, 0.32f + sheen, 0.34f + sheen, 0.35f};
  });
  return ok;
}

}  // namespace citytex
