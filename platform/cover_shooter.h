// The third-person character framework: a hero (or a gangster, an officer) that walks, runs,
// jumps, takes cover, aims and shoots, seen through an over-the-shoulder camera.
//
// Sections: weapons / health / input / motor / inventory / gun / cover / camera / the group.
//
// One character is one object with a capsule collider, a dynamic PhysicsBody (rotation frozen)
// and these components; the camera is an object of its own:
//
//   Hero    CapsuleCollider, PhysicsBody, CharacterInput, CharacterMotor, CharacterInventory,
//           Gun, CharacterHealth, CharacterCover        (children: "Muzzle" point, effects)
//   Camera  Camera, ThirdPersonCamera (target: Hero)
//
// The input component reads the virtual axes and buttons (or, for a character the game drives,
// takes its state from code); the motor, gun, cover and camera read the input component.
// Every component here is a Script and tolerates being disabled at any moment (the game switches
// them all off while its hero climbs a wall): setCharacterFrameworkEnabled does that as a group.
//
// Units: metres, seconds, degrees; speeds in m/s; fire rates in shots per second.
// Everything runs on the main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace hc {

class CharacterInventory;
class CharacterMotor;

// ---------------------------------------------------------------- weapons

// One weapon's numbers, as scene data gives them (a record in CharacterInventory::weapons).
struct WeaponSpec {
  std::string name = "Pistol";
  float fireRate = 4;          // shots per second while the trigger is held
  float spread = 1.5f;         // half-angle of the cone around the aim, degrees (hip fire)
  float aimedSpread = 0.5f;    // the same while aiming
  int pellets = 1;             // bullets per shot (a shotgun fires several)
  float damage = 20;           // per bullet
  float range = 100;           // metres
  int magazine = 12;           // rounds per magazine
  float reloadTime = 1.2f;     // seconds
  int ammo = -1;               // rounds in the magazine now; -1: full at start
  bool twoHanded = false;      // held in both hands (the animation's "Rifle")

  using Self = WeaponSpec;
  static void reflect(RecordReflector<WeaponSpec>& r) {
    r.HC_FIELD(name).HC_FIELD(fireRate).HC_FIELD(spread).HC_FIELD(aimedSpread).HC_FIELD(pellets).HC_FIELD(damage)
        .HC_FIELD(range).HC_FIELD(magazine).HC_FIELD(reloadTime).HC_FIELD(ammo).HC_FIELD(twoHanded);
  }
};

// The three every character starts with when the scene gives none.
WeaponSpec pistolSpec();
WeaponSpec rifleSpec();
WeaponSpec shotgunSpec();

// ---------------------------------------------------------------- health

// Current and maximum health; `damaged` runs on every hit that lands, `died` once when health
// reaches 0. The animation controller on the object or its children, when it has them, gets the
// "Hit" trigger on every hit and the "Dead" bool.
class CharacterHealth final : public Script {
  HC_COMPONENT(CharacterHealth, Script)
public:
  float maxHealth = 100;
  float health = -1;           // -1: maxHealth at creation
  EventList damaged;
  EventList died;

  bool isDead() const { return health <= 0; }
  float fraction() const { return maxHealth > 0 ? clamp01(health / maxHealth) : 0.0f; }
  float lastDamage() const { return lastDamage_; }
  Vector3 lastHitPoint() const { return lastHitPoint_; }

  // Takes `amount` (ignored when not above 0 or already dead); true when it landed.
  bool takeDamageAt(float amount, Vector3 hitPoint);
  bool takeDamage(float amount) { return takeDamageAt(amount, transform().position()); }
  void heal(float amount);     // up to maxHealth; not for the dead
  void revive();               // back to maxHealth

  void onCreated() override;
  static void reflect(Reflector<CharacterHealth>& r) {
    r.HC_FIELD(maxHealth).HC_FIELD(health).HC_FIELD(damaged).HC_FIELD(died)
        .HC_OP(takeDamage).HC_OP(heal).HC_OP(revive);
  }

private:
  void tellAnimation(bool hit);
  float lastDamage_ = 0;
  Vector3 lastHitPoint_;
};

// ---------------------------------------------------------------- input

