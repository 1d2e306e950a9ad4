// Texture and material assets.
#include <fstream>
#include <sstream>

#include <stb_image.h>

#include "engine/core/data_file.h"
#include "platform/log.h"
#include "platform/render.h"

namespace hc {

// Decodes image files into Texture objects, reads material files, and answers questions about a
// material's texture. A parsed material carries only the name of its texture; the image is looked
// up when texture() is called. Both loaders report failure the same way: the status holds the
// reason, the log gets a warning and the caller gets null.
const AssetKind& Texture::assetKind() {
  static const AssetKind kind{"texture", "textures", ".png"};
  return kind;
}

// Asks the decoder for four channels whatever the file holds, so a 2 x 3 image gives 2 * 3 * 4 =
// 24 bytes.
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

// Warns about the first unknown property only. For unknown names the getters below fall back to a
// neutral offset or scale, and the setters do nothing.
bool isMainTex(std::string_view property) {
  if (property == "_MainTex") return true;
  static bool warned = false;
  if (!warned) {
    warned = true;
    logWarning("material: only the \"_MainTex\" texture is known, not \"", property, "\"");
  }
  return false;
}

// A material file: what it may set.
struct MaterialFile {
  using Self = MaterialFile;
  Color color;
  std::string texture;
  Vector2 offset, scale;
  bool transparent = false;
  Vector2 tileSize;
  Color emission;
  float specular = 0;
  static void reflect(RecordReflector<MaterialFile>& r) {
    r.HC_FIELD(color).HC_FIELD(texture).HC_FIELD(offset).HC_FIELD(scale).HC_FIELD(transparent).HC_FIELD(tileSize)
        .HC_FIELD(emission).HC_FIELD(specular);
  }
};

}  // namespace

// Looks the texture up again only when the name differs from the last one asked for, so a failed
// load is not retried under the same name. loaded_ keeps the returned pointer alive until then.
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
  auto m = std::make_shared<Material>();
  size_t slash = source.find_last_of('/');
  // "materials/wood.dark.json" gives "wood.dark": only the last extension goes.
  m->name = source.substr(slash == std::string::npos ? 0 : slash + 1);
  if (size_t dot = m->name.rfind('.'); dot != std::string::npos) m->name.resize(dot);
  // The initialisers follow the field order of MaterialFile; swapping two of the same type would
  // still compile.
  MaterialFile file{m->color, m->mainTexture.name, m->mainTextureOffset, m->mainTextureScale, m->transparent,
                    m->tileSize, m->emission, m->specular};
  status = parseRecordText(source, std::string(text), typeOf<MaterialFile>(), &file);
  // The range checks run only after a successful parse, so the first error is the one reported.
  if (status && (file.tileSize.x < 0 || file.tileSize.y < 0))
    status = Status::failure(source + ": tileSize: metres, not negative");
  if (status && file.specular < 0) status = Status::failure(source + ": specular: from 0 up");
  if (!status) {
    logWarning(status.error);
    return nullptr;
  }
  m->tileSize = file.tileSize;
  m->emission = file.emission;
  m->specular = file.specular;
  m->color = file.color;
  m->mainTexture.name = file.texture;
  m->mainTextureOffset = file.offset;
  m->mainTextureScale = file.scale;
  // Must follow the colour: an alpha of 0.5 makes the material transparent even if the file says
  // false.
  m->transparent = file.transparent || m->color.a < 1;
  return m;
}

std::shared_ptr<Material> Material::loadAsset(const std::string& path, Status& status) {
  Result<std::string> text = readFileText(path, fileLimit::kAsset);
  if (!text) {
    status = text.status();
    logWarning(status.error);
    return nullptr;
  }
  return fromJson(*text, path, status);
}

}  // namespace hc
