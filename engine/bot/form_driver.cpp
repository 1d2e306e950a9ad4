#include "engine/bot/form_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/navigation/navigation_system.h"
#include "engine/scenario/steering.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace hc::bot {
namespace {

float yawBetween(Vector3 a, Vector3 b) {
  return std::atan2(a.x * b.z - a.z * b.x, a.x * b.x + a.z * b.z) * -57.2957795f;
}
float pitchOf(Vector3 v) { return std::atan2(v.y, std::hypot(v.x, v.z)) * 57.2957795f; }

// Turns the camera that draws the screen towards a point through "Mouse X" and "Mouse Y",
// learning the axes' directions from the first moves (they depend on the camera's settings).
class ViewTurner {
public:
  // Feeds the look axes for this frame; returns the degrees still off (across, up or down).
  Vector2 turnTowards(const Vector3& point, TestInputSource& input) {
    const Camera* view = Camera::current();
    if (!view) return {180, 180};
    const Vector3 wanted = point - view->transform().position();
    const Vector3 forward = view->transform().forward();
    const float yawLeft = yawBetween(forward, wanted);
    const float pitchLeft = pitchOf(wanted) - pitchOf(forward);
    if (std::fabs(yawLeft) > std::fabs(lastYaw_) + 0.5f) yawSign_ = -yawSign_;
    if (std::fabs(pitchLeft) > std::fabs(lastPitch_) + 0.5f) pitchSign_ = -pitchSign_;
    lastYaw_ = yawLeft;
    lastPitch_ = pitchLeft;
    input.setAxis("Mouse X", std::clamp(yawLeft / 20.0f, -1.0f, 1.0f) * yawSign_);
    input.setAxis("Mouse Y", std::clamp(pitchLeft / 20.0f, -1.0f, 1.0f) * pitchSign_);
    return {yawLeft, pitchLeft};
  }
  void release(TestInputSource& input) {
    input.setAxis("Mouse X", 0);
    input.setAxis("Mouse Y", 0);
    lastYaw_ = lastPitch_ = 1e9f;
  }

private:
  float lastYaw_ = 1e9f, lastPitch_ = 1e9f, yawSign_ = 1, pitchSign_ = 1;
};

// Whether a shot from `origin` at `point` reaches `target` (or a part of it) first: a parked car,
// a lamp post or a wall in between would take the bullets instead. The shooter's own colliders
// are passed through, as the gun's hit test does, and so are trigger volumes.
bool lineOfFire(const GameObject& shooter, const GameObject& target, const Vector3& origin, const Vector3& point) {
  const Vector3 towards = point - origin;
  const float length = towards.length();
  if (length < 1e-3f) return true;
  for (const RaycastHit& hit : Physics::raycastAll(origin, towards, length + 1.0f, LayerMask::everything(), QueryTriggers::Ignore)) {
    const Collider* c = hit.collider.get();
    if (!c || c->transform().isChildOf(shooter.transform())) continue;
    return c->transform().isChildOf(target.transform());
  }
  return true;
}

// A form that moves on the stick along the navigation mesh: the shooter hero on foot, and the
// tornado, which steers on the same stick. Where there is no mesh it heads straight on; when
// it stops making way it jumps (a kerb, a low wall). Only the hero on foot has a gun.
class GroundDriver final : public FormDriver {
public:
  explicit GroundDriver(bool hasGun) : hasGun_(hasGun) {}

