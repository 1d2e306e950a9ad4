// The shooter hero's own abilities on top of the character framework: the rope thrown at a
// target and slid along, wall climbing (stick on touch, climb with the stick, turn round outside
// corners, step off at the top), webs, the fast run with its effect and destruction capsule,
// the throw-rope button's state and the child pickups of a rescue level.
#pragma once

#include <vector>

#include "platform/animation.h"
#include "platform/cover_shooter.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

class CoverShooterCustomPlayerHandler : public hc::Script {
  HC_COMPONENT(CoverShooterCustomPlayerHandler, hc::Script)
public:
  // Animation layers and their parameters, as the hero's controller has them.
  static constexpr int kWebShotLayer = 10;
  static constexpr int kWallClimbLayer = 11;
  static constexpr int kRopeThrowLayer = 12;
  static constexpr float kAimRange = 100;         // metres of the aim and wall-angle rays
  static constexpr float kSlideSpeed = 20;        // m/s along the rope
  static constexpr float kRunMultiplier = 3;
  static constexpr float kWebShotTime = 2.06f;    // seconds before the next web shot
  static constexpr float kFirstProbeDelay = 2;    // seconds on a wall before corners are looked for
  static constexpr float kCornerRest = 0.3f;      // seconds the side probe rests after a miss

  hc::Ref<hc::AnimationController> m_Animator;
  std::vector<hc::Ref<hc::Script>> monoBehaviours;   // every script on the hero, this one too; filled at start
  hc::Ref<hc::CharacterHealth> characterHealth;      // looked up at start
  hc::ObjectRef coverShooter_Camera;                 // its position and forward are the aim ray
  hc::ObjectRef wallClimb_Camera;
  hc::Ref<hc::PhysicsBody> rB;
  hc::Ref<hc::CapsuleCollider> collider;             // the body capsule
  hc::Ref<hc::CapsuleCollider> destroyCollider;      // enabled while "Run" is held
  bool isWallClimb = false;
  float wallMoveSpeed = 1;                           // climbing speed factor
  hc::Template webTemplate;                          // carries WebShoot, tagged "WebShoot"
  hc::Ref<hc::Transform> webSpawnPoint;              // the hand: webs leave and the rope starts here
  bool isShootingWeb = false;
  hc::Ref<hc::Button> throwRope_Btn;                 // unused: the interface registry's button is used
  hc::Ref<hc::LineRenderer> m_LineRenderer;          // the rope
  hc::Ref<hc::Transform> right_Raycst_Check;         // side probe; its forward is the probe direction
  hc::Ref<hc::Transform> ground_Raycst_Check_1;      // wall-contact probes, pointing at the wall
  hc::Ref<hc::Transform> ground_Raycst_Check_2;
  bool isRopeSliding = false;
  bool checkLeftRight_rayCast = false;
  hc::LayerMask layerMask;                           // the aim ray and the side probe
  hc::LayerMask layerMask_WallAngle;
  hc::LayerMask layerMask_Ground;                    // unused
  hc::ObjectRef runAPrticle_GB;                      // the run effect; may be absent
  hc::RaycastHit raycastHit;                         // last hit of the aim ray
  hc::RaycastHit raycastHit_Right;
  hc::RaycastHit raycastHit_Ground_1;
  hc::RaycastHit raycastHit_Ground_2;
  hc::RaycastHit raycastHit_wallCollider;            // unused
  hc::Vector3 movePlayerOnWall_Pos;                  // unused
  hc::Ref<hc::Collider> climbCollider;               // the climbable wall last touched
  hc::Ref<hc::Collider> wallAngleCollider;           // its WallAngle gives the climbing heading
  hc::Ref<hc::Transform> tempBuilding;               // unused

  void onFirstFrame() override;
  void onFrame() override;
  void onCollisionEnter(const hc::Collision& collision) override;
  void onTriggerEnter(hc::Collider& other) override;

  void ShootRopeAnimation();
  void ShootRope();
  void ShootWeb();
  void InstantiateWeb();
  hc::Sequence DisableShootWebAnim();
  void WallClimb();
  // Takes the hero off a wall and back to its normal state on foot; every form change runs it.
  void EnableCoverShooterPlayer();
  void CheckRayCast_Bool_True();
  void MovePlayerOnWalls(hc::Vector3 move);

  static void reflect(hc::Reflector<CoverShooterCustomPlayerHandler>& r) {
    r.HC_FIELD(m_Animator).HC_FIELD(monoBehaviours).HC_FIELD(characterHealth).HC_FIELD(coverShooter_Camera)
        .HC_FIELD(wallClimb_Camera).HC_FIELD(rB).HC_FIELD(collider).HC_FIELD(destroyCollider).HC_FIELD(isWallClimb)
        .HC_FIELD(wallMoveSpeed).HC_FIELD(webTemplate).HC_FIELD(webSpawnPoint).HC_FIELD(isShootingWeb)
        .HC_FIELD(throwRope_Btn).HC_FIELD(m_LineRenderer).HC_FIELD(right_Raycst_Check)
        .HC_FIELD(ground_Raycst_Check_1).HC_FIELD(ground_Raycst_Check_2).HC_FIELD(isRopeSliding)
        .HC_FIELD(checkLeftRight_rayCast).HC_FIELD(layerMask).HC_FIELD(layerMask_WallAngle)
        .HC_FIELD(layerMask_Ground).HC_FIELD(runAPrticle_GB).HC_FIELD(movePlayerOnWall_Pos)
        .HC_FIELD(climbCollider).HC_FIELD(wallAngleCollider).HC_FIELD(tempBuilding)
        .HC_OP(ShootRopeAnimation).HC_OP(ShootRope).HC_OP(ShootWeb).HC_OP(InstantiateWeb)
        .HC_OP(DisableShootWebAnim).HC_OP(WallClimb).HC_OP(EnableCoverShooterPlayer)
        .HC_OP(CheckRayCast_Bool_True);
  }

private:
  void setLayerWeight(int layer, float weight);
  void setBool(const char* parameter, bool value);
  void enableFramework(bool on);
  float climbingHeading() const;
  float heading() const;   // degrees about the vertical the hero faces, on foot or on a wall
  void leaveWall(hc::Vector3 shift);
  void aimAndSlide();
  void slide(hc::Vector3 step);
  void enterWall(hc::Collider& wall, hc::Vector3 normal);
  void runButton();
  void powerKeys();
  float fallbackHeading_ = 0;   // facing the face last touched, for a wall without a WallAngle
  // The capsule the hero stands in, as the scene gives it: the motor needs its bottom above
  // the step height, so leaving a wall restores it rather than a fixed centre.
  hc::Vector3 standingCentre_{0, 0.95f, 0};
};
