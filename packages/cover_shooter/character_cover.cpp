/*
 * Snaps a character against a nearby obstacle of suitable height and holds it there. The intent's
 * cover flag toggles the state in onFrame: enterCover picks the closest surface, moves the
 * character to it and constrains the motor, and leaveCover lifts that constraint. The surface
 * normal stored on entry is shared with onFrame, which casts against it to notice that the
 * obstacle has ended.
 */
#include <cmath>

#include "platform/cover_shooter.h"

namespace hc {

HC_REGISTER_COMPONENT(CharacterCover);

namespace {
bool partOf(const Collider& c, const GameObject& root) {
  const Transform& t = c.transform();
  return &t == &root.transform() || t.isChildOf(root.transform());
}
}  // namespace

void CharacterCover::onFirstFrame() {
  input_ = getComponent<CharacterInput>();
  motor_ = getComponent<CharacterMotor>();
}

bool CharacterCover::enterCover() {
  CharacterMotor* motor = motor_ ? motor_.get() : getComponent<CharacterMotor>();
  if (!motor) return false;
  motor_ = motor;
  const Vector3 feet = transform().position();
  float best = reach;
  bool found = false;
  for (const Ref<Collider>& ref : Physics::overlapSphere(feet + Vector3(0, 0.7f, 0), reach, coverMask, QueryTriggers::Ignore)) {
    Collider* c = ref.get();
    if (!c || c->isTrigger() || partOf(*c, gameObject())) continue;
    const Bounds b = c->bounds();
    const float top = b.max().y - feet.y;
    if (top < minCoverHeight || top > maxCoverHeight) continue;
    // Aim at the obstacle's nearest point half-way up, and let a ray find its real surface.
    const float height = feet.y + std::min(top * 0.5f, 0.5f);
    // The ray runs level at half the obstacle's height, capped at 0.5: a top 0.8 above the feet
    // gives 0.4, a top of 1.6 gives 0.5.
    const Vector3 from(feet.x, height, feet.z);
    const Vector3 nearest(clamp(from.x, b.min().x, b.max().x), height, clamp(from.z, b.min().z, b.max().z));
    Vector3 toward = nearest - from;
    toward.y = 0;
    if (toward.sqrLength() < 1e-6f) continue;   // standing inside its box: not cover
    RaycastHit hit;
    if (!Physics::raycast(from, toward, hit, reach + 0.5f, coverMask, QueryTriggers::Ignore) || hit.collider.get() != c)
      continue;
    Vector3 normal(hit.normal.x, 0, hit.normal.z);
    // Drops nearly flat surfaces: with a unit normal, a horizontal part under 0.5 means the
    // surface lies within 30 degrees of level.
    if (normal.sqrLength() < 0.25f || hit.distance > best) continue;
    best = hit.distance;
    normal_ = normal.normalized();
    surfacePoint_ = hit.point;
    found = true;
  }
  if (!found) return false;
  const Vector3 spot(surfacePoint_.x + normal_.x * standOff, feet.y, surfacePoint_.z + normal_.z * standOff);
  if (PhysicsBody* body = getComponent<PhysicsBody>()) body->setVelocity(Vector3::zero());
  transform().setPosition(spot);
  // The motor may slide along the surface's horizontal tangent and turns to face the obstacle.
  motor->setMoveConstraint(true, Vector3::cross(Vector3::up(), normal_), -normal_);
  inCover_ = true;
  leaning_ = false;
  return true;
}

void CharacterCover::leaveCover() {
  if (!inCover_) return;
  inCover_ = leaning_ = false;
  if (CharacterMotor* motor = motor_.get()) motor->setMoveConstraint(false);
}

void CharacterCover::onFrame() {
  CharacterInput* input = input_.get();
  if (!input || !input->isActiveAndEnabled()) return;
  CharacterIntent& in = input->intent();
  if (in.cover) {
    // Cleared here because the input keeps the flag up for a while, and the next frame would
    // toggle cover again.
    in.cover = false;
    if (inCover_) leaveCover();
    else enterCover();
    return;
  }
  if (!inCover_) return;
  leaning_ = in.aim;
  // Pulling away from the obstacle, jumping, or sliding past its end leaves it.
  const CharacterMotor* motor = motor_.get();
  const bool away = motor && in.move.y < -0.7f && std::fabs(in.move.x) < 0.5f;
  const Vector3 feet = transform().position();
  const bool beside = Physics::raycast(feet + Vector3(0, 0.5f, 0), -normal_, standOff + 0.6f, coverMask, QueryTriggers::Ignore);
  // jump is read but not cleared, so the motor can still take it in its physics step.
  if (away || in.jump || !beside) leaveCover();
}

void CharacterCover::onDeactivated() { leaveCover(); }

}  // namespace hc
