// The flying motorbike: a controller on the bike's body and a camera that follows it.
//
//   Bike body   BoxCollider / CapsuleCollider, PhysicsBody (dynamic, rotation frozen),
//               MotorbikeController (model: the child that banks; wheels: spun)
//   Camera      Camera, BikeFollowCamera (target: the bike body)
//
// Throttle is "Vertical", steering "Horizontal", climb and dive the buttons "Ascend" and
// "Descend" (or code, with readDevices off). The bike speeds up to maxSpeed, turns with a lean
// into the turn, climbs and dives with its nose, and hovers in place with a gentle bob when left
// alone. Each physics step it sweeps its collision sphere along the way it is going, so even at
// top speed it stops at a building's wall instead of passing through it.
//
// Units: metres, seconds, degrees. Main thread only.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"

namespace hc {

class MotorbikeController final : public Script {
  HC_COMPONENT(MotorbikeController, Script)
public:
  float maxSpeed = 40;             // m/s forward
  float maxReverseSpeed = 8;       // m/s backward
  float acceleration = 14;         // m/s² at full throttle
  float brakeDeceleration = 30;    // m/s² when the throttle is against the motion
  float coastDeceleration = 5;     // m/s² with the throttle released
  float turnRate = 90;             // degrees per second at full steering, standing
  float highSpeedTurnShare = 0.55f;   // share of turnRate left at maxSpeed
  float climbSpeed = 9;            // m/s up or down
  float climbAcceleration = 18;    // m/s²
  float maxBank = 32;              // degrees of lean at full steering and speed
  float maxNosePitch = 14;         // degrees, nose up while climbing, down while diving
  float poseSmoothTime = 0.18f;    // seconds for lean and nose to follow
  float hoverHeight = 1.1f;        // metres kept between the wheels and the ground
  float maxAltitude = 150;         // metres above the world's origin
  float bobAmplitude = 0.12f;      // metres of idle bob
  float bobFrequency = 0.5f;       // bobs per second
  float collisionRadius = 1.0f;    // the sphere swept ahead: at least the body's half-length
  float wheelRadius = 0.34f;
  bool readDevices = true;
  ObjectRef model;                 // the child that leans, pitches and bobs; empty: none
  std::vector<ObjectRef> wheels;   // turned about their local X as the bike goes
  LayerMask collisionMask = Physics::defaultRaycastLayers();

  // Driving from code (readDevices off): -1..1 each.
  float throttle = 0;
  float steering = 0;
  float climb = 0;

  float forwardSpeed() const { return forwardSpeed_; }    // m/s, negative backwards
  float verticalSpeed() const { return verticalSpeed_; }
  float heading() const { return heading_; }              // degrees
  float bank() const { return bank_; }                    // degrees, positive leaning right
  float nosePitch() const { return nosePitch_; }          // degrees, positive nose up
  float wheelAngle() const { return wheelAngle_; }        // degrees turned so far
  bool hovering() const;                                   // idle: no throttle, no climb, hardly moving
  bool blocked() const { return blocked_; }               // the last step's sweep met something
  // Puts the bike where `place` is, raised to hover height, facing its heading, at rest.
  void placeAt(GameObject* place);

  void onFirstFrame() override;
  void onFrame() override;
  void onPhysicsStep() override;
  void onActivated() override;     // a bike switched to takes the heading it was placed with
  void onDeactivated() override;
  static void reflect(Reflector<MotorbikeController>& r) {
    r.HC_FIELD(maxSpeed).HC_FIELD(maxReverseSpeed).HC_FIELD(acceleration).HC_FIELD(brakeDeceleration)
        .HC_FIELD(coastDeceleration).HC_FIELD(turnRate).HC_FIELD(highSpeedTurnShare).HC_FIELD(climbSpeed)
        .HC_FIELD(climbAcceleration).HC_FIELD(maxBank).HC_FIELD(maxNosePitch).HC_FIELD(poseSmoothTime)
        .HC_FIELD(hoverHeight).HC_FIELD(maxAltitude).HC_FIELD(bobAmplitude).HC_FIELD(bobFrequency)
        .HC_FIELD(collisionRadius).HC_FIELD(wheelRadius).HC_FIELD(readDevices).HC_FIELD(model).HC_FIELD(wheels)
        .HC_FIELD(collisionMask).HC_FIELD(throttle).HC_FIELD(steering).HC_FIELD(climb).HC_OP(placeAt);
  }

private:
  Vector3 sweep(Vector3 from, Vector3 velocity, float dt);
  Ref<PhysicsBody> body_;
  float forwardSpeed_ = 0;
  float verticalSpeed_ = 0;
  float heading_ = 0;
  float bank_ = 0, bankVelocity_ = 0;
  float nosePitch_ = 0, pitchVelocity_ = 0;
  float wheelAngle_ = 0;
  float bobTime_ = 0;
  bool blocked_ = false;
  Vector3 modelRest_;
  bool modelRestKnown_ = false;
};

// Follows the bike from behind and above, looking a little ahead; swings wider and widens the
// view with speed; "Mouse X" / "Mouse Y" look around, easing back behind the bike; walls pull
// it in as they do the on-foot camera.
class BikeFollowCamera final : public Script {
  HC_COMPONENT(BikeFollowCamera, Script)
public:
  ObjectRef target;
  float distance = 6.5f;
  float height = 2.2f;
  float speedDistance = 3;         // extra metres behind at top speed
  float lookAhead = 6;             // metres ahead of the bike it looks at
  float fieldOfView = 62;
  float speedFieldOfView = 74;     // at top speed
  float smoothTime = 0.12f;
  float sensitivity = 3;           // degrees per axis unit of look
  float lookReturnTime = 1.2f;     // seconds for a look-around to ease back
  float collisionRadius = 0.3f;
  LayerMask collisionMask = Physics::defaultRaycastLayers();

  void snap();
  void onFirstFrame() override;
  void onLateFrame() override;
  void onActivated() override { placed_ = false; }   // shown again: starts behind the bike
  static void reflect(Reflector<BikeFollowCamera>& r) {
    r.HC_FIELD(target).HC_FIELD(distance).HC_FIELD(height).HC_FIELD(speedDistance).HC_FIELD(lookAhead)
        .HC_FIELD(fieldOfView).HC_FIELD(speedFieldOfView).HC_FIELD(smoothTime).HC_FIELD(sensitivity)
        .HC_FIELD(lookReturnTime).HC_FIELD(collisionRadius).HC_FIELD(collisionMask).HC_OP(snap);
  }

private:
  void place(float dt, bool immediate);
  Ref<MotorbikeController> bike_;
  Vector3 position_, velocity_;
  float yawOffset_ = 0, pitchOffset_ = 0;
  float headingSmoothed_ = 0, headingVelocity_ = 0;
  bool placed_ = false;
};

}  // namespace hc
