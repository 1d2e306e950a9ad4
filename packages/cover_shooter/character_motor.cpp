// The feet ride on a probe of the ground, not on the capsule: the capsule's bottom floats
// stepHeight above the origin, so steps pass under it and slopes never push it sideways; the
// vertical speed is set each step to keep the origin on the ground.
#include <cmath>

#include "platform/animation.h"
#include "platform/cover_shooter.h"
#include "platform/render.h"

namespace hc {

HC_REGISTER_COMPONENT(CharacterMotor);

namespace {
constexpr float kRideStiffness = 15;     // 1/s: how fast the feet close on the ground
constexpr float kMaxRideSpeed = 8;       // m/s up or down while following the ground
// The ground probe reaches groundSnap below the feet, so without this pause it would find the
// floor right after take-off and pull the character back down.
constexpr float kJumpLock = 0.2f;        // seconds after take-off in which the ground is ignored
constexpr float kWalkShare = 0.55f;      // stick length that still walks

// Heading in degrees about the vertical axis: 0 along +z, 90 along +x.
float flatYaw(Vector3 d) { return std::atan2(d.x, d.z) * 180.0f / 3.14159265f; }
}  // namespace

void CharacterMotor::onFirstFrame() {
  input_ = getComponent<CharacterInput>();
  body_ = getComponent<PhysicsBody>();
  capsule_ = getComponent<CapsuleCollider>();
  animator_ = getComponentInChildren<AnimationController>();
  if (!body_) logWarning(gameObject().path(), ": CharacterMotor needs a PhysicsBody on its object");
}

void CharacterMotor::setHeading(float yaw) { transform().setRotation(Quaternion::euler(0, yaw, 0)); }

// Takes over the place's position and its yaw alone, so a tilted marker still leaves the character
// upright. Momentum is dropped; the body is looked up here if onFirstFrame has not stored it yet.
void CharacterMotor::placeAt(GameObject* place) {
  if (!place) return;
  const Vector3 f = place->transform().forward();
  transform().setPositionAndRotation(place->transform().position(),
                                     Quaternion::euler(0, std::atan2(f.x, f.z) * 180.0f / kPi, 0));
  if (PhysicsBody* body = body_ ? body_.get() : getComponent<PhysicsBody>(); body && !body->isKinematic())
    body->setVelocity(Vector3::zero());
}

// While on, wantedVelocity keeps to the line along_ and the physics step turns the character to
// facing_. Both are flattened, so a sloping surface cannot tilt the movement or the heading.
void CharacterMotor::setMoveConstraint(bool on, Vector3 along, Vector3 facing) {
  constrained_ = on;
  loco_.inCover = on;
  along_ = Vector3(along.x, 0, along.z).normalized();
  facing_ = Vector3(facing.x, 0, facing.z).normalized();
}

// Measured from the capsule when it has direction 1, else estimated from stepHeight. With centre
// 1.1, height 1.6 and scale 1 the bottom is 1.1 - 0.8 = 0.3 above the feet.
float CharacterMotor::capsuleBottom(float* radius) const {
  float bottom = stepHeight;   // height of the capsule's lowest point above the feet
  float r = 0.3f;
  if (const CapsuleCollider* c = capsule_.get(); c && c->direction() == 1) {
    const Vector3 s = transform().lossyScale();
    bottom = (c->center().y - c->height() * 0.5f) * s.y;
    r = c->radius() * std::max(s.x, s.z);
  }
  if (radius) *radius = r;
  return bottom;
}

void CharacterMotor::onActivated() {
  PhysicsBody* body = body_.get();
  if (!body || body->isKinematic()) return;
  // While the motor was off the capsule rested on its own bottom, the feet below the ground; the
  // probes start under the capsule and would find nothing. Look from the capsule's middle once.
  float radius = 0;
  const float bottom = capsuleBottom(&radius);
  const Vector3 feet = body->position();
  const float from = bottom + radius;
  for (const RaycastHit& h : Physics::raycastAll(feet + Vector3(0, from, 0), Vector3::down(), from + 0.05f, groundMask,
                                                 QueryTriggers::Ignore)) {
    // The first hit on something other than the character decides, which relies on raycastAll
    // listing hits nearest first. The feet may be raised here but are not lowered.
    if (h.body.get() == body) continue;
    if (h.point.y > feet.y) transform().setPosition({feet.x, h.point.y, feet.z});
    break;
  }
}

void CharacterMotor::onDeactivated() {
  // The physics step switches gravity off while grounded; left that way, the character would hang
  // in the air once the motor stops.
  if (PhysicsBody* body = body_.get()) body->setUseGravity(true);
  loco_ = {};
}

// Casts five rays down, one under the centre and four at 70% of the radius, and keeps the highest
// hit, so a character half on a step stands on the step. Needs body_ to be set; on false, groundY
// and normal are unchanged.
bool CharacterMotor::probeGround(float& groundY, Vector3& normal) const {
  const Vector3 feet = body_->position();
  float radius = 0;
  const float bottom = capsuleBottom(&radius);
  // Rays start just below the capsule to avoid hitting it. A bottom at 0.3 starts them at 0.28,
  // and they end groundSnap below the feet.
  const float start = std::max(0.05f, bottom - 0.02f);
  const float length = start + groundSnap;
  const float r = radius * 0.7f;
  const Vector3 offsets[5] = {{0, 0, 0}, {r, 0, 0}, {-r, 0, 0}, {0, 0, r}, {0, 0, -r}};
  bool found = false;
  const PhysicsBody* own = body_.get();
  for (const Vector3& o : offsets) {
    RaycastHit hit;
    const Vector3 from = feet + o + Vector3(0, start, 0);
    if (!Physics::raycast(from, Vector3::down(), hit, length, groundMask, QueryTriggers::Ignore)) continue;
    if (hit.body.get() == own) continue;
    if (!found || hit.point.y > groundY) {
      groundY = hit.point.y;
      normal = hit.normal;
      found = true;
    }
  }
  return found;
}

Vector3 CharacterMotor::wantedVelocity(const CharacterIntent& in) const {
  const Vector2 stick = in.move;
  const float amount = std::min(1.0f, stick.length());
  if (amount < 0.05f) return {};
  Vector3 forward = transform().forward();
  GameObject* cam = camera.get();
  if (!cam) {
    if (Camera* c = Camera::main()) cam = &c->gameObject();
  }
  if (cam) forward = cam->transform().forward();
  forward = Vector3(forward.x, 0, forward.z).normalized();
  if (forward == Vector3::zero()) forward = Vector3::forward();
  const Vector3 right(forward.z, 0, -forward.x);
  Vector3 direction = (right * stick.x + forward * stick.y).normalized();
  // Projection shortens the unit vector: pushing at 45 degrees to the line moves at about 0.71 of
  // the speed, and pushing straight across it not at all.
  if (constrained_) direction = Vector3::project(direction, along_);

  // First match wins, so crouch or cover overrides aim, and aim overrides sprint. The last two
  // branches meet at walkSpeed: a stick at 0.275 gives half of it, 0.55 all of it, and 0.775 lands
  // midway between walk and run.
  float speed;
  if (in.crouch || constrained_) speed = crouchSpeed * amount;
  else if (in.aim) speed = aimSpeed * amount;
  else if (in.sprint && amount > 0.3f) speed = sprintSpeed;
  else if (amount <= kWalkShare) speed = walkSpeed * amount / kWalkShare;
  else speed = lerp(walkSpeed, runSpeed, (amount - kWalkShare) / (1 - kWalkShare));
  return direction * (speed * moveMultiplier);
}

void CharacterMotor::turnTowards(Vector3 direction, float dt) {
  direction = Vector3(direction.x, 0, direction.z);
  if (direction.sqrLength() < 1e-6f) return;
  const float current = transform().eulerAngles().y;
  const float next = moveTowardsAngle(current, flatYaw(direction), turnSpeed * dt);
  loco_.turn = deltaAngle(current, next) / dt;
  transform().setRotation(Quaternion::euler(0, next, 0));
}

void CharacterMotor::onPhysicsStep() {
  PhysicsBody* body = body_.get();
  if (!body || body->isKinematic()) return;
  // A missing or disabled input is replaced by a default intent, so the rest of the step, ground
  // following included, still runs.
  static const CharacterIntent kNothing;
  CharacterInput* input = input_.get();
  CharacterIntent* in = input && input->isActiveAndEnabled() ? &input->intent() : nullptr;
  const CharacterIntent& want = in ? *in : kNothing;
  const float dt = Time::deltaTime();
  if (dt <= 0) return;

  jumpLock_ = std::max(0.0f, jumpLock_ - dt);
  Vector3 v = body->velocity();
  const Vector3 feet = body->position();
  float groundY = 0;
  Vector3 normal = Vector3::up();
  const bool near = jumpLock_ <= 0 && probeGround(groundY, normal);
  const bool walkable = near && Vector3::angle(normal, Vector3::up()) <= maxSlope;
  loco_.turn = 0;
  loco_.jumped = false;
  loco_.aiming = want.aim;
  loco_.crouching = want.crouch || (loco_.inCover && !want.aim);   // aiming leans out of cover
  loco_.sprinting = want.sprint && want.move.length() > 0.3f && !want.aim && !loco_.crouching;

  const Vector3 target = wantedVelocity(want);
  Vector3 flat(v.x, 0, v.z);
  if (walkable) {
    flat = Vector3::moveTowards(flat, target, acceleration * dt);
    // Along the slope, plus a pull that closes the gap between the feet and the ground.
    const float alongSlope = normal.y > 0.1f ? -(normal.x * flat.x + normal.z * flat.z) / normal.y : 0.0f;
    // A gap of 0.1 gives 1.5 m/s; from about 0.53 the cap of 8 applies.
    const float ride = clamp((groundY - feet.y) * kRideStiffness, -kMaxRideSpeed, kMaxRideSpeed);
    // alongSlope keeps the velocity in the ground plane: with normal (-0.6, 0.8, 0) and 4 m/s
    // along x it is 2.4 / 0.8 = 3 m/s upwards.
    v = {flat.x, alongSlope + ride, flat.z};
    loco_.grounded = true;
    if (in && in->jump) {
      // Taken on walkable ground, so a press latched shortly before landing still counts, and
      // cleared so that it gives one jump.
      in->jump = false;
      // The speed whose rise peaks at jumpHeight: gravity 9.81 and height 1 give about 4.43 m/s.
      v.y = std::sqrt(2 * std::fabs(Physics::gravity().y) * jumpHeight);
      jumpLock_ = kJumpLock;
      loco_.grounded = false;
      loco_.jumped = true;
      jumpedSinceFrame_ = true;
    }
  } else {
    flat = Vector3::moveTowards(flat, target, acceleration * airControl * dt);
    v = {flat.x, v.y, flat.z};
    if (near) v += Vector3::projectOnPlane(Physics::gravity(), normal) * dt;   // too steep: slide down
    loco_.grounded = false;
  }
  // On the ground the ride sets the vertical speed, and gravity would add to it; in the air, from
  // the take-off step on, gravity must act.
  body->setUseGravity(!loco_.grounded);
  body->setVelocity(v);
  loco_.groundNormal = loco_.grounded ? normal : Vector3::up();

  // Cover facing beats aim, and aim beats the walking direction. Standing still without aiming
  // keeps the present heading.
  if (constrained_) turnTowards(facing_, dt);
  else if (want.aim) {
    Vector3 look = transform().forward();
    if (GameObject* cam = camera.get()) look = cam->transform().forward();
    else if (Camera* c = Camera::main()) look = c->transform().forward();
    turnTowards(look, dt * 1.5f);
  } else if (target.sqrLength() > 0.01f) {
    turnTowards(target, dt);
  }

  const Transform& t = transform();
  loco_.speed = flat.length();
  loco_.forward = Vector3::dot(flat, t.forward());
  loco_.strafe = Vector3::dot(flat, t.right());
  loco_.verticalSpeed = v.y;
}

void CharacterMotor::onFrame() {
  AnimationController* a = animator_.get();
  if (!a || !a->asset()) return;
  const float dt = Time::deltaTime();
  auto setFloat = [&](int id, float value) {
    if (a->hasParameter(id)) a->setFloat(id, value, 0.1f, dt);
  };
  auto setBool = [&](int id, bool value) {
    if (a->hasParameter(id)) a->setBool(id, value);
  };
  static constexpr int kSpeed = AnimationController::parameterId("Speed");
  static constexpr int kForward = AnimationController::parameterId("Forward");
  static constexpr int kStrafe = AnimationController::parameterId("Strafe");
  static constexpr int kVertical = AnimationController::parameterId("VerticalSpeed");
  static constexpr int kTurn = AnimationController::parameterId("Turn");
  static constexpr int kGrounded = AnimationController::parameterId("Grounded");
  static constexpr int kAiming = AnimationController::parameterId("Aim");
  static constexpr int kCrouch = AnimationController::parameterId("Crouch");
  static constexpr int kCover = AnimationController::parameterId("Cover");
  static constexpr int kSprint = AnimationController::parameterId("Sprint");
  static constexpr int kJump = AnimationController::parameterId("Jump");
  setFloat(kSpeed, loco_.speed);
  setFloat(kForward, loco_.forward);
  setFloat(kStrafe, loco_.strafe);
  setFloat(kTurn, loco_.turn);
  if (a->hasParameter(kVertical)) a->setFloat(kVertical, loco_.verticalSpeed);
  setBool(kGrounded, loco_.grounded);
  setBool(kAiming, loco_.aiming);
  setBool(kCrouch, loco_.crouching);
  setBool(kCover, loco_.inCover);
  setBool(kSprint, loco_.sprinting);
  // Physics steps and frames do not run one to one: a later step may reset loco_.jumped before a
  // frame sees it, so this separate flag holds the take-off until here.
  if (jumpedSinceFrame_ && a->hasParameter(kJump)) a->setTrigger(kJump);
  jumpedSinceFrame_ = false;
}

}  // namespace hc