  bool moveTo(GameObject& form, const Vector3& goal, float reach, double dt, TestInputSource& input) override {
    const Vector3 at = form.transform().position();
    const float left = flatDistance(at, goal);
    if (left <= reach) {
      release(input);
      return true;
    }
    sincePlan_ += dt;
    const bool replan = sincePlan_ >= kReplanSeconds || flatDistance(goal, plannedFor_) > 0.5f;
    if (replan) {
      sincePlan_ = 0;
      plannedFor_ = goal;
      next_ = 1;
      auto* navigation = Engine::system<NavigationSystem>();
      if (!navigation || !navigation->findPath(at, goal, corners_) || corners_.size() < 2) corners_ = {at, goal};
    }
    while (next_ + 1 < corners_.size() && flatDistance(at, corners_[next_]) < kCornerReached) ++next_;
    const Vector3 aim = next_ + 1 >= corners_.size() ? goal : corners_[next_];
    Vector3 direction{aim.x - at.x, 0, aim.z - at.z};
    if (direction.sqrLength() > 1e-6f) direction = direction.normalized();

    // Making way: a metre less of the path within two seconds, else a jump to clear what is in
    // front (a kerb, a low wall); still held up, a step aside (someone standing in the way),
    // to the other side each time.
    float pathLeft = flatDistance(at, aim);
    for (size_t i = next_; i + 1 < corners_.size(); ++i) pathLeft += flatDistance(corners_[i], corners_[i + 1]);
    // A new path round something (found once back on the mesh) is longer, not a step back.
    if (replan && pathLeft > bestLeft_ + 3.0f) bestLeft_ = pathLeft + 1.0f;
    if (pathLeft < bestLeft_ - 1.0f || flatDistance(goal, bestFor_) > 0.5f) {
      bestLeft_ = pathLeft;
      bestFor_ = goal;
      stuckFor_ = 0;
    } else {
      stuckFor_ += dt;
    }
    if (stuckFor_ > 4.0) {
      sidestepFor_ = 1.0;
      side_ = -side_;
      stuckFor_ = 2.0;
    }
    if (sidestepFor_ > 0) {
      sidestepFor_ -= dt;
      direction = Vector3{direction.z, 0, -direction.x} * side_;
    }
    const Camera* view = Camera::current();
    const Vector2 stick = stickTowards(view ? view->transform() : form.transform(), direction);
    input.setAxis("Horizontal", stick.x);
    input.setAxis("Vertical", stick.y);
    input.setButton("Run", true);
    const bool jump = stuckFor_ > 2.0 && std::fmod(stuckFor_, 1.0) < dt * 1.5;
    input.setButton("Jump", jump);
    state_ = sidestepFor_ > 0 ? "stepping aside" : stuckFor_ > 2.0 ? "stuck, jumping" : corners_.size() > 2 ? "along the path" : "straight";
    return false;
  }

  bool shootAt(GameObject& form, const GameObject& target, double dt, TestInputSource& input) override {
    if (!hasGun_) return false;
    input.setAxis("Vertical", 0);
    input.setButton("Run", false);
    input.setButton("Jump", false);
    const Camera* view = Camera::current();
    if (!view) return false;
    const Vector3 aimPoint = target.transform().position() + Vector3{0, 0.8f, 0};
    const Vector2 off = view_.turnTowards(aimPoint, input);
    input.setAxis("Aim", 1);
    // Something in the way takes the shots: the hero holds fire and steps aside, one way and
    // then further the other, until the line is clear.
    const bool clear = lineOfFire(form, target, view->transform().position(), aimPoint);
    blockedFor_ = clear ? 0 : blockedFor_ + dt;
    const bool right = int((blockedFor_ + kSidestepSeconds) / (2 * kSidestepSeconds)) % 2 == 0;
    input.setAxis("Horizontal", blockedFor_ > 0.3 ? (right ? 1.0f : -1.0f) : 0.0f);
    input.setButton("Fire", clear && std::fabs(off.x) < 4 && std::fabs(off.y) < 6);
    return true;
  }

  void release(TestInputSource& input) override {
    for (const char* axis : {"Horizontal", "Vertical", "Aim"}) input.setAxis(axis, 0);
    for (const char* button : {"Run", "Jump", "Fire"}) input.setButton(button, false);
    view_.release(input);
    stuckFor_ = sidestepFor_ = 0;
    bestLeft_ = 1e9f;
    state_ = "";
    blockedFor_ = 0;
  }

