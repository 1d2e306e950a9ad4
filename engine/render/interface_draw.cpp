// The widget tree as ImGui draw lists: images (plain, filled horizontally, vertically or
// radially), texts in DejaVu Sans, buttons in their current colours, sliders, then the scripts'
// textures on top.
#include "engine/render/interface_draw.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <imgui.h>

#include "engine/render/render_system.h"
#include "platform/log.h"

namespace hc {
namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kFontBakeSize = 40;   // glyphs are baked once and scaled to every size

// Clamps each channel and rounds to the nearest byte: 0.5 becomes 128, and 1.7 becomes 255.
ImU32 packColor(Color c) {
  auto b = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a));
}

// Finds the first component of type T that is not destroyed, or nullptr. Disabled ones are
// returned too, so callers check enabled() where it matters.
template <class T> T* componentOf(const GameObject& o) {
  for (Component* c : o.components())
    if (!c->destroyed())
      if (auto* t = dynamic_cast<T*>(c)) return t;
  return nullptr;
}

// Starts at the parent, so the object's own canvas does not count. A disabled canvas above still
// does.
bool hasCanvasAbove(const GameObject& o) {
  for (Transform* t = o.transform().parent(); t; t = t->parent())
    if (componentOf<Canvas>(t->gameObject())) return true;
  return false;
}

// Collects the outermost canvases depth first; collectCanvases relies on that order for ties.
void findCanvases(GameObject& o, std::vector<Ref<Canvas>>& out) {
  if (Canvas* c = componentOf<Canvas>(o); c && !hasCanvasAbove(o)) {
    out.emplace_back(c);
    return;   // nested canvases are drawn as part of this one
  }
  for (Transform* t : o.transform().children()) findCanvases(t->gameObject(), out);
}

// Where a ray from the rectangle's centre at `angle` (clockwise from up, y up) leaves it.
ImVec2 boundaryPoint(ImVec2 centre, ImVec2 half, float angle) {
  // For a half size of 100 by 50 at 45 degrees, tx is 141.4 and ty is 70.7. The nearer edge wins,
  // giving a point 50 right of and 50 above the centre. FLT_MAX stands in for an edge the ray runs
  // parallel to.
  float dx = std::sin(angle), dy = -std::cos(angle);   // ImGui's y points down
  float tx = std::fabs(dx) > 1e-6f ? half.x / std::fabs(dx) : FLT_MAX;
  float ty = std::fabs(dy) > 1e-6f ? half.y / std::fabs(dy) : FLT_MAX;
  float t = std::min(tx, ty);
  return {centre.x + dx * t, centre.y + dy * t};
}

}  // namespace

// Works in a context of its own and puts the caller's back at the end, so another ImGui user is
// not disturbed.
InterfaceDrawer::InterfaceDrawer() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // Null names stop ImGui from writing its settings and log files.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  std::error_code ec;
  if (std::filesystem::exists(kFontFile, ec)) font_face_ = io.Fonts->AddFontFromFileTTF(kFontFile, kFontBakeSize);
  fontLoaded_ = font_face_ != nullptr;
  if (!font_face_) {
    logWarning("interface: ", kFontFile, " not found (install fonts-dejavu-core); texts use the built-in font");
    font_face_ = io.Fonts->AddFontDefault();
  }
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  font_.width = w;
  font_.height = h;
  font_.pixels.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
  // Texture ids in these draw lists are Texture pointers, and the font atlas is one as well. The
  // address of font_ is stored here, so this object must not move while its draw data is in use.
  io.Fonts->SetTexID(const_cast<Texture*>(&font_));
  ImGui::SetCurrentContext(previous ? previous : context_);
}

InterfaceDrawer::~InterfaceDrawer() { ImGui::DestroyContext(context_); }

// Keeps whatever the load returns, even a null, so each name is loaded once per drawer.
const Texture* InterfaceDrawer::texture(const std::string& name) {
  for (auto& [n, t] : textures_)
    if (n == name) return t.get();
  textures_.emplace_back(name, Assets::load<Texture>(name));
  return textures_.back().second.get();
}

// The layout is brought up to date first, so that the count compared below already includes this
// frame's changes.
void InterfaceDrawer::collectCanvases() {
  Ui::updateLayout();
  // The canvas set only changes with the layout (activation changes it) or the scene.
  if (Ui::layoutCount() == seenLayouts_ && SceneManager::activeSceneName() == seenScene_) return;
  seenLayouts_ = Ui::layoutCount();
  seenScene_ = SceneManager::activeSceneName();
  canvases_.clear();
  for (GameObject* root : SceneManager::rootObjects()) findCanvases(*root, canvases_);
  // Higher sortOrder is drawn later and so on top. The stable sort keeps hierarchy order among
  // equals.
  std::stable_sort(canvases_.begin(), canvases_.end(), [](const Ref<Canvas>& a, const Ref<Canvas>& b) {
    return a.get()->sortOrder < b.get()->sortOrder;
  });
}

