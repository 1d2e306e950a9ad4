/*
 * Draws the aiming and target overlay anew in each interface pass: markers and health bars over
 * enemies, arrows at the screen's edge for targets out of view, the nearest objective with its
 * distance, and the crosshair on top. A pass picks a camera, projects each map marker through it,
 * and either draws at the projected point or turns the direction into an edge position. What was
 * drawn is recorded in `shown_`, which is cleared at the start of each pass. The textures are made
 * in onFirstFrame(), and nothing is drawn before they exist.
 */
#include <cmath>
#include <cstdio>

#include "packages/hud/hud_shapes.h"
#include "platform/weapon_system.h"

namespace hc {

HC_REGISTER_COMPONENT(TargetIndicatorOverlay);

namespace {
constexpr float kHitFlash = 0.18f;   // seconds a hit mark stays
constexpr Color kShadow{0, 0, 0, 0.55f};

// True for the root itself and for anything below it; used to keep the overlay's own object from
// being aimed at or marked.
bool partOf(const GameObject& o, const GameObject& root) {
  return &o == &root || o.transform().isChildOf(root.transform());
}
}  // namespace

void TargetIndicatorOverlay::onFirstFrame() {
  gun_ = getComponentInChildren<Gun>();
  arrow_ = hud::arrow(48);
  diamond_ = hud::diamond(32);
  ring_ = hud::ring(64, 0.78f);
}

void TargetIndicatorOverlay::onDeactivated() { shown_ = {}; }

// The assigned camera wins if its object exists and carries a Camera; otherwise the current one is
// used, which may be null.
const Camera* TargetIndicatorOverlay::view() const {
  if (const GameObject* o = camera.get())
    if (const Camera* c = o->getComponent<Camera>()) return c;
  return Camera::current();
}

void TargetIndicatorOverlay::drawEdgeArrow(Vector2 centre, Vector2 direction, Color color, float size) {
  // The arrow's texture points up (screen -y); turn it clockwise to the direction.
  const float degrees = std::atan2(direction.x, -direction.y) * 180.0f / kPi;
  // Screen y grows downwards, so a direction of (1, 0) gives 90 degrees and (0, 1) gives 180. The
  // shadow goes first, two pixels down and right, so the arrow covers it.
  Gui::drawTexture({centre.x - size * 0.5f + 2, centre.y - size * 0.5f + 2, size, size}, *arrow_, kShadow, degrees);
  Gui::drawTexture({centre.x - size * 0.5f, centre.y - size * 0.5f, size, size}, *arrow_, color, degrees);
}

void TargetIndicatorOverlay::drawCrosshair(const Camera& cam) {
  const float w = float(Screen::width()), h = float(Screen::height());
  const Transform& ct = cam.transform();
  Vector2 at{w * 0.5f, h * 0.5f};
  RaycastHit hit;
  bool onEnemy = false;
  const Gun* gun = gun_.get();
  // The aim point: where the view's centre ray lands, seen from the camera, past the shooter
  // itself (a camera pulled in behind it looks through it).
  Vector3 from = ct.position();
  float left = aimRange;
  bool found = false;
  // At most three casts, so a shooter made of many colliders cannot hold the loop. Each cast
  // resumes 0.02 beyond the last hit, to avoid meeting the same surface again, and the range left
  // shrinks by the distance covered.
  for (int tries = 0; tries < 3 && !found; ++tries) {
    if (!Physics::raycast(from, ct.forward(), hit, left, Physics::defaultRaycastLayers(), QueryTriggers::Ignore)) break;
    const Collider* c = hit.collider.get();
    found = c && !partOf(c->gameObject(), gameObject());
    from = hit.point + ct.forward() * 0.02f;
    left -= hit.distance + 0.02f;
  }
  if (found) {
    const GameObject& o = hit.collider.get()->gameObject();
    const MapMarker* m = o.getComponentInParent<MapMarker>();
    const CharacterHealth* health = o.getComponentInParent<CharacterHealth>();
    // A marker without any health still counts as an enemy; only a dead one does not.
    onEnemy = m && m->kind == MapMarkerKind::Enemy && (!health || !health->isDead());
    const Vector3 s = cam.worldToScreenPoint(hit.point);
    // Projection measures y from the bottom, the interface from the top: on a screen 1080 high,
    // 300 becomes 780. A point behind the camera leaves the crosshair in the middle.
    if (s.z > 0) at = {s.x, h - s.y};
  }
  shown_.crosshair = at;
  shown_.crosshairOnEnemy = onEnemy;
  // Open the ticks by the spread: its half-angle as pixels at the screen's scale.
  const float spread = gun ? gun->currentSpread() : 0.0f;
  // A height of 1080 and a field of view of 60 give 18 pixels per degree, so a spread of 2 degrees
  // opens the gap by 36. The lower bound avoids dividing by zero.
  const float pixelsPerDegree = h / std::max(1.0f, cam.fieldOfView);
  const float gap = crosshairSize * 0.22f + spread * pixelsPerDegree;
  const float len = crosshairSize * 0.36f, thick = std::max(2.0f, crosshairSize * 0.09f);
  const Color color = onEnemy ? enemyColor : Color(1, 1, 1, 0.92f);
  const bool reloading = gun && gun->isReloading();
  auto tick = [&](float x, float y, float tw, float th) {
    Gui::drawRect({x - 1, y - 1, tw + 2, th + 2}, kShadow);
    Gui::drawRect({x, y, tw, th}, color);
  };
  tick(at.x - gap - len, at.y - thick * 0.5f, len, thick);
  tick(at.x + gap, at.y - thick * 0.5f, len, thick);
  tick(at.x - thick * 0.5f, at.y - gap - len, thick, len);
  tick(at.x - thick * 0.5f, at.y + gap, thick, len);
  tick(at.x - thick * 0.5f, at.y - thick * 0.5f, thick, thick);
  if (const CharacterInventory* inv = gun ? gun->getComponentInParent<CharacterInventory>() : nullptr; showAmmo && inv) {
    if (const WeaponSpec* weapon = inv->currentWeapon()) {
      char text[32];
      std::snprintf(text, sizeof text, "%d / %d", std::max(0, weapon->ammo), weapon->magazine);
      const Vector2 p{at.x + gap + len + 10, at.y + gap + len + 2};
      // Integer division sets the warning level: a magazine of 30 turns the text red at 7 rounds
      // or fewer, one of 3 only when empty.
      const Color c = weapon->ammo <= weapon->magazine / 4 ? Color(1, 0.45f, 0.35f, 0.95f) : Color(1, 1, 1, 0.85f);
      Gui::drawText({p.x + 1, p.y + 1}, text, 15, kShadow);
      Gui::drawText(p, text, 15, c);
    }
  }
  if (reloading) {   // a ring that fills as the magazine goes in
    const float r = gap + len + 6;
    Gui::drawTexture({at.x - r, at.y - r, 2 * r, 2 * r}, *ring_, Color(1, 1, 1, 0.25f));
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", int(gun->reloadProgress() * 100));
    Gui::drawText({at.x, at.y + r + 12}, text, 16, Color(1, 1, 1, 0.9f), true);
  }
  // A hit mark: four short diagonals, shown a moment after a bullet lands on something with health.
  if (gun && gun->shotsFired() != hitsSeen_) {
    hitsSeen_ = gun->shotsFired();
    const Collider* c = gun->lastShot().hit.collider.get();
    if (c && c->gameObject().getComponentInParent<CharacterHealth>()) hitFlash_ = kHitFlash;
  }
  if (hitFlash_ > 0) {
    // Unscaled time lets the mark fade even when game time is slowed or paused. With 0.09 s of
    // 0.18 left its opacity is one half.
    hitFlash_ -= Time::unscaledDeltaTime();
    const float d = gap + 3, s = 9;
    for (int i = 0; i < 4; ++i) {
      // The two low bits of `i` choose the signs, giving the four corners: 0 is upper left, 1
      // upper right, 2 lower left and 3 lower right.
      const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f;
      Gui::drawTexture({at.x + sx * (d + s * 0.5f) - s * 0.5f, at.y + sy * (d + s * 0.5f) - s * 0.5f, s, s}, *diamond_,
                       Color(1, 1, 1, clamp01(hitFlash_ / kHitFlash)));
    }
  }
}

void TargetIndicatorOverlay::onInterfacePass() {
  const Camera* cam = view();
  shown_ = {};
  if (!cam || !arrow_) return;
  const float w = float(Screen::width()), h = float(Screen::height());
  const Vector3 eye = cam->transform().position();
  const Vector3 self = transform().position();
  const Vector2 middle{w * 0.5f, h * 0.5f};
  auto edgePoint = [&](Vector2 dir) {
    // Along dir from the screen's centre to the inner margin of its edge.
    const float hx = w * 0.5f - edgeMargin, hy = h * 0.5f - edgeMargin;
    // The nearer edge decides. For 1920 by 1080, a margin of 40 and a direction of (0.8, 0.6), the
    // factors are 1150 and 833.3, so the point is about (1627, 1040). An axis with almost no
    // movement counts as infinitely far; locate() returns unit directions, so both cannot be.
    const float k = std::min(std::fabs(dir.x) > 1e-4f ? hx / std::fabs(dir.x) : kInfinity,
                             std::fabs(dir.y) > 1e-4f ? hy / std::fabs(dir.y) : kInfinity);
    return Vector2{middle.x + dir.x * k, middle.y + dir.y * k};
  };
  // Screen position (top-left origin), or a direction from the centre when out of view.
  auto locate = [&](Vector3 world, Vector2& onScreen, Vector2& direction) {
    const Vector3 s = cam->worldToScreenPoint(world);
    const bool inFront = s.z > 0.1f;
    onScreen = {s.x, h - s.y};
    if (inFront && onScreen.x >= edgeMargin * 0.5f && onScreen.x <= w - edgeMargin * 0.5f && onScreen.y >= edgeMargin * 0.5f &&
        onScreen.y <= h - edgeMargin * 0.5f)
      return true;
    direction = Vector2{onScreen.x - middle.x, onScreen.y - middle.y};
    if (!inFront) direction = direction * -1.0f;   // behind: the projection mirrors
    // A target straight behind the camera projects to the centre and has no direction, so it is
    // shown at the bottom edge.
    if (direction.length() < 1e-3f) direction = {0, 1};
    direction = direction.normalized();
    return false;
  };

  const MapMarker* objective = nullptr;
  float objectiveDistance = kInfinity;
  for (const Ref<MapMarker>& ref : MapMarker::active()) {
    const MapMarker* m = ref.get();
    if (!m || partOf(m->gameObject(), gameObject())) continue;
    const Vector3 p = m->transform().position();
    const float distance = Vector3::distance(p, self);
    if (m->kind == MapMarkerKind::Objective) {
      // Objectives have no range limit; the nearest one is kept and drawn after the loop, over the
      // enemy markers.
      if (distance < objectiveDistance) {
        objective = m;
        objectiveDistance = distance;
      }
      continue;
    }
    if (m->kind != MapMarkerKind::Enemy || distance > markerRange) continue;
    const CharacterHealth* health = m->gameObject().getComponentInChildren<CharacterHealth>();
    if (!health) health = m->gameObject().getComponentInParent<CharacterHealth>();
    if (health && health->isDead()) continue;
    Vector2 at, dir;
    // Fades over the last quarter of the range: with a range of 100 the marker is solid up to 75,
    // at 0.4 at 90, and gone at 100.
    const float fade = clamp01((markerRange - distance) / (markerRange * 0.25f));
    Color color = enemyColor;
    color.a *= fade;
    if (locate(p + Vector3(0, markerHeight, 0), at, dir)) {
      // Nearer enemies get bigger markers, within reason.
      const float size = clamp(520.0f / std::max(1.0f, Vector3::distance(eye, p)), 12.0f, 26.0f);
      // Turned by 180 degrees the arrow points down, and its lower side rests on the projected
      // point above the target.
      Gui::drawTexture({at.x - size * 0.5f + 1, at.y - size + 1, size, size}, *arrow_, kShadow, 180);
      Gui::drawTexture({at.x - size * 0.5f, at.y - size, size, size}, *arrow_, color, 180);
      if (health) {
        const float bw = size * 2.4f, bh = std::max(4.0f, size * 0.28f);
        const float bx = at.x - bw * 0.5f, by = at.y - size - bh - 5;
        Gui::drawRect({bx - 1, by - 1, bw + 2, bh + 2}, Color(0, 0, 0, 0.6f * fade));
        const float f = health->fraction();
        const Color fill = f > 0.5f ? Color(0.35f, 0.9f, 0.35f, fade) : f > 0.25f ? Color(1, 0.75f, 0.2f, fade) : Color(1, 0.25f, 0.2f, fade);
        Gui::drawRect({bx, by, bw * f, bh}, fill);
      }
      ++shown_.enemyMarkers;
    } else {
      drawEdgeArrow(edgePoint(dir), dir, color, 26);
      ++shown_.edgeArrows;
    }
  }

  if (objective) {
    const Vector3 p = objective->transform().position();
    char text[32];
    std::snprintf(text, sizeof text, "%d m", int(std::lround(objectiveDistance)));
    shown_.objectiveDistance = objectiveDistance;
    Vector2 at, dir;
    // A slow pulse draws the eye to it.
    const float pulse = 1 + 0.08f * std::sin(float(Time::unscaledTime()) * 5);
    if (locate(p + Vector3(0, 1.5f, 0), at, dir)) {
      const float size = 26 * pulse;
      Gui::drawTexture({at.x - size * 0.5f + 2, at.y - size * 0.5f + 2, size, size}, *diamond_, kShadow);
      Gui::drawTexture({at.x - size * 0.5f, at.y - size * 0.5f, size, size}, *diamond_, objectiveColor);
      Gui::drawText({at.x + 1, at.y + size * 0.5f + 13}, text, 18, kShadow, true);
      Gui::drawText({at.x, at.y + size * 0.5f + 12}, text, 18, Color::white(), true);
      if (!objective->label.empty()) Gui::drawText({at.x, at.y - size * 0.5f - 12}, objective->label, 16, objectiveColor, true);
      shown_.objectiveOnScreen = true;
    } else {
      const Vector2 e = edgePoint(dir);
      drawEdgeArrow(e, dir, objectiveColor, 34 * pulse);
      // Moved 34 pixels back towards the centre so the distance does not lie under the arrow.
      Gui::drawText({e.x - dir.x * 34, e.y - dir.y * 34}, text, 16, Color::white(), true);
      ++shown_.edgeArrows;
    }
  }
  if (showCrosshair) drawCrosshair(*cam);
}

}  // namespace hc
