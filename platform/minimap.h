// The minimap: a round, top-down map of the city in a corner of the screen, centred on and
// turned with its target (the hero form in control), with markers for the objective, enemies,
// police cars and pickups, and an arrow for the player.
//
//   Canvas / Minimap object    RectTransform (where the round map sits), Minimap (target)
//   world objects              MapMarker (kind)
//
// At its first frame the minimap paints an orthographic top view of the scene's static
// renderers (ground, roads, buildings; not those on bodies or animated figures) into a texture
// once; every interface pass it crops that view round its target into the widget's own round
// texture (north up, only when the target or a marker moved), draws the markers and the player's
// arrow on it, and shows it turned so that the target's way is up. Markers outside the view are left out, but the
// objective stays pinned to the rim in its direction.
//
// Units: metres. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/render.h"

namespace hc {

enum class MapMarkerKind { Objective, Enemy, Police, Pickup, Ally };
}  // namespace hc
HC_ENUM_NAMES(hc::MapMarkerKind, Objective, Enemy, Police, Pickup, Ally)
namespace hc {

// Puts its object on the minimap (and, for enemies and objectives, on the target overlay).
class MapMarker final : public Component {
  HC_COMPONENT(MapMarker, Component)
public:
  MapMarkerKind kind = MapMarkerKind::Enemy;
  std::string label;             // shown by the target overlay next to an objective

  // The active, enabled markers, in the order they became so.
  static const std::vector<Ref<MapMarker>>& active();
  void setShown(bool shown) { setEnabled(shown); }   // for event lists (a target that died)

  void onActivated() override;
  void onDeactivated() override;
  static void reflect(Reflector<MapMarker>& r) { r.HC_FIELD(kind).HC_FIELD(label).HC_OP(setShown); }
};

class Minimap final : public Script {
  HC_COMPONENT(Minimap, Script)
public:
  ObjectRef target;              // the map's centre and, with rotateWithTarget, its "up"
  float viewRadius = 70;         // metres from the centre to the rim
  bool rotateWithTarget = true;
  int resolution = 180;          // pixels across the widget's texture
  float metresPerPixel = 0.5f;   // of the top view painted at start (coarser for a big city)
  Color groundColor{0.36f, 0.47f, 0.33f, 1};
  Color buildingColor{0.78f, 0.8f, 0.84f, 1};
  Color rimColor{0.08f, 0.09f, 0.11f, 0.95f};
  float opacity = 0.92f;

  void setTarget(GameObject* object) { target = object ? object->ref() : ObjectRef(); }
  // A world point in map units: (0, 0) is the target, length 1 the rim; x to the right of the
  // view and y up it (the target's forward when the map turns with it, else north, +Z).
  Vector2 project(Vector3 world) const;
  // Paints the top view again (after the scene's static layout changed).
  void repaint();
  const Texture* view() const { return view_.get(); }            // what was drawn last, north up
  const Texture* topView() const { return topView_.get(); }

  void onFirstFrame() override;
  void onInterfacePass() override;
  static void reflect(Reflector<Minimap>& r) {
    r.HC_FIELD(target).HC_FIELD(viewRadius).HC_FIELD(rotateWithTarget).HC_FIELD(resolution)
        .HC_FIELD(metresPerPixel).HC_FIELD(groundColor).HC_FIELD(buildingColor).HC_FIELD(rimColor)
        .HC_FIELD(opacity).HC_OP(setTarget).HC_OP(repaint);
  }

private:
  float headingRadians() const;
  void compose();
  void buildRadial(int n);
  // Per widget pixel, what turns the top view into the round picture (fixed point, /256).
  struct RadialPixel {
    uint16_t keep = 0;           // share of the map's colour kept
    uint8_t add[3] = {0, 0, 0};  // the shading and rim added on top
    uint8_t alpha = 0;           // 0 outside the circle
  };
  std::vector<RadialPixel> radial_;
  int radialSize_ = 0;
  // What the last picture was made for: an unmoved target and unchanged markers reuse it.
  Vector3 composedAt_;
  float composedHeading_ = 1e9f;
  uint64_t composedMarkers_ = 0;
  std::shared_ptr<Texture> topView_;
  std::shared_ptr<Texture> view_;
  Vector3 topMin_;               // world corner of the top view's pixel (0, 0)... min x, min z
  int topWidth_ = 0, topHeight_ = 0;
  float topScale_ = 0.5f;        // metres per top-view pixel in use
  float time_ = 0;
};

}  // namespace hc