// The returned data belongs to context_ and holds until the next build, which starts a new ImGui
// frame. context_ is left current.
ImDrawData* InterfaceDrawer::build(const RenderSystem* system, int width, int height) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(float(std::max(1, width)), float(std::max(1, height)));
  io.DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
  ImDrawList& dl = *ImGui::GetBackgroundDrawList();
  collectCanvases();
  for (const Ref<Canvas>& ref : canvases_) {
    Canvas* c = ref.get();
    // The list outlives single frames, so a canvas may have gone or been disabled since it was
    // collected.
    if (!c || !c->isActiveAndEnabled()) continue;
    ScreenRect whole{0, 0, float(width), float(height)};
    drawNode(dl, c->gameObject(), whole, c->pixelsPerUnit(), height);
  }
  if (system)
    for (const GuiTextureDraw& d : system->guiDraws()) {
      const ImU32 col = packColor(d.tint);
      // A positive textSize marks a text entry; the others are pictures.
      if (d.textSize > 0) {
        const char* begin = d.text.data();
        const char* end = begin + std::strlen(begin);
        ImVec2 at(d.rect.x, d.rect.y);
        // A negative width means the text is centred on the point: at (400, 300), a text of 120 by
        // 20 starts at (340, 290).
        if (d.rect.width < 0) {
          const ImVec2 extent = font_face_->CalcTextSizeA(d.textSize, FLT_MAX, 0, begin, end);
          at = ImVec2(at.x - extent.x * 0.5f, at.y - extent.y * 0.5f);
        }
        dl.AddText(font_face_, d.textSize, at, col, begin, end);
        continue;
      }
      ImTextureID id = d.texture ? const_cast<Texture*>(d.texture) : static_cast<ImTextureID>(&font_);
      ImVec2 uv0(0, 0), uv1(1, 1);
      // Without a texture, both corners sample the atlas's white pixel, so the quad shows the
      // plain tint.
      if (!d.texture) uv0 = uv1 = ImGui::GetIO().Fonts->TexUvWhitePixel;
      if (d.degrees == 0) {
        dl.AddImage(id, ImVec2(d.rect.x, d.rect.y), ImVec2(d.rect.x + d.rect.width, d.rect.y + d.rect.height), uv0, uv1, col);
        continue;
      }
      // y points down on the screen, so this turns clockwise as seen.
      const float a = d.degrees * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
      const ImVec2 centre(d.rect.x + d.rect.width * 0.5f, d.rect.y + d.rect.height * 0.5f);
      // At 90 degrees c is 0 and s is 1, so the upper left corner (-hx, -hy) lands at (+hy, -hx),
      // on the upper right.
      auto corner = [&](float dx, float dy) { return ImVec2(centre.x + dx * c - dy * s, centre.y + dx * s + dy * c); };
      const float hx = d.rect.width * 0.5f, hy = d.rect.height * 0.5f;
      dl.AddImageQuad(id, corner(-hx, -hy), corner(hx, -hy), corner(hx, hy), corner(-hx, hy), ImVec2(uv0.x, uv0.y),
                      ImVec2(uv1.x, uv0.y), ImVec2(uv1.x, uv1.y), ImVec2(uv0.x, uv1.y), col);
    }
  ImGui::Render();
  return ImGui::GetDrawData();
}

