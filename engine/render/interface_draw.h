// Turns the widget tree and the scripts' texture draws into Dear ImGui draw lists. Needs no GL
// context: the backend draws the result, tests can look at it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/render.h"

struct ImDrawData;
struct ImFont;
struct ImGuiContext;
struct ImDrawList;

namespace hc {

class RenderSystem;

class InterfaceDrawer {
public:
  InterfaceDrawer();
  ~InterfaceDrawer();
  InterfaceDrawer(const InterfaceDrawer&) = delete;
  InterfaceDrawer& operator=(const InterfaceDrawer&) = delete;

  // The frame's interface at this screen size; valid until the next build. Texture ids in the
  // draw commands are `const Texture*`; fontTexture() is the glyph atlas (and plain colour).
  ImDrawData* build(const RenderSystem* system, int width, int height);
  const Texture& fontTexture() const { return font_; }
  bool fontLoaded() const { return fontLoaded_; }   // false: the built-in font stands in

private:
  void collectCanvases();
  void drawNode(ImDrawList& dl, GameObject& o, const ScreenRect& parentRect, float scale, int height);
  const Texture* texture(const std::string& name);

  ImGuiContext* context_ = nullptr;
  ImFont* font_face_ = nullptr;
  Texture font_;
  bool fontLoaded_ = false;
  std::vector<Ref<Canvas>> canvases_;   // root canvases, lowest sort order first
  uint64_t seenLayouts_ = ~0ull;
  std::string seenScene_;
  std::vector<std::pair<std::string, std::shared_ptr<Texture>>> textures_;
};

}  // namespace hc
