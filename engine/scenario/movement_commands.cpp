// Scenario commands that move the hero the way a player would: `walk-to` steers the form in
// control along a navigation path by feeding the movement axes, `look-at` turns the camera
// through the look axes, `expect near` checks where the hero stands. Listed in docs/scenarios.md.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/navigation/navigation_system.h"
#include "engine/scenario/scenario_runner.h"
#include "engine/scenario/steering.h"
#include "platform/render.h"

namespace hc {
namespace {

using Args = std::vector<std::string>;

// Accepts 0 to 16666 and also serves as the distance parser of expectNear. At 60 frames a second,
// 16666 s is 999,960 frames. The finite test is needed because NaN passes both range comparisons.
std::optional<double> seconds(const std::string& s) {
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || v < 0 || v > 16666) return std::nullopt;
  return v;
}

std::string metres(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f m", double(v));
  return buffer;
}

// The form in control: the first active object tagged "Player", else "PlayerBike".
GameObject* controlledForm() {
  if (GameObject* hero = GameObject::findWithTag("Player")) return hero;
  return GameObject::findWithTag("PlayerBike");
}

constexpr float kArrived = 1.0f;        // metres from the object, across the ground
constexpr float kCornerReached = 0.7f;  // metres from a path corner before heading for the next
constexpr double kReplanSeconds = 0.5;

// Each turn of the loop looks up hero and goal again, checks arrival, replans when due, sets the
// two movement axes and runs one frame. An empty string means arrival; any other text is the
// failure.
std::string walkTo(ScenarioRunner& runner, const Args& a) {
  if (a.empty() || a.size() > 2) return "usage: walk-to PATH [TIMEOUT]";
  double timeout = 30;
  if (a.size() == 2) {
    auto t = seconds(a[1]);
    if (!t) return "usage: walk-to PATH [TIMEOUT]: the timeout must be 0 to 16666 seconds";
    timeout = *t;
  }
  std::string problem;
  GameObject* target = runner.findObject(a[0], problem);
  if (!target) return problem;
  // The goal may be destroyed while frames run, so it is kept as a reference and resolved again on
  // each turn instead of holding the pointer.
  const ObjectRef targetRef = target->ref();
  auto* navigation = Engine::system<NavigationSystem>();
  std::vector<Vector3> corners;
  size_t next = 1;
  // Starts at the full interval so that the first turn plans a path at once.
  double sincePlan = kReplanSeconds;
  const int frames = int(std::lround(timeout / runner.frameSeconds()));
  float left = 0;
  // Called on every exit from the loop, so that the steering does not stay set for the commands
  // that follow.
  auto release = [&] {
    runner.input().setAxis("Horizontal", 0);
    runner.input().setAxis("Vertical", 0);
  };
  for (int frame = 0; frame <= frames; ++frame) {
    GameObject* hero = controlledForm();
    GameObject* goal = targetRef.get();
    if (!hero) {
      release();
      return "no form in control (no active object tagged Player or PlayerBike)";
    }
    if (!goal) {
      release();
      return a[0] + " was destroyed on the way";
    }
    const Vector3 at = hero->transform().position();
    const Vector3 to = goal->transform().position();
    left = flatDistance(at, to);
    // A pickup that switched itself off as the hero stepped in counts as reached.
    if (left <= kArrived || (!goal->activeInHierarchy() && left <= 3.0f)) {
      release();
      // Runs one frame with the axes centred, so the game sees the release before the next
      // command.
      runner.frames(1);
      return "";
    }
    if (sincePlan >= kReplanSeconds) {
      sincePlan = 0;
      // Corner 0 is the start of the path, as in the straight fallback, so steering begins with
      // corner 1.
      next = 1;
      if (!navigation || !navigation->findPath(at, to, corners)) corners = {at, to};   // straight on
    }
    while (next + 1 < corners.size() && flatDistance(at, corners[next]) < kCornerReached) ++next;
    Vector3 aim = next < corners.size() ? corners[next] : to;
    // The last leg aims at the goal's present position rather than the planned corner, so a moving
    // goal is followed between replans.
    if (next + 1 >= corners.size()) aim = to;
    Vector3 direction{aim.x - at.x, 0, aim.z - at.z};
    // Below about a millimetre the direction has no useful heading, and normalizing a zero vector
    // is avoided.
    if (direction.sqrLength() > 1e-6f) direction = direction.normalized();
    // The stick is worked out relative to the camera's view; without a camera the hero's own
    // transform is the frame of reference.
    const Camera* view = Camera::current();
    const Vector2 stick = stickTowards(view ? view->transform() : hero->transform(), direction);
    runner.input().setAxis("Horizontal", stick.x);
    runner.input().setAxis("Vertical", stick.y);
    runner.frames(1);
    sincePlan += runner.frameSeconds();
  }
  release();
  char after[48];
  std::snprintf(after, sizeof after, " after %g s", timeout);
  return "still " + metres(left) + " from " + a[0] + after;
}

// Signed degrees from a to b about the vertical (positive: b is to the right).
float yawBetween(Vector3 a, Vector3 b) {
  // With a facing +z and b facing +x, the first argument is -1 and the second 0. atan2 gives -90
  // degrees, and the negative factor turns that into +90, to the right.
  return std::atan2(a.x * b.z - a.z * b.x, a.x * b.x + a.z * b.z) * -57.2957795f;
}

// Degrees above the horizontal: (0, 1, 1) gives 45. Using hypot of x and z makes the result
// independent of heading.
float pitchOf(Vector3 v) { return std::atan2(v.y, std::hypot(v.x, v.z)) * 57.2957795f; }

// A feedback loop: measure the remaining yaw and pitch, push the look axes in proportion, run a
// frame and measure again. It gives up after about three seconds of game time.
std::string lookAt(ScenarioRunner& runner, const Args& a) {
  if (a.size() != 1) return "usage: look-at PATH";
  std::string problem;
  GameObject* target = runner.findObject(a[0], problem);
  if (!target) return problem;
  constexpr float kClose = 3;   // degrees
  const int frames = int(std::lround(3.0 / runner.frameSeconds()));
  float yawLeft = 0, pitchLeft = 0;
  // The huge starting values keep the first measurement from counting as a move in the wrong
  // direction.
  float pitchSign = 1, lastPitch = 1e9f, yawSign = 1, lastYaw = 1e9f;
  for (int frame = 0; frame <= frames; ++frame) {
    const Camera* view = Camera::current();
    if (!view) return "no camera draws the screen";
    const Vector3 from = view->transform().position();
    // Aims one metre above the object's position.
    const Vector3 wanted = target->transform().position() + Vector3{0, 1.0f, 0} - from;
    const Vector3 forward = view->transform().forward();
    yawLeft = yawBetween(forward, wanted);
    pitchLeft = pitchOf(wanted) - pitchOf(forward);
    // Pitch may be off by three times as much as yaw, 9 degrees against 3.
    if (std::fabs(yawLeft) <= kClose && std::fabs(pitchLeft) <= kClose * 3) {
      runner.input().setAxis("Mouse X", 0);
      runner.input().setAxis("Mouse Y", 0);
      return "";
    }
    // The look axes' directions depend on the camera's settings: learn them from the first moves.
    if (std::fabs(yawLeft) > std::fabs(lastYaw) + 0.5f) yawSign = -yawSign;
    // An error that grew by more than half a degree means the axis works the other way: from 10 to
    // 12 flips the sign, from 10 to 10.3 does not.
    if (std::fabs(pitchLeft) > std::fabs(lastPitch) + 0.5f) pitchSign = -pitchSign;
    lastYaw = yawLeft;
    lastPitch = pitchLeft;
    // Full deflection from 20 degrees on and proportional below, so 10 degrees gives 0.5 and the
    // turn slows as it nears the target.
    runner.input().setAxis("Mouse X", std::clamp(yawLeft / 20.0f, -1.0f, 1.0f) * yawSign);
    runner.input().setAxis("Mouse Y", std::clamp(pitchLeft / 20.0f, -1.0f, 1.0f) * pitchSign);
    runner.frames(1);
  }
  runner.input().setAxis("Mouse X", 0);
  runner.input().setAxis("Mouse Y", 0);
  char found[96];
  std::snprintf(found, sizeof found, "the view is still %.0f degrees across and %.0f up or down from it",
                double(std::fabs(yawLeft)), double(std::fabs(pitchLeft)));
  return found;
}

std::string expectNear(ScenarioRunner& runner, const Args& a) {
  if (a.size() != 2) return "usage: expect near PATH METRES";
  auto limit = seconds(a[1]);
  if (!limit) return "usage: expect near PATH METRES: METRES must be 0 to 16666";
  std::string problem;
  GameObject* target = runner.findObject(a[0], problem);
  if (!target) return problem;
  GameObject* hero = controlledForm();
  if (!hero) return "no form in control (no active object tagged Player or PlayerBike)";
  // Measured in all three dimensions, unlike walk-to, which measures across the ground. A target
  // directly overhead can satisfy walk-to and still fail here.
  const float d = Vector3::distance(hero->transform().position(), target->transform().position());
  return d <= float(*limit) ? std::string() : hero->name() + " is " + metres(d) + " away";
}

// Runs during static initialization. That works because the command table is created on first use,
// and each runner copies it when constructed.
const bool registered = [] {
  ScenarioRunner::addCommand("walk-to", walkTo);
  ScenarioRunner::addCommand("look-at", lookAt);
  ScenarioRunner::addCommand("expect near", expectNear);
  return true;
}();

}  // namespace
}  // namespace hc
