#include <cmath>

#include "platform/input.h"
#include "platform/motorbike.h"

namespace hc {

HC_REGISTER_COMPONENT(MotorbikeController);

namespace {
constexpr float kSkin = 0.05f;          // kept between the swept sphere and what it meets
constexpr float kHoverSpeed = 0.3f;     // m/s below which an idle bike counts as hovering

float approach(float value, float target, float rate, float dt) { return moveTowards(value, target, rate * dt); }
}  // namespace

void MotorbikeController::onFirstFrame() {
  body_ = getComponent<PhysicsBody>();
  if (!body_) logWarning(gameObject().path(), ": MotorbikeController needs a PhysicsBody on its object");
  heading_ = transform().eulerAngles().y;
}

void MotorbikeController::onActivated() {
  heading_ = transform().eulerAngles().y;
  forwardSpeed_ = verticalSpeed_ = 0;
}

void MotorbikeController::placeAt(GameObject* place) {
  if (!place) return;
  const Vector3 f = place->transform().forward();
  heading_ = std::atan2(f.x, f.z) * 180.0f / kPi;
  forwardSpeed_ = verticalSpeed_ = 0;
  transform().setPositionAndRotation(place->transform().position() + Vector3(0, hoverHeight, 0), Quaternion::euler(0, heading_, 0));
  if (PhysicsBody* b = body_ ? body_.get() : getComponent<PhysicsBody>()) b->setVelocity(Vector3::zero());
}

void MotorbikeController::onDeactivated() {
  if (PhysicsBody* b = body_.get()) b->setVelocity(Vector3::zero());
}

bool MotorbikeController::hovering() const {
  return std::fabs(throttle) < 0.05f && std::fabs(climb) < 0.05f && std::fabs(forwardSpeed_) < kHoverSpeed;
}

void MotorbikeController::onFrame() {
  const float dt = Time::deltaTime();
  if (readDevices) {
    throttle = clamp(Input::getAxis("Vertical"), -1.0f, 1.0f);
    steering = clamp(Input::getAxis("Horizontal"), -1.0f, 1.0f);
    climb = (Input::getButton("Ascend") ? 1.0f : 0.0f) - (Input::getButton("Descend") ? 1.0f : 0.0f);
  }
  // The pose the rider sees: lean into the turn, nose with the climb, a bob while idle.
  const float speedShare = clamp01(std::fabs(forwardSpeed_) / std::max(1.0f, maxSpeed));
  const float wantBank = steering * maxBank * (0.35f + 0.65f * speedShare) * (forwardSpeed_ < 0 ? -1.0f : 1.0f);
  const float wantPitch = clamp(verticalSpeed_ / std::max(0.1f, climbSpeed), -1.0f, 1.0f) * maxNosePitch;
  bank_ = smoothDamp(bank_, wantBank, bankVelocity_, poseSmoothTime, dt);
  nosePitch_ = smoothDamp(nosePitch_, wantPitch, pitchVelocity_, poseSmoothTime, dt);
  bobTime_ += dt;
  wheelAngle_ = std::fmod(wheelAngle_ + forwardSpeed_ / std::max(0.05f, wheelRadius) * dt * 180.0f / kPi, 360.0f);
  for (const ObjectRef& w : wheels)
    if (GameObject* wheel = w.get()) {
      Vector3 e = wheel->transform().localEulerAngles();
      wheel->transform().setLocalEulerAngles({wheelAngle_, e.y, e.z});
    }
  if (GameObject* m = model.get()) {
    if (!modelRestKnown_) {
      modelRest_ = m->transform().localPosition();
      modelRestKnown_ = true;
    }
    const float idle = 1 - speedShare;
    const float bob = bobAmplitude * idle * std::sin(bobTime_ * bobFrequency * 2 * kPi);
    m->transform().setLocalPosition(modelRest_ + Vector3(0, bob, 0));
    // Negative pitch about X lifts the nose; roll about Z, negated, leans the top to the right.
    m->transform().setLocalRotation(Quaternion::euler(-nosePitch_, 0, -bank_));
  }
}

Vector3 MotorbikeController::sweep(Vector3 from, Vector3 velocity, float dt) {
  blocked_ = false;
  // Up to two slides along what it meets, so the bike glances off walls instead of sticking.
  for (int i = 0; i < 2; ++i) {
    const float length = velocity.length() * dt;
    if (length < 1e-5f) break;
    RaycastHit hit;
    if (!Physics::sphereCast(from, collisionRadius, velocity, hit, length + kSkin, collisionMask, QueryTriggers::Ignore))
      break;
    if (hit.body.get() == body_.get()) break;
    const float into = Vector3::dot(velocity, hit.normal);
    if (into >= 0) break;
    blocked_ = true;
    // Up to the wall with the whole velocity, the rest of the step along it.
    const float reach = clamp01(std::max(0.0f, hit.distance - kSkin) / length);
    const Vector3 along = velocity - hit.normal * into;
    velocity = velocity * reach + along * (1 - reach);
  }
  return velocity;
}

void MotorbikeController::onPhysicsStep() {
  PhysicsBody* body = body_.get();
  if (!body || body->isKinematic()) return;
  const float dt = Time::deltaTime();
  if (dt <= 0) return;

  // Throttle: accelerate, brake against the motion, coast when released.
  const float t = clamp(throttle, -1.0f, 1.0f);
  if (std::fabs(t) < 0.05f) forwardSpeed_ = approach(forwardSpeed_, 0, coastDeceleration, dt);
  else if (t * forwardSpeed_ < 0) forwardSpeed_ = approach(forwardSpeed_, 0, brakeDeceleration, dt);
  else forwardSpeed_ += t * acceleration * dt;
  forwardSpeed_ = clamp(forwardSpeed_, -maxReverseSpeed, maxSpeed);

  // Steering: turns less sharply at speed; backwards the bike turns the other way, as a bike does.
  const float speedShare = clamp01(std::fabs(forwardSpeed_) / std::max(1.0f, maxSpeed));
  const float rate = turnRate * lerp(1.0f, highSpeedTurnShare, speedShare);
  heading_ = std::fmod(heading_ + clamp(steering, -1.0f, 1.0f) * rate * dt * (forwardSpeed_ < -0.5f ? -1.0f : 1.0f), 360.0f);

  verticalSpeed_ = approach(verticalSpeed_, clamp(climb, -1.0f, 1.0f) * climbSpeed, climbAcceleration, dt);
  const Vector3 position = body->position();
  if (position.y >= maxAltitude && verticalSpeed_ > 0) verticalSpeed_ = 0;

  // Keep clear of the ground below: the bike hovers, it does not land.
  RaycastHit ground;
  if (Physics::raycast(position + Vector3(0, 0.5f, 0), Vector3::down(), ground, hoverHeight + 0.5f, collisionMask,
                       QueryTriggers::Ignore) &&
      ground.body.get() != body) {
    const float gap = position.y - ground.point.y;
    if (gap < hoverHeight) verticalSpeed_ = std::max(verticalSpeed_, (hoverHeight - gap) * 6);
  }

  const Quaternion facing = Quaternion::euler(0, heading_, 0);
  Vector3 velocity = facing * Vector3::forward() * forwardSpeed_ + Vector3(0, verticalSpeed_, 0);
  velocity = sweep(position, velocity, dt);
  // What the wall took away is lost speed, so a bike that hits a building stops.
  const float ahead = Vector3::dot(velocity, facing * Vector3::forward());
  if (blocked_ && std::fabs(ahead) < std::fabs(forwardSpeed_)) forwardSpeed_ = ahead;
  if (blocked_) verticalSpeed_ = velocity.y;
  body->setUseGravity(false);
  body->setVelocity(velocity);
  body->setAngularVelocity(Vector3::zero());
  transform().setRotation(facing);
}

}  // namespace hc