// Draws the node's components before its children, so children cover their parents. An inactive
// object or a disabled canvas hides its whole subtree, while a disabled component hides only
// itself.
void InterfaceDrawer::drawNode(ImDrawList& dl, GameObject& o, const ScreenRect& parentRect, float scale, int height) {
  if (!o.activeInHierarchy()) return;
  if (Canvas* nested = componentOf<Canvas>(o); nested && !nested->enabled()) return;
  const RectTransform* rt = componentOf<RectTransform>(o);
  const ScreenRect& r = rt ? rt->screenRect() : parentRect;
  // Layout rectangles measure y upwards from the bottom and ImGui downwards from the top. At
  // height 720, a rectangle with y 100 and height 50 spans 570 to 620.
  const ImVec2 lo(r.x, float(height) - (r.y + r.height)), hi(r.x + r.width, float(height) - r.y);
  const Button* button = componentOf<Button>(o);
  const Color buttonTint = button && button->enabled() ? button->currentColor() : Color::white();

  for (Component* comp : o.components()) {
    if (comp->destroyed() || !comp->enabled()) continue;
    if (auto* img = dynamic_cast<Image*>(comp)) {
      const Color tint = img->color * buttonTint;
      const ImU32 col = packColor(tint);
      const Texture* tex = img->sprite.empty() ? nullptr : texture(img->sprite);
      ImTextureID id = tex ? const_cast<Texture*>(tex) : static_cast<ImTextureID>(&font_);
      const float fill = img->imageType == ImageType::Filled ? img->fillAmount() : 1.0f;
      if (fill <= 0 || (tint.a <= 0)) continue;
      ImVec2 uv0(0, 0), uv1(1, 1);
      if (!tex) uv0 = uv1 = ImGui::GetIO().Fonts->TexUvWhitePixel;
      if (img->imageType != ImageType::Filled || fill >= 1 || img->fillMethod != FillMethod::Radial360) {
        ImVec2 a = lo, b = hi, ua = uv0, ub = uv1;
        if (fill < 1 && img->fillMethod == FillMethod::Horizontal) {
          // Quad and texture are cut by the same fraction, so the picture is revealed and not
          // squeezed: at fill 0.25, a 200 pixel image shows its left 50 pixels.
          b.x = lo.x + (hi.x - lo.x) * fill;
          if (tex) ub.x = fill;
        } else if (fill < 1 && img->fillMethod == FillMethod::Vertical) {
          a.y = hi.y - (hi.y - lo.y) * fill;   // filled from the bottom
          if (tex) ua.y = 1 - fill;
        }
        dl.AddImage(id, a, b, ua, ub, col);
      } else {
        // Clockwise from the top: a fan from the centre along the rectangle's edge.
        const ImVec2 centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
        const ImVec2 half((hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f);
        constexpr int kSteps = 64;
        // The step count follows the fill: 0.3 gives ceil(19.2) = 20 triangles, and a tiny fill
        // still gets one.
        const int steps = std::max(1, int(std::ceil(kSteps * fill)));
        const float total = fill * 2 * 3.14159265f;
        auto uvOf = [&](ImVec2 p) {
          if (!tex) return uv0;
          return ImVec2(half.x > 0 ? (p.x - lo.x) / (2 * half.x) : 0, half.y > 0 ? (p.y - lo.y) / (2 * half.y) : 0);
        };
        dl.PushTextureID(id);
        // The reservation must match the writes below exactly: 20 steps need 60 indices and 22
        // vertices, the centre plus 21 edge points.
        dl.PrimReserve(steps * 3, steps + 2);
        // Read after PrimReserve, which can restart the vertex numbering, and before the vertex
        // writes, which advance it.
        const ImDrawIdx base = ImDrawIdx(dl._VtxCurrentIdx);
        dl.PrimWriteVtx(centre, uvOf(centre), col);
        for (int i = 0; i <= steps; ++i) {
          ImVec2 p = boundaryPoint(centre, half, total * float(i) / float(steps));
          dl.PrimWriteVtx(p, uvOf(p), col);
        }
        for (int i = 0; i < steps; ++i) {
          dl.PrimWriteIdx(base);
          dl.PrimWriteIdx(ImDrawIdx(base + i + 1));
          dl.PrimWriteIdx(ImDrawIdx(base + i + 2));
        }
        dl.PopTextureID();
      }
    } else if (auto* text = dynamic_cast<Text*>(comp)) {
      if (text->text.empty()) continue;
      const float size = std::max(1.0f, float(text->fontSize) * scale);
      // ImGui takes a wrap width of 0 as no wrapping, so a wrapped text gets at least 1.
      const float wrap = text->wrapping ? std::max(1.0f, hi.x - lo.x) : 0.0f;
      const char* begin = text->text.data();
      const char* end = begin + text->text.size();
      ImVec2 extent = font_face_->CalcTextSizeA(size, FLT_MAX, wrap, begin, end);
      const int a = int(text->alignment);
      const int column = a % 3, row = a / 3;   // 0 left / upper, 1 centre / middle, 2 right / lower
      // Alignment 5 gives column 2 and row 1, the middle of the right side. With 80 pixels to
      // spare across, columns 0, 1 and 2 shift the text by 0, 40 and 80.
      ImVec2 at(lo.x + (hi.x - lo.x - extent.x) * 0.5f * float(column), lo.y + (hi.y - lo.y - extent.y) * 0.5f * float(row));
      dl.AddText(font_face_, size, at, packColor(text->color), begin, end, wrap);
    } else if (auto* slider = dynamic_cast<Slider*>(comp)) {
      // A slider built without its own pictures gets a track, a fill and a knob.
      if (o.getComponentInChildren<Image>(true)) continue;
      // The track takes 30% of the height and the knob all of it: a slider 20 high gets a track of
      // 6 and a knob of radius 10.
      const float midY = (lo.y + hi.y) * 0.5f, h = std::max(2.0f, (hi.y - lo.y) * 0.3f);
      const float at = lo.x + (hi.x - lo.x) * slider->normalizedValue();
      dl.AddRectFilled(ImVec2(lo.x, midY - h * 0.5f), ImVec2(hi.x, midY + h * 0.5f), IM_COL32(60, 60, 60, 220), h * 0.5f);
      dl.AddRectFilled(ImVec2(lo.x, midY - h * 0.5f), ImVec2(at, midY + h * 0.5f), IM_COL32(230, 190, 60, 255), h * 0.5f);
      dl.AddCircleFilled(ImVec2(at, midY), std::max(3.0f, (hi.y - lo.y) * 0.5f), IM_COL32(245, 245, 245, 255));
    }
  }
  // Children receive this node's rectangle, which an object without a RectTransform takes over as
  // its own.
  for (Transform* t : o.transform().children()) drawNode(dl, t->gameObject(), r, scale, height);
}

}  // namespace hc