// What the character wants, whoever decided it. Held states are levels, renewed every frame;
// presses are latches: set by the press, cleared by the component that acts on them (physics
// steps and frames do not line up, so a press must wait for its step), dropped unused after
// a quarter of a second.
struct CharacterIntent {
  Vector2 move;                // stick: x right, y forward, length up to 1
  Vector2 look;                // camera turn this frame, axis units ("Mouse X", "Mouse Y")
  bool run = false;            // held
  bool sprint = false;         // held
  bool aim = false;            // held
  bool fire = false;           // held
  bool crouch = false;         // toggled on and off by presses
  bool jump = false;           // pressed (latch)
  bool reload = false;         // pressed (latch)
  bool cover = false;          // pressed (latch)
  bool swapShoulder = false;   // pressed (latch)
};

// Reads the virtual axes "Horizontal", "Vertical" (move), "Mouse X", "Mouse Y" and "Analog X",
// "Analog Y" (look), "Aim" (an axis: aiming above 0.5) and the buttons "Run", "Sprint",
// "Jump", "Fire", "Reload", "Crouch", "Cover", "Aim Shoulder", "Next Weapon", every frame
// while enabled and `readDevices` is set. A character driven by code leaves readDevices off
// and writes intent() itself.
class CharacterInput final : public Script {
  HC_COMPONENT(CharacterInput, Script)
public:
  bool readDevices = true;
  bool weaponKeys = true;      // "Next Weapon" and the number keys 1..9 change weapon here;
                               // off when the game owns the weapon buttons
  float analogLookScale = 2.5f;   // a stick's look per 1/60 s at full deflection, in axis units

  CharacterIntent& intent() { return intent_; }
  const CharacterIntent& intent() const { return intent_; }

  // Equips weapon n of the inventory, n numbered from 1 (as the game's weapon buttons are).
  // Out of range: logged, nothing changes. True when equipped.
  bool equipWeapon(int n);

  void onFirstFrame() override;
  void onFrame() override;
  void onDeactivated() override;   // a disabled input wants nothing
  static void reflect(Reflector<CharacterInput>& r) {
    r.HC_FIELD(readDevices).HC_FIELD(weaponKeys).HC_FIELD(analogLookScale).HC_OP(equipWeapon);
  }

private:
  CharacterIntent intent_;
  Ref<CharacterInventory> inventory_;
  double latchedAt_ = 0;
};

// ---------------------------------------------------------------- motor

// What the motor did in the last physics step: the parameters an animation controller reads.
// The motor also writes them into the animation controller on the object or its children, to
// the parameters it has of these names (others are left alone):
//   "Speed" float (m/s on the ground plane), "Forward" / "Strafe" floats (m/s in the
//   character's own axes), "VerticalSpeed" float, "Turn" float (degrees per second),
//   "Grounded", "Aim", "Crouch", "Cover", "Sprint" bools, "Jump" trigger.
// The gun adds "Shoot" (a trigger per shot) and "Rifle" (the weapon in hand is two-handed).
struct Locomotion {
  float speed = 0;
  float forward = 0;
  float strafe = 0;
  float verticalSpeed = 0;
  float turn = 0;
  bool grounded = false;
  bool aiming = false;
  bool crouching = false;
  bool inCover = false;
  bool sprinting = false;
  bool jumped = false;         // took off in this step
  Vector3 groundNormal = Vector3::up();
};

// Moves the character's body relative to the camera: walk (stick half way), run (full stick),
// sprint ("Sprint" held), crouch, jump; keeps the feet (the object's origin) on the ground over
// slopes up to maxSlope and steps up to stepHeight (the capsule's bottom must sit at least that
// high above the origin), holds still on a slope at rest, and steers in the air with airControl.
// It sets the body's velocity every physics step, so the body must be dynamic, rotation frozen.
class CharacterMotor final : public Script {
  HC_COMPONENT(CharacterMotor, Script)
public:
  float walkSpeed = 2.0f;
  float runSpeed = 4.5f;
  float sprintSpeed = 6.5f;
  float crouchSpeed = 1.5f;
  float aimSpeed = 2.2f;         // while aiming (strafing)
  float moveMultiplier = 1;      // the game's faster run: every speed is scaled by it
  float acceleration = 25;       // m/s² towards the wanted speed on the ground
  float airControl = 0.35f;      // share of the acceleration in the air
  float jumpHeight = 1.2f;       // metres of the apex above take-off
  float turnSpeed = 600;         // degrees per second towards the way of travel
  float maxSlope = 45;           // steeper ground is slid down
  float stepHeight = 0.35f;
  float groundSnap = 0.45f;      // metres below the feet still counted as ground (down slopes, steps down)
  ObjectRef camera;              // moves are relative to it; empty: the main camera
  LayerMask groundMask = Physics::defaultRaycastLayers();