  std::string_view state() const override { return state_; }

private:
  static constexpr double kReplanSeconds = 0.5;
  static constexpr double kSidestepSeconds = 3;
  bool hasGun_;
  double blockedFor_ = 0;
  static constexpr float kCornerReached = 0.7f;
  std::vector<Vector3> corners_;
  size_t next_ = 1;
  double sincePlan_ = kReplanSeconds;
  Vector3 plannedFor_{1e9f, 0, 1e9f};
  float bestLeft_ = 1e9f;
  Vector3 bestFor_{1e9f, 0, 1e9f};
  double stuckFor_ = 0, sidestepFor_ = 0;
  float side_ = 1;
  ViewTurner view_;
  const char* state_ = "";
};

// Whether a sphere the size of a flying form gets from `from` to `to` without meeting anything
// solid (triggers and what it starts inside do not count), up to `spare` metres before the end:
// what stands at a goal (a stretcher, the parent a child is brought to) does not bar the way.
bool clearLine(const Vector3& from, const Vector3& to, float spare = 0, float radius = 0.8f) {
  const Vector3 d = to - from;
  const float length = d.length() - spare;
  if (length < 1e-3f) return true;
  RaycastHit hit;
  return !Physics::sphereCast(from, radius, d, hit, length, Physics::defaultRaycastLayers(), QueryTriggers::Ignore);
}

// The flying hero flies where its camera looks: the view is turned onto a point and the stick
// pushed forward. A straight line to the goal is flown as it is; when something stands in the
// way (the building whose roof it is going to, a tower between) it climbs to a height from which
// the way across and the way down are clear, flies across, and comes down onto the goal.
class FlyDriver final : public FormDriver {
public:
  bool moveTo(GameObject& form, const Vector3& goal, float reach, double dt, TestInputSource& input) override {
    const Vector3 at = form.transform().position();
    const float left = flatDistance(at, goal);
    if (left <= reach && std::fabs(at.y - goal.y) < 2.0f) {
      release(input);
      return true;
    }
    const Vector3 over = goal + Vector3{0, 1.0f, 0};   // the point it comes down onto
    // A goal that moves (a car on its round) is planned for afresh only once it has gone a way.
    if (flatDistance(goal, plannedFor_) > 5.0f || std::fabs(goal.y - plannedFor_.y) > 2.0f) {
      plannedFor_ = goal;
      direct_ = clearLine(at + Vector3{0, 1.0f, 0}, over, kAtGoal);
      retries_ = 0;
      if (!direct_) planRoute(at, over, std::max(at.y, over.y) + 4.0f);
      backOffFor_ = 0;
      resetProgress();
    }
    Vector3 flat{goal.x - at.x, 0, goal.z - at.z};
    flat = flat.sqrLength() > 1e-6f ? flat.normalized() : Vector3::forward();
    Vector3 toTop{top_.x - at.x, 0, top_.z - at.z};
    toTop = toTop.sqrLength() > 1e-6f ? toTop.normalized() : flat;
    if (!direct_ && !descending_ && flatDistance(at, top_) < 2.0f && at.y > top_.y - 2.0f) descending_ = true;

    Phase phase = direct_ ? Phase::Straight : descending_ ? Phase::Down : at.y < top_.y - 1.0f ? Phase::Climb : Phase::Across;
    Vector3 point = over;
    float wantedY = over.y;
    if (backOffFor_ > 0) {
      backOffFor_ -= dt;
      phase = Phase::BackOff;
      point = at - toTop * 10.0f;   // away from the wall it was pressed against, level
      wantedY = at.y;
      setState("backing off");
    } else if (phase == Phase::Climb) {
      // As steep as the view lets it, towards where it crosses.
      const float rise = top_.y - at.y;
      point = at + toTop * std::clamp(rise * 0.6f, 3.0f, std::max(3.0f, flatDistance(at, top_))) + Vector3{0, rise + 1.0f, 0};
      wantedY = top_.y;
      setState("climbing to %.0f m", top_.y);
    } else if (phase == Phase::Across) {
      point = top_;
      wantedY = top_.y;
      setState("flying across at %.0f m", top_.y);
    } else {
      setState(phase == Phase::Down ? "coming down" : "flying straight");
    }

    // Making way: closer across or to the height it wants within a while, else it is against
    // something: a climb backs off from the wall, a straight line or a crossing goes higher,
    // and a way down that meets an edge crosses to right above the goal and drops from there.
    const float progress = flatDistance(at, phase == Phase::Climb || phase == Phase::Across ? top_ : goal) +
                           std::fabs(at.y - wantedY);
    if (progress < bestProgress_ - 0.5f) {
      bestProgress_ = progress;
      stuckFor_ = 0;
    } else if (phase != Phase::BackOff) {
      stuckFor_ += dt;
    }
    if (stuckFor_ > 1.5) {
      if (phase == Phase::Climb) backOffFor_ = 1.5;
      else if (phase == Phase::Straight) direct_ = false, planRoute(at, over, at.y + 4.0f);
      else if (phase == Phase::Across) top_.y += 6.0f;
      else planRoute(at, over, at.y + 2.0f, ++retries_ * 2);   // down from another side
      resetProgress();
    }

    // Aim from the camera along the line the hero is to fly.
    const Camera* view = Camera::current();
    const Vector3 from = view ? view->transform().position() : at;
    const Vector2 off = view_.turnTowards(from + (point - at), input);
    // The view's pitch is bounded: a steep climb or descent flies at the steepest it allows.
    const bool onLine = std::fabs(off.x) < 25 && (std::fabs(off.y) < 25 || pitchBound(off.y));
    const float distance = (point - at).length();
    input.setAxis("Vertical", onLine ? std::clamp(distance / 8.0f, 0.3f, 1.0f) : 0.0f);
    input.setAxis("Horizontal", 0);
    return false;
  }

