// The weapon system's target-indicator overlay: what a shooter sees on top of the world.
//
//   - a crosshair at the aim point, opened up by the weapon's spread, red over an enemy, with a
//     hit mark when a bullet lands on something that has health;
//   - over each enemy within markerRange that is in view, a marker and its health bar;
//   - at the screen's edge, an arrow towards each enemy within markerRange out of view, and
//     towards the objective when it is out of view;
//   - over the objective, a marker with its distance ("125 m").
//
// With showAmmo, the rounds left in the magazine stand beside the crosshair.
//
// It sits on the hero (next to its Gun, whose aim and hits it reads) and draws in the interface
// pass while enabled; disabling it (the level is over) hides all of it. Targets are the objects
// with a MapMarker (platform/minimap.h) of kind Enemy or Objective; health bars come from a
// CharacterHealth on the marked object or its children.
#pragma once

#include <memory>

#include "platform/cover_shooter.h"
#include "platform/minimap.h"

namespace hc {

class TargetIndicatorOverlay final : public Script {
  HC_COMPONENT(TargetIndicatorOverlay, Script)
public:
  ObjectRef camera;              // the view it projects through; empty: the camera drawing the screen
  bool showCrosshair = true;
  bool showAmmo = true;          // rounds left and the magazine, beside the crosshair
  float crosshairSize = 26;      // pixels across at no spread
  float markerRange = 60;        // metres: enemies further away are not marked
  float aimRange = 100;          // metres of the crosshair's ray
  float edgeMargin = 48;         // pixels kept between an edge arrow and the screen's edge
  float markerHeight = 2.1f;     // metres above an enemy's origin where its marker floats
  Color enemyColor{0.95f, 0.22f, 0.18f, 1};
  Color objectiveColor{1, 0.82f, 0.1f, 1};

  // What the last interface pass showed, for tests and the scenario runner.
  struct Shown {
    int enemyMarkers = 0;
    int edgeArrows = 0;
    bool objectiveOnScreen = false;
    bool crosshairOnEnemy = false;
    Vector2 crosshair;           // screen pixels, top-left origin
    float objectiveDistance = -1;
  };
  const Shown& shown() const { return shown_; }

  void onFirstFrame() override;
  void onInterfacePass() override;
  void onDeactivated() override;
  static void reflect(Reflector<TargetIndicatorOverlay>& r) {
    r.HC_FIELD(camera).HC_FIELD(showCrosshair).HC_FIELD(showAmmo).HC_FIELD(crosshairSize).HC_FIELD(markerRange).HC_FIELD(aimRange)
        .HC_FIELD(edgeMargin).HC_FIELD(markerHeight).HC_FIELD(enemyColor).HC_FIELD(objectiveColor);
  }

private:
  const Camera* view() const;
  void drawCrosshair(const Camera& cam);
  void drawEdgeArrow(Vector2 centre, Vector2 direction, Color color, float size);
  Ref<Gun> gun_;
  std::shared_ptr<Texture> arrow_, diamond_, ring_;
  int hitsSeen_ = 0;
  float hitFlash_ = 0;
  Shown shown_;
};

}  // namespace hc