  const Locomotion& locomotion() const { return loco_; }
  bool isGrounded() const { return loco_.grounded; }
  // Faces `yaw` degrees at once (the game places its hero).
  void setHeading(float yaw);
  // Stands the character where `place` is, facing its heading, at rest (a form switch).
  void placeAt(GameObject* place);
  // While set (cover), moves only along this direction's line and faces `facing`.
  void setMoveConstraint(bool on, Vector3 along = {}, Vector3 facing = {});

  void onFirstFrame() override;
  void onPhysicsStep() override;
  void onFrame() override;       // animation parameters
  void onActivated() override;   // back on: feet that sank into the ground meanwhile are lifted out
  void onDeactivated() override; // off: the body is left to the physics (gravity on)
  static void reflect(Reflector<CharacterMotor>& r) {
    r.HC_FIELD(walkSpeed).HC_FIELD(runSpeed).HC_FIELD(sprintSpeed).HC_FIELD(crouchSpeed).HC_FIELD(aimSpeed)
        .HC_FIELD(moveMultiplier).HC_FIELD(acceleration).HC_FIELD(airControl).HC_FIELD(jumpHeight)
        .HC_FIELD(turnSpeed).HC_FIELD(maxSlope).HC_FIELD(stepHeight).HC_FIELD(groundSnap).HC_FIELD(camera)
        .HC_FIELD(groundMask).HC_OP(setHeading).HC_OP(placeAt);
  }

private:
  bool probeGround(float& groundY, Vector3& normal) const;
  float capsuleBottom(float* radius = nullptr) const;
  Vector3 wantedVelocity(const CharacterIntent& in) const;
  void turnTowards(Vector3 direction, float dt);
  Ref<CharacterInput> input_;
  Ref<PhysicsBody> body_;
  Ref<CapsuleCollider> capsule_;
  Ref<AnimationController> animator_;
  Locomotion loco_;
  float jumpLock_ = 0;           // seconds in which the ground does not catch a jump
  bool constrained_ = false;
  Vector3 along_, facing_;
  bool jumpedSinceFrame_ = false;
};

// ---------------------------------------------------------------- inventory

// The character's weapons and which one is in hand. Weapons are numbered from 1 where the
// game sees them (equip), from 0 inside (index).
class CharacterInventory final : public Script {
  HC_COMPONENT(CharacterInventory, Script)
public:
  std::vector<WeaponSpec> weapons;   // empty at creation: pistol, rifle, shotgun
  int current = 0;                   // index in use

  int weaponCount() const { return int(weapons.size()); }
  WeaponSpec* currentWeapon() { return current >= 0 && current < weaponCount() ? &weapons[size_t(current)] : nullptr; }
  const WeaponSpec* currentWeapon() const {
    return current >= 0 && current < weaponCount() ? &weapons[size_t(current)] : nullptr;
  }
  int currentNumber() const { return current + 1; }
  bool equip(int number);        // 1..weaponCount(); otherwise logged, false
  void next();                   // 1, 2, ..., N, 1
  void previous();

  void onCreated() override;
  static void reflect(Reflector<CharacterInventory>& r) {
    r.HC_FIELD(weapons).HC_FIELD(current).HC_OP(equip).HC_OP(next).HC_OP(previous);
  }
};

// ---------------------------------------------------------------- gun

// One bullet, as the hook after the gun's own hit test sees it.
struct ShotInfo {
  Vector3 origin;                // the ray origin (the aim source: the camera for the player)
  Vector3 direction;             // unit; the aim direction turned by the spread
  RaycastHit hit;                // the gun's own hit (collider empty: nothing within range)
  float damage = 0;
};