  bool shootAt(GameObject&, const GameObject&, double, TestInputSource&) override { return false; }

  void release(TestInputSource& input) override {
    input.setAxis("Horizontal", 0);
    input.setAxis("Vertical", 0);
    view_.release(input);
    plannedFor_ = {1e9f, 0, 1e9f};
    state_[0] = 0;
  }

  std::string_view state() const override { return state_; }

private:
  enum class Phase { Straight, Climb, Across, Down, BackOff };

  // The lowest crossing from `at`, at least `lowest` high, from whose end the way down onto
  // the goal (at the steepest the view allows) is clear; it comes down on the hero's side of
  // the goal when it can, else from another side (a spot beside a taller building).
  // `firstTurn` (in eighths of a turn) skips a side whose way down was found barred.
  void planRoute(const Vector3& at, const Vector3& over, float lowest, int firstTurn = 0) {
    descending_ = false;
    Vector3 side{at.x - over.x, 0, at.z - over.z};
    side = side.sqrLength() > 1e-2f ? side.normalized() : Vector3::forward();
    for (float h = lowest; h < kHighest; h += 4.0f) {
      const float back = (h - over.y) * 0.6f;
      for (int turn : {0, 1, -1, 2, -2, 3, -3, 4}) {
        const float a = float(turn + firstTurn) * 0.785398f;
        const Vector3 d{side.x * std::cos(a) - side.z * std::sin(a), 0, side.x * std::sin(a) + side.z * std::cos(a)};
        const Vector3 top{over.x + d.x * back, h, over.z + d.z * back};
        if (clearLine({at.x, h, at.z}, top) && clearLine(top, over, kAtGoal)) {
          top_ = top;
          return;
        }
      }
    }
    // Nothing clear below the ceiling: down from there, from the side this try is to use.
    const float a = float(firstTurn) * 0.785398f;
    const Vector3 d{side.x * std::cos(a) - side.z * std::sin(a), 0, side.x * std::sin(a) + side.z * std::cos(a)};
    top_ = over + d * ((kHighest - over.y) * 0.6f);
    top_.y = kHighest;
  }

