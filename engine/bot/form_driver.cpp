#include "engine/bot/form_driver.h"

#include <algorithm>
#include <cmath>

#include "engine/navigation/navigation_system.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace hc::bot {
namespace {

float flatDistance(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Stick values that move towards `direction` as seen through the camera that draws the
// screen: movement is relative to the view, as for a thumb on the stick.
Vector2 stickTowards(const Transform& view, Vector3 direction) {
  Vector3 forward = view.forward();
  forward.y = 0;
  if (forward.sqrLength() < 1e-6f) forward = Vector3::forward();
  forward = forward.normalized();
  const Vector3 right{forward.z, 0, -forward.x};
  Vector2 stick{Vector3::dot(direction, right), Vector3::dot(direction, forward)};
  const float larger = std::max(std::fabs(stick.x), std::fabs(stick.y));
  return larger > 1e-4f ? Vector2{stick.x / larger, stick.y / larger} : Vector2{};
}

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
    if (sincePlan_ >= kReplanSeconds || flatDistance(goal, plannedFor_) > 0.5f) {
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
    const Camera* view = Camera::current();
    const Vector2 stick = stickTowards(view ? view->transform() : form.transform(), direction);
    input.setAxis("Horizontal", stick.x);
    input.setAxis("Vertical", stick.y);
    input.setButton("Run", true);

    // Making way: a metre closer within two seconds, else a jump to clear what is in front.
    if (left < bestLeft_ - 1.0f || flatDistance(goal, bestFor_) > 0.5f) {
      bestLeft_ = left;
      bestFor_ = goal;
      stuckFor_ = 0;
    } else {
      stuckFor_ += dt;
    }
    const bool jump = stuckFor_ > 2.0 && std::fmod(stuckFor_, 1.0) < dt * 1.5;
    input.setButton("Jump", jump);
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
    stuckFor_ = 0;
    bestLeft_ = 1e9f;
    blockedFor_ = 0;
  }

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
  double stuckFor_ = 0;
  ViewTurner view_;
};

// The flying hero flies where its camera looks: the view is turned onto the goal and the
// stick pushed forward, so it climbs to a roof or comes down to a street as the line goes.
class FlyDriver final : public FormDriver {
public:
  bool moveTo(GameObject& form, const Vector3& goal, float reach, double dt, TestInputSource& input) override {
    const Vector3 at = form.transform().position();
    const float left = flatDistance(at, goal);
    if (left <= reach && std::fabs(at.y - goal.y) < 2.0f) {
      release(input);
      return true;
    }
    // A straight line to a roof ends in the building's wall: while far off it aims above the
    // goal and comes down onto it on the last metres; when it stops making way (a wall, a
    // ledge) it aims higher still until it is over the top.
    if (left < bestLeft_ - 0.5f || at.y > bestHeight_ + 0.5f || flatDistance(goal, bestFor_) > 0.5f) {
      bestLeft_ = left;
      bestHeight_ = std::max(at.y, flatDistance(goal, bestFor_) > 0.5f ? -1e9f : bestHeight_);
      bestFor_ = goal;
      stuckFor_ = 0;
    } else {
      stuckFor_ += dt;
    }
    if (stuckFor_ > 1.5) extraHeight_ = std::min(extraHeight_ + 4.0f, 40.0f), stuckFor_ = 0;
    if (left < 6) extraHeight_ = 0;
    const float above = (left > 6 ? 6.0f : 0.8f) + extraHeight_;
    // Aim at the goal from the hero, not from the camera behind it: the line it will fly.
    const Camera* view = Camera::current();
    const Vector3 from = view ? view->transform().position() : at;
    const Vector3 point = from + (goal + Vector3{0, above, 0} - at);
    const Vector2 off = view_.turnTowards(point, input);
    // The view's pitch is bounded: a steep climb flies at the steepest it allows.
    const bool onLine = std::fabs(off.x) < 25 && (std::fabs(off.y) < 25 || extraHeight_ > 0);
    input.setAxis("Vertical", onLine ? std::clamp(left / 8.0f, 0.3f, 1.0f) : 0.0f);
    input.setAxis("Horizontal", 0);
    return false;
  }

  bool shootAt(GameObject&, const GameObject&, double, TestInputSource&) override { return false; }

  void release(TestInputSource& input) override {
    input.setAxis("Horizontal", 0);
    input.setAxis("Vertical", 0);
    view_.release(input);
    stuckFor_ = 0;
    extraHeight_ = 0;
    bestFor_ = {1e9f, 0, 1e9f};
  }

private:
  ViewTurner view_;
  float bestLeft_ = 1e9f, bestHeight_ = -1e9f, extraHeight_ = 0;
  Vector3 bestFor_{1e9f, 0, 1e9f};
  double stuckFor_ = 0;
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
    // Full throttle when heading at it; slower in a sharp turn and on the last metres.
    const float heading = std::clamp(1.0f - std::fabs(turn) / 120.0f, 0.15f, 1.0f);
    input.setAxis("Vertical", std::min(heading, std::clamp(left / 12.0f, 0.2f, 1.0f)));
    // Stopped by a building taller than the cruise height: back off from its wall while
    // climbing, then cruise that much higher until the goal is near.
    if (left < bestLeft_ - 1.0f || flatDistance(goal, bestFor_) > 0.5f) {
      if (flatDistance(goal, bestFor_) > 0.5f) extraHeight_ = 0;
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
    if (backOffFor_ > 0) {
      backOffFor_ -= dt;
      if (backOffFor_ <= 0) bestLeft_ = 1e9f;   // way is measured afresh from where it backed off to
      input.setAxis("Horizontal", 0);
      input.setAxis("Vertical", -0.4f);
      input.setButton("Ascend", true);
      input.setButton("Descend", false);
      return false;
    }
    const float high = std::max(goal.y, climbFrom_) + 6.0f + extraHeight_;
    const float cruise = left > 15 ? (extraHeight_ > 0 ? high : goal.y + 6.0f) : goal.y + 0.8f;
    // Coming from high up it arrives fast: near the goal it coasts while coming down (a
    // throttle held at all keeps the bike speeding up), then creeps in low.
    const float speed = dt > 0 && lastAt_.x < 1e8f ? flatDistance(at, lastAt_) / float(dt) : 0.0f;
    lastAt_ = at;
    if (extraHeight_ > 0 && left < 40) input.setAxis("Vertical", speed > std::max(3.0f, left / 3.0f) ? 0.0f : std::min(heading, 0.3f));
    input.setButton("Ascend", at.y < cruise - 0.4f);
    input.setButton("Descend", at.y > cruise + 0.4f);
    return false;
  }

  bool shootAt(GameObject&, const GameObject&, double, TestInputSource&) override { return false; }

  void release(TestInputSource& input) override {
    input.setAxis("Horizontal", 0);
    input.setAxis("Vertical", 0);
    input.setButton("Ascend", false);
    input.setButton("Descend", false);
  }

private:
  float bestLeft_ = 1e9f, extraHeight_ = 0, climbFrom_ = 0;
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