// Fires the inventory's weapon while the trigger is held: bullets leave from the ray origin (the
// aim source's position, else the muzzle) along the aim source's forward turned at random
// within the spread cone, at the weapon's fire rate whatever the frame time, while the magazine
// has rounds; an empty magazine reloads itself. Each bullet is a ray: the first collider hit
// that is not the shooter's own takes the damage in its CharacterHealth (on its object or a
// parent). A muzzle flash, a tracer from the muzzle to the hit and an impact burst show it, and
// the character's animation gets "Shoot" and "Rifle" (see Locomotion).
class Gun final : public Script {
  HC_COMPONENT(Gun, Script)
public:
  ObjectRef muzzle;              // where tracers start; empty: this object, raised 1.4 m
  ObjectRef aimSource;           // its position and forward are the aim ray; empty: the muzzle
  LayerMask hitMask = Physics::defaultRaycastLayers();
  Ref<ParticleSystem> muzzleFlash;
  Ref<ParticleSystem> impactEffect;   // moved to each hit and burst there
  Ref<LineRenderer> tracer;      // shown briefly along each shot
  Ref<AudioSource> shotSound;
  float tracerTime = 0.05f;      // seconds a tracer stays
  int seed = 7;                  // spread is random but repeatable

  // Code-driven characters: the trigger and the aim point (instead of the input and aim source).
  void setTrigger(bool held) { triggerFromCode_ = held; }
  void aimAt(Vector3 worldPoint) { aimPoint_ = worldPoint; hasAimPoint_ = true; }
  void clearAimPoint() { hasAimPoint_ = false; }

  bool isReloading() const { return reloadLeft_ > 0; }
  float reloadProgress() const;  // 0..1 while reloading, 1 otherwise
  void reload();                 // starts a reload when the magazine is not full
  int shotsFired() const { return shotsFired_; }
  const ShotInfo& lastShot() const { return lastShot_; }
  float currentSpread() const;   // degrees, hip or aimed

  // The firing step hook: runs for each bullet after the gun's own hit test and damage. The
  // listener lives as long as `owner` does. Not to be called from inside a listener.
  void addShotListener(const Component& owner, std::function<void(const ShotInfo&)> listener);

  void onFirstFrame() override;
  void onFrame() override;
  void onDeactivated() override;
  static void reflect(Reflector<Gun>& r) {
    r.HC_FIELD(muzzle).HC_FIELD(aimSource).HC_FIELD(hitMask).HC_FIELD(muzzleFlash).HC_FIELD(impactEffect)
        .HC_FIELD(tracer).HC_FIELD(shotSound).HC_FIELD(tracerTime).HC_FIELD(seed).HC_OP(reload).HC_OP(setTrigger);
  }

private:
  void fireShot(WeaponSpec& weapon);
  void fireBullet(const WeaponSpec& weapon, Vector3 origin, Vector3 direction, Vector3 muzzlePoint);
  Vector3 spreadDirection(Vector3 aim, float degrees);
  float random01();
  struct Listener {
    Ref<Component> owner;
    std::function<void(const ShotInfo&)> call;
  };
  Ref<CharacterInput> input_;
  Ref<CharacterInventory> inventory_;
  Ref<AnimationController> animator_;
  std::vector<Listener> listeners_;
  ObjectRef root_;               // the character: its own colliders are never hit
  float cooldown_ = 0;           // seconds until the next shot may leave
  float reloadLeft_ = 0;
  float reloadTotal_ = 0;
  float tracerLeft_ = 0;
  int shotsFired_ = 0;
  uint32_t rng_ = 7;
  bool triggerFromCode_ = false;
  bool hasAimPoint_ = false;
  Vector3 aimPoint_;
  ShotInfo lastShot_;
  int equippedSeen_ = -1;
};

// ---------------------------------------------------------------- cover

// Takes cover on "Cover" near a low obstacle (a wall or a car up to maxCoverHeight high, within
// reach): the character snaps against it, crouches, faces away from it and slides along it;
// aiming leans out (stands up) to shoot over it; "Cover" again, or pulling away, leaves it.
class CharacterCover final : public Script {
  HC_COMPONENT(CharacterCover, Script)
public:
  float reach = 1.6f;            // metres from the character to the obstacle's surface
  float minCoverHeight = 0.6f;
  float maxCoverHeight = 1.5f;   // taller obstacles are walls to stand behind, not to crouch behind
  float standOff = 0.45f;        // distance kept from the surface
  LayerMask coverMask = Physics::defaultRaycastLayers();