  // Whether the view stands at its pitch bound while the point is further that way.
  static bool pitchBound(float pitchLeft) {
    const Camera* view = Camera::current();
    if (!view) return false;
    const Vector3 f = view->transform().forward();
    const float pitch = std::atan2(f.y, std::hypot(f.x, f.z)) * 57.2957795f;
    return std::fabs(pitch) > 55 && pitch * pitchLeft > 0;
  }

  void setState(const char* text) { std::snprintf(state_, sizeof state_, "%s", text); }
  void setState(const char* format, float height) { std::snprintf(state_, sizeof state_, format, double(height)); }

  void resetProgress() {
    bestProgress_ = 1e9f;
    stuckFor_ = 0;
  }

  static constexpr float kHighest = 120;
  static constexpr float kAtGoal = 3.0f;   // metres short of the goal a line may end in something (a car)
  ViewTurner view_;
  int retries_ = 0;
  Vector3 plannedFor_{1e9f, 0, 1e9f};
  bool direct_ = true, descending_ = false;
  Vector3 top_;   // where the crossing ends and the way down begins
  float bestProgress_ = 1e9f;
  double stuckFor_ = 0, backOffFor_ = 0;
  char state_[48] = "";
};

// The flying motorbike steers like a vehicle: the stick's sideways axis turns it, the forward
// axis is the throttle, Ascend and Descend climb. It flies straight at the goal, high enough
// to clear the street's clutter while far off, and comes down to the goal's height near it.
class BikeDriver final : public FormDriver {
public:
  bool moveTo(GameObject& form, const Vector3& goal, float reach, double dt, TestInputSource& input) override {
    const Vector3 at = form.transform().position();
    const float left = flatDistance(at, goal);
    if (left <= reach && std::fabs(at.y - goal.y) < 2.0f) {
      release(input);
      return true;
    }
    Vector3 forward = form.transform().forward();
    forward.y = 0;
    const Vector3 wanted{goal.x - at.x, 0, goal.z - at.z};
    const float turn = forward.sqrLength() > 1e-6f ? yawBetween(forward, wanted) : 0;   // + : goal to the right
    input.setAxis("Horizontal", std::clamp(turn / 25.0f, -1.0f, 1.0f));
    // The throttle keeps a speed from which the bike can still stop at the goal and turn onto
    // it (a held throttle only ever speeds it up): it brakes when faster, so it does not circle.
    const float speed = dt > 0 && lastAt_.x < 1e8f ? Vector3::dot(at - lastAt_, forward.normalized()) / float(dt) : 0.0f;
    lastAt_ = at;
    float wantSpeed = std::min(kTopSpeed, std::sqrt(2 * kBraking * std::max(0.0f, left - reach * 0.5f)));
    const float off = std::min(std::fabs(turn), 90.0f) * 0.0174533f;
    if (off > 0.17f) wantSpeed = std::min(wantSpeed, std::max(1.0f, kTurning * left / (2 * std::sin(off))));
    // Slowly while still well below the height it crosses at, so the climb clears what is ahead.
    if (left > 15 && at.y < crossing_ - 3) wantSpeed = std::min(wantSpeed, 12.0f);
    const float gap = wantSpeed - speed;
    input.setAxis("Vertical", gap > 0 ? std::clamp(gap / 5.0f, 0.1f, 1.0f) : gap < -1.5f ? -1.0f : 0.0f);
    // Stopped by a building taller than the cruise height: back off from its wall while
    // climbing, then cruise that much higher until the goal is near.
    if (left < bestLeft_ - 1.0f || flatDistance(goal, bestFor_) > 0.5f) {
      if (flatDistance(goal, bestFor_) > 0.5f) {
        extraHeight_ = lift_ = 0;
        crossing_ = crossingHeight(at, goal);
      }
      bestLeft_ = left;
      bestFor_ = goal;
      stuckFor_ = 0;
    } else if (backOffFor_ <= 0) {
      stuckFor_ += dt;
    }
    RaycastHit wall;
    const bool wallAhead = Physics::sphereCast(at, 1.0f, form.transform().forward(), wall, 3.0f,
                                               Physics::defaultRaycastLayers(), QueryTriggers::Ignore);
    if (stuckFor_ > 1.5 && left > 15 && wallAhead) {
      stuckFor_ = 0;
      backOffFor_ = 2.5;
      extraHeight_ = std::min(extraHeight_ + 15.0f, 60.0f);
      climbFrom_ = at.y;
    }
    // Held up low near the goal (a bench, a planter): lifted over it, and down again on the goal.
    if (stuckFor_ > 1.5 && left <= 15) {
      stuckFor_ = 0;
      lift_ = std::min(lift_ + 2.0f, 8.0f);
    }
    if (backOffFor_ > 0) {
      backOffFor_ -= dt;
      if (backOffFor_ <= 0) bestLeft_ = 1e9f;   // way is measured afresh from where it backed off to
      input.setAxis("Horizontal", 0);
      input.setAxis("Vertical", -0.4f);
      input.setButton("Ascend", true);
      input.setButton("Descend", false);
      state_ = "backing off";
      return false;
    }
    const float high = extraHeight_ > 0 ? std::max(crossing_, std::max(goal.y, climbFrom_) + 6.0f + extraHeight_) : crossing_;
    const float cruise = left > 15 ? high : goal.y + 0.8f + (left > reach ? lift_ : 0);
    input.setButton("Ascend", at.y < cruise - 0.4f);
    input.setButton("Descend", at.y > cruise + 0.4f);
    state_ = left <= 15 ? "coming down" : extraHeight_ > 0 ? "cruising higher" : at.y < cruise - 3 ? "climbing" : "cruising";
    return false;
  }

