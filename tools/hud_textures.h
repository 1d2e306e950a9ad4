// The gameplay HUD's own pictures, painted by gen-textures (tools/gen_textures.cpp includes this
// after its control-picture helpers: Vec, the signed distances and icon()): the wanted star,
// the coin and the caller's portrait.
#pragma once

namespace hudtex {

inline bool paintAll(const std::filesystem::path& dir, std::vector<std::string>& made) {
  bool ok = true;
  ok &= icon(dir, "icon_star", [](Vec p) {   // a five-pointed star, point up
    float d = 1;
    for (int i = 0; i < 5; ++i) {
      const float a = 1.5707963f + float(i) * 6.2831853f / 5;
      const float l = a + 6.2831853f * 2 / 5, r = a - 6.2831853f * 2 / 5;
      d = std::min(d, sdTriangle(p, {std::cos(a) * 0.92f, std::sin(a) * 0.92f - 0.06f},
                                 {std::cos(l) * 0.36f, std::sin(l) * 0.36f - 0.06f},
                                 {std::cos(r) * 0.36f, std::sin(r) * 0.36f - 0.06f}));
    }
    return std::min(d, sdCircle(p, {0, -0.06f}, 0.38f));
  }, made);
  ok &= icon(dir, "icon_coin", [](Vec p) {   // a coin: a rim and a raised bar across its face
    const float rim = ringOf(sdCircle(p, {0, 0}, 0.78f), 0.1f);
    const float face = sdSegment(p, {0, -0.34f}, {0, 0.34f}, 0.11f);
    return std::min(rim, face);
  }, made);
  ok &= icon(dir, "icon_agent", [](Vec p) {  // head and shoulders with an earpiece
    const float head = sdCircle(p, {0, 0.3f}, 0.3f);
    const float shoulders = std::max(sdCircle(p, {0, -0.75f}, 0.62f), -(p.y + 0.9f));
    const float ear = sdSegment(p, {0.3f, 0.32f}, {0.42f, 0.08f}, 0.05f);
    return std::min({head, shoulders, ear});
  }, made);
  return ok;
}

}  // namespace hudtex