  bool inCover() const { return inCover_; }
  bool leaning() const { return inCover_ && leaning_; }
  Vector3 coverNormal() const { return normal_; }
  // Looks for cover and takes it; false when there is none within reach.
  bool enterCover();
  void leaveCover();

  void onFirstFrame() override;
  void onFrame() override;
  void onDeactivated() override;
  static void reflect(Reflector<CharacterCover>& r) {
    r.HC_FIELD(reach).HC_FIELD(minCoverHeight).HC_FIELD(maxCoverHeight).HC_FIELD(standOff).HC_FIELD(coverMask)
        .HC_OP(enterCover).HC_OP(leaveCover);
  }

private:
  Ref<CharacterInput> input_;
  Ref<CharacterMotor> motor_;
  bool inCover_ = false;
  bool leaning_ = false;
  Vector3 normal_;
  Vector3 surfacePoint_;
};

// ---------------------------------------------------------------- camera

// Orbits the target at `distance` behind and `shoulder` beside its head; looking turns it; aim
// zooms over the shoulder; "Aim Shoulder" swaps the shoulder; a wall between the head and the
// camera pulls it in (at once) and it eases back out. Its object's position and forward are the
// aim ray of the target's gun. Runs after every per-frame update.
class ThirdPersonCamera final : public Script {
  HC_COMPONENT(ThirdPersonCamera, Script)
public:
  ObjectRef target;
  Vector3 pivotOffset{0, 1.6f, 0};    // the head, above the target's origin
  float distance = 4.0f;
  float aimDistance = 2.1f;
  float shoulder = 0.55f;             // metres to the side (right shoulder positive)
  float aimShoulder = 0.8f;
  float fieldOfView = 60;
  float aimFieldOfView = 42;
  float sensitivity = 3;              // degrees per axis unit of look
  float minPitch = -45;               // looking up
  float maxPitch = 70;                // looking down
  float smoothTime = 0.06f;           // seconds for the camera to catch up with the head
  float zoomTime = 0.12f;             // seconds for aim zoom in and out
  float collisionRadius = 0.2f;
  float recoil = 0.35f;               // degrees the view kicks up per shot of the target's gun
  LayerMask collisionMask = Physics::defaultRaycastLayers();
  float yaw = 0;                      // degrees, the view's heading
  float pitch = 12;                   // degrees, positive looks down

  bool aiming() const { return aimBlend_ > 0.5f; }
  float aimBlend() const { return aimBlend_; }   // 0 free look .. 1 aimed
  int shoulderSide() const { return side_; }     // 1 right, -1 left
  void swapShoulder() { side_ = -side_; }
  float currentDistance() const { return currentDistance_; }   // after the collision pull-in
  // Places the camera at once (no smoothing): after the target teleports.
  void snap();

  void onFirstFrame() override;
  void onLateFrame() override;
  void onActivated() override;        // shown again: starts from behind the target, not from where it was
  static void reflect(Reflector<ThirdPersonCamera>& r) {
    r.HC_FIELD(target).HC_FIELD(pivotOffset).HC_FIELD(distance).HC_FIELD(aimDistance).HC_FIELD(shoulder)
        .HC_FIELD(aimShoulder).HC_FIELD(fieldOfView).HC_FIELD(aimFieldOfView).HC_FIELD(sensitivity)
        .HC_FIELD(minPitch).HC_FIELD(maxPitch).HC_FIELD(smoothTime).HC_FIELD(zoomTime).HC_FIELD(collisionRadius)
        .HC_FIELD(recoil).HC_FIELD(collisionMask).HC_FIELD(yaw).HC_FIELD(pitch).HC_OP(swapShoulder).HC_OP(snap);
  }

private:
  void place(float dt, bool immediate);
  Ref<CharacterInput> input_;
  Ref<Gun> gun_;
  int shotsSeen_ = 0;
  Vector3 pivot_;
  Vector3 pivotVelocity_;
  float aimBlend_ = 0;
  float aimVelocity_ = 0;
  float sideBlend_ = 1;
  int side_ = 1;
  float currentDistance_ = 0;
  bool placed_ = false;
};

// ---------------------------------------------------------------- the group

// Enables or disables every framework component on the character's object (input, motor,
// inventory, gun, health, cover) and the camera that follows it. Returns how many it touched.
int setCharacterFrameworkEnabled(GameObject& character, bool enabled);

}  // namespace hc