  bool shootAt(GameObject&, const GameObject&, double, TestInputSource&) override { return false; }

  void release(TestInputSource& input) override {
    input.setAxis("Horizontal", 0);
    input.setAxis("Vertical", 0);
    input.setButton("Ascend", false);
    input.setButton("Descend", false);
    lastAt_ = {1e9f, 0, 1e9f};
    state_ = "";
  }

  std::string_view state() const override { return state_; }

private:
  // The lowest height (at least 6 m over the goal, clear of the street's clutter) at which the
  // way across to the goal meets nothing.
  static float crossingHeight(const Vector3& at, const Vector3& goal) {
    for (float h = goal.y + 6.0f; h < 120; h += 3.0f)
      if (clearLine({at.x, h, at.z}, {goal.x, h, goal.z}, 0, 1.2f)) return h;
    return 120;
  }

  // What a player learns of the bike: a little under its real braking and its turning at speed
  // (radians a second), so the approach keeps a margin.
  static constexpr float kTopSpeed = 40, kBraking = 15, kTurning = 0.8f;
  const char* state_ = "";
  float bestLeft_ = 1e9f, extraHeight_ = 0, climbFrom_ = 0, lift_ = 0, crossing_ = 6;
  Vector3 bestFor_{1e9f, 0, 1e9f}, lastAt_{1e9f, 0, 1e9f};
  double stuckFor_ = 0, backOffFor_ = 0;
};

}  // namespace

std::unique_ptr<FormDriver> driverFor(std::string_view formName) {
  // The tornado moves on the stick relative to the view, as the hero on foot does.
  if (formName == "Shooter Hero") return std::make_unique<GroundDriver>(true);
  if (formName == "Tornado Player") return std::make_unique<GroundDriver>(false);
  if (formName == "Motorbike Hero") return std::make_unique<BikeDriver>();
  if (formName == "Fly Player") return std::make_unique<FlyDriver>();
  return nullptr;
}

}  // namespace hc::bot
