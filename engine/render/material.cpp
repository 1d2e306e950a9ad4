// Texture and material assets.
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include <stb_image.h>

#include "platform/log.h"
#include "platform/render.h"

namespace hc {

const AssetKind& Texture::assetKind() {
  static const AssetKind kind{"texture", "textures", ".png"};
  return kind;
}

std::shared_ptr<Texture> Texture::loadAsset(const std::string& path, Status& status) {
  int w = 0, h = 0, channels = 0;
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (!data) {
    status = Status::failure(path + ": not a readable image (" + (stbi_failure_reason() ? stbi_failure_reason() : "unknown") + ")");
    logWarning(status.error);
    return nullptr;
  }
  auto t = std::make_shared<Texture>();
  t->width = w;
  t->height = h;
  t->pixels.assign(data, data + size_t(w) * size_t(h) * 4);
  stbi_image_free(data);
  return t;
}

namespace {

bool isMainTex(std::string_view property) {
  if (property == "_MainTex") return true;
  static bool warned = false;
  if (!warned) {
    warned = true;
    logWarning("material: only the \"_MainTex\" texture is known, not \"", property, "\"");
  }
  return false;
}

bool readColor(const nlohmann::json& v, Color& out) {
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    unsigned long bits = 0;
    try {
      bits = std::stoul(s.substr(1), nullptr, 16);
    } catch (...) {
      return false;
    }
    if (s.size() == 7) bits = (bits << 8) | 0xff;
    out = {float((bits >> 24) & 0xff) / 255, float((bits >> 16) & 0xff) / 255, float((bits >> 8) & 0xff) / 255,
           float(bits & 0xff) / 255};
    return true;
  }
  if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    float c[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_number()) return false;
      c[i] = v[i].get<float>();
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
  }
  return false;
}

bool readVector2(const nlohmann::json& v, Vector2& out) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
  out = {v[0].get<float>(), v[1].get<float>()};
  return true;
}

}  // namespace

const Texture* Material::texture() const {
  if (loadedName_ != mainTexture.name) {
    loadedName_ = mainTexture.name;
    loaded_ = mainTexture.get();
  }
  return loaded_.get();
}

Vector2 Material::textureOffset(std::string_view property) const {
  return isMainTex(property) ? mainTextureOffset : Vector2::zero();
}
void Material::setTextureOffset(std::string_view property, Vector2 offset) {
  if (isMainTex(property)) mainTextureOffset = offset;
}
Vector2 Material::textureScale(std::string_view property) const {
  return isMainTex(property) ? mainTextureScale : Vector2::one();
}
void Material::setTextureScale(std::string_view property, Vector2 scale) {
  if (isMainTex(property)) mainTextureScale = scale;
}

const AssetKind& Material::assetKind() {
  static const AssetKind kind{"material", "materials", ".json"};
  return kind;
}

std::shared_ptr<Material> Material::plain(Color color) {
  auto m = std::make_shared<Material>();
  m->color = color;
  return m;
}

std::shared_ptr<Material> Material::fromJson(std::string_view text, const std::string& source, Status& status) {
  nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  auto fail = [&](const std::string& why) -> std::shared_ptr<Material> {
    status = Status::failure(source + ": " + why);
    logWarning(status.error);
    return nullptr;
  };
  if (doc.is_discarded()) return fail("not valid JSON");
  if (!doc.is_object()) return fail("a material is a JSON object");
  auto m = std::make_shared<Material>();
  size_t slash = source.find_last_of('/');
  m->name = source.substr(slash == std::string::npos ? 0 : slash + 1);
  if (size_t dot = m->name.rfind('.'); dot != std::string::npos) m->name.resize(dot);
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& key = it.key();
    const nlohmann::json& v = it.value();
    if (key == "color") {
      if (!readColor(v, m->color)) return fail("color: expected \"#rrggbb\", \"#rrggbbaa\" or [r, g, b(, a)]");
    } else if (key == "texture") {
      if (!v.is_string()) return fail("texture: expected a texture name");
      m->mainTexture.name = v.get<std::string>();
    } else if (key == "offset") {
      if (!readVector2(v, m->mainTextureOffset)) return fail("offset: expected [x, y]");
    } else if (key == "scale") {
      if (!readVector2(v, m->mainTextureScale)) return fail("scale: expected [x, y]");
    } else if (key == "tileSize") {
      if (!readVector2(v, m->tileSize) || m->tileSize.x < 0 || m->tileSize.y < 0)
        return fail("tileSize: expected [width, height] in metres, not negative");
    } else if (key == "emission") {
      if (!readColor(v, m->emission)) return fail("emission: expected \"#rrggbb\" or [r, g, b]");
    } else if (key == "specular") {
      if (!v.is_number() || v.get<float>() < 0) return fail("specular: expected a number from 0 up");
      m->specular = v.get<float>();
    } else if (key == "transparent") {
      if (!v.is_boolean()) return fail("transparent: expected true or false");
      m->transparent = v.get<bool>();
    } else {
      return fail("unknown key \"" + key + "\"");
    }
  }
  if (m->color.a < 1) m->transparent = true;
  status = {};
  return m;
}

std::shared_ptr<Material> Material::loadAsset(const std::string& path, Status& status) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    status = Status::failure(path + ": cannot be read");
    logWarning(status.error);
    return nullptr;
  }
  std::stringstream text;
  text << in.rdbuf();
  return fromJson(text.str(), path, status);
}

}  // namespace hc
