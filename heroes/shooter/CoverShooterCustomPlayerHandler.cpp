#include "heroes/shooter/CoverShooterCustomPlayerHandler.h"

#include <algorithm>
#include <cmath>

#include "gameplay/GameManager.h"
#include "gameplay/LevelHandler.h"
#include "heroes/Catchable.h"
#include "heroes/WallAngle.h"
#include "platform/input.h"
#include "ui/UIManager.h"

HC_REGISTER_COMPONENT(CoverShooterCustomPlayerHandler);

namespace {

constexpr float kWallContactProbeRange = 2;
constexpr float kSideProbeRange = 1;
constexpr float kSlideSkin = 0.02f;   // metres kept between the sliding body and what stops it
// Where the hero goes when it steps off a wall at the top: over the edge, into the roof, and
// up so that it drops onto it rather than catching on the cornice.
constexpr float kStepOffInto = 2.5f;
constexpr float kStepOffUp = 2;
// Leaving the wall any other way (the convert button, a form change) shifts the hero by this.
constexpr hc::Vector3 kLeaveShift{-2.5f, 2, 0};

bool carriesWallAngle(const hc::Collider* c) { return c && c->getComponent<WallAngle>(); }

}  // namespace

void CoverShooterCustomPlayerHandler::onFirstFrame() {
  monoBehaviours.clear();
  for (hc::Component* c : gameObject().components())
    if (auto* script = dynamic_cast<hc::Script*>(c)) monoBehaviours.emplace_back(script);
  characterHealth = getComponent<hc::CharacterHealth>();
  if (const hc::CapsuleCollider* capsule = collider.get()) standingCentre_ = capsule->center();
}

void CoverShooterCustomPlayerHandler::onFrame() {
  if (isWallClimb) {
    const float h = hc::Input::getAxis("Horizontal");
    const float v = hc::Input::getAxis("Vertical");
    MovePlayerOnWalls({h, 0, v});
    setBool("WallClimb", h != 0 || v != 0);
    if (checkLeftRight_rayCast) {
      if (const hc::Transform* probe = right_Raycst_Check.get();
          probe && !hc::Physics::raycast(probe->position(), probe->forward(), raycastHit_Right, kSideProbeRange,
                                         layerMask, hc::QueryTriggers::Ignore)) {
        // The wall ends beside the hero: round the outside corner onto the next face.
        if (h > 0) transform().rotate(hc::Vector3::forward(), -90, hc::Space::Self);
        if (h < 0) transform().rotate(hc::Vector3::forward(), 90, hc::Space::Self);
        checkLeftRight_rayCast = false;
        callLater(&Self::CheckRayCast_Bool_True, kCornerRest);
      }
    }
    const hc::Transform* probe1 = ground_Raycst_Check_1.get();
    const hc::Transform* probe2 = ground_Raycst_Check_2.get();
    if (probe1 && probe2) {
      raycastHit_Ground_1 = {};
      raycastHit_Ground_2 = {};
      // The probes feel for the wall itself: the heading volumes in front of it do not count.
      hc::Physics::raycast(probe1->position(), probe1->forward(), raycastHit_Ground_1, kWallContactProbeRange,
                           hc::LayerMask::everything(), hc::QueryTriggers::Ignore);
      hc::Physics::raycast(probe2->position(), probe2->forward(), raycastHit_Ground_2, kWallContactProbeRange,
                           hc::LayerMask::everything(), hc::QueryTriggers::Ignore);
      if (!raycastHit_Ground_1.collider && !raycastHit_Ground_2.collider) {
        // Past the top of the wall: over the edge onto the roof. The climbing heading faces
        // the wall, so its forward leads into the building whichever face was climbed.
        const hc::Vector3 into = hc::Quaternion::euler({0, heading(), 0}) * hc::Vector3::forward();
        leaveWall(into * kStepOffInto + hc::Vector3{0, kStepOffUp, 0});
      }
    }
  }
  aimAndSlide();
  runButton();
  powerKeys();
  if (UIManager* ui = UIManager::instance.get(); ui && ui->is_Any_Objective_Panel_Active())
    if (hc::GameObject* effect = runAPrticle_GB.get()) effect->setActive(false);
}

void CoverShooterCustomPlayerHandler::aimAndSlide() {
  const hc::GameObject* camera = coverShooter_Camera.get();
  if (!camera) return;
  const hc::Vector3 origin = camera->transform().position();
  const hc::Vector3 forward = camera->transform().forward();
  hc::Button* ropeButton = UIManager::instance ? UIManager::instance->throwRope_Btn.get() : nullptr;
  raycastHit.collider = {};
  if (hc::Physics::raycast(origin, forward, raycastHit, kAimRange, layerMask, hc::QueryTriggers::Ignore)) {
    if (ropeButton && !ropeButton->interactable) ropeButton->interactable = true;
    if (!isRopeSliding) return;
    if (const hc::Collider* target = raycastHit.collider.get(); target && target->getComponent<Catchable>()) {
      if (hc::PhysicsBody* body = rB.get()) body->setKinematic(true);
      transform().setRotation(camera->transform().rotation());
      if (hc::LineRenderer* rope = m_LineRenderer.get()) {
        rope->setEnabled(true);
        if (const hc::Transform* hand = webSpawnPoint.get()) rope->setPosition(0, hand->position());
        rope->setPosition(1, raycastHit.point);
      }
      hc::logDebug("RopeSliding");
      slide(forward * (hc::Time::deltaTime() * kSlideSpeed));   // last: it may end on the wall
    }
    hc::RaycastHit wall;
    if (hc::Physics::raycast(origin, forward, wall, kAimRange, layerMask_WallAngle) &&
        carriesWallAngle(wall.collider.get()))
      wallAngleCollider = wall.collider;
  } else if (ropeButton && ropeButton->interactable) {
    ropeButton->interactable = false;
  }
}

void CoverShooterCustomPlayerHandler::slide(hc::Vector3 step) {
  // A kinematic body gets no contacts from static walls, so the slide sweeps the body ahead
  // of itself: it stops at whatever is in the way instead of passing through it, and a
  // climbable wall met there is the wall entry.
  const hc::CapsuleCollider* capsule = collider.get();
  const float length = step.length();
  hc::RaycastHit block;
  if (capsule && length > 0 &&
      hc::Physics::sphereCast(transform().transformPoint(capsule->center()), capsule->radius(), step / length, block,
                              length + kSlideSkin, hc::Physics::defaultRaycastLayers(), hc::QueryTriggers::Ignore)) {
    if (hc::Collider* wall = block.collider.get(); wall && !wall->transform().isChildOf(transform())) {
      transform().translate(step / length * std::max(0.0f, block.distance - kSlideSkin), hc::Space::World);
      if (wall->compareTag("WallClimb")) enterWall(*wall, block.normal);
      return;
    }
  }
  transform().translate(step, hc::Space::World);
}

void CoverShooterCustomPlayerHandler::enterWall(hc::Collider& wall, hc::Vector3 normal) {
  // Without a known WallAngle the hero faces the face it touched (the normal points back at it).
  fallbackHeading_ = transform().eulerAngles().y;
  if (std::fabs(normal.x) + std::fabs(normal.z) > 1e-3f) fallbackHeading_ = std::atan2(-normal.x, -normal.z) * hc::kRad2Deg;
  WallClimb();
  climbCollider = &wall;
}

void CoverShooterCustomPlayerHandler::powerKeys() {
  // The keyboard's and gamepad's way to the Rope and Web buttons: a rope only while its button
  // could be pressed (the aim is on something), as a finger would find it.
  if (hc::Input::getButtonDown("Rope")) {
    const hc::Button* button = UIManager::instance ? UIManager::instance->throwRope_Btn.get() : nullptr;
    if (!button || (button->interactable && button->gameObject().activeInHierarchy())) ShootRopeAnimation();
  }
  if (hc::Input::getButtonDown("Web")) ShootWeb();
}

void CoverShooterCustomPlayerHandler::runButton() {
  hc::GameObject* effect = runAPrticle_GB.get();
  hc::CharacterMotor* motor = GameManager::instance ? GameManager::instance->characterMotor.get() : nullptr;
  if (hc::Input::getButton("Run")) {
    if (hc::CapsuleCollider* c = destroyCollider.get()) c->setEnabled(true);
    if (effect) effect->setActive(true);
    if (motor) motor->moveMultiplier = kRunMultiplier;
  } else if (hc::Input::getButtonUp("Run")) {
    if (hc::CapsuleCollider* c = destroyCollider.get()) c->setEnabled(false);
    if (effect) effect->setActive(false);
    if (motor) motor->moveMultiplier = 1;
  }
}

void CoverShooterCustomPlayerHandler::onCollisionEnter(const hc::Collision& collision) {
  const hc::GameObject* other = collision.gameObject.get();
  if (!other) return;
  if (other->compareTag("WallClimb") && isRopeSliding)
    if (hc::Collider* wall = collision.collider.get())
      enterWall(*wall, collision.contacts.empty() ? hc::Vector3{} : collision.contacts.front().normal);
  if (other->compareTag("WallAngle")) wallAngleCollider = collision.collider;
}

void CoverShooterCustomPlayerHandler::onTriggerEnter(hc::Collider& other) {
  // The city's wall headings are thin trigger volumes in front of each face.
  if (other.compareTag("WallAngle") && other.getComponent<WallAngle>()) wallAngleCollider = &other;
  if (!other.compareTag("Objective Trigger")) return;
  GameManager* game = GameManager::instance.get();
  const LevelHandler* level = game ? game->activeLevelHandler.get() : nullptr;
  if (!level || level->levelType != LevelType::RescueChild) return;
  for (const hc::ObjectRef& child : game->childPickups) hc::setActiveIfSet(child, true);
}

// A rope thrown from a wall would turn the climber to the view and slide it along the wall, so
// the rope is for the street and roofs only.
void CoverShooterCustomPlayerHandler::ShootRopeAnimation() {
  if (isWallClimb) return;
  setLayerWeight(kRopeThrowLayer, 1);
  setBool("RopeShoot", true);
}

void CoverShooterCustomPlayerHandler::ShootRope() {
  if (isWallClimb) return;
  isRopeSliding = true;
  hc::logDebug("IsSliding True");
}

void CoverShooterCustomPlayerHandler::ShootWeb() {
  if (isShootingWeb) return;
  setLayerWeight(kWebShotLayer, 1);
  setBool("WebShoot", true);
  startSequence(&Self::DisableShootWebAnim);
  isShootingWeb = true;
}

void CoverShooterCustomPlayerHandler::InstantiateWeb() {
  const hc::Transform* point = webSpawnPoint.get();
  if (!point || !webTemplate) return;
  hc::spawn(webTemplate, point->position(), point->rotation());
}

hc::Sequence CoverShooterCustomPlayerHandler::DisableShootWebAnim() {
  co_await hc::Wait(kWebShotTime);
  setBool("WebShoot", false);
  setLayerWeight(kWebShotLayer, 0);
  isShootingWeb = false;
}

void CoverShooterCustomPlayerHandler::WallClimb() {
  if (isWallClimb) return;
  isRopeSliding = false;
  if (hc::LineRenderer* rope = m_LineRenderer.get()) rope->setEnabled(false);
  setLayerWeight(kRopeThrowLayer, 0);
  setBool("RopeShoot", false);
  enableFramework(false);
  if (hc::PhysicsBody* body = rB.get()) body->setKinematic(true);
  if (hc::CapsuleCollider* capsule = collider.get()) {
    capsule->setCenter({0, 0.56f, 0});
    capsule->setDirection(2);
  }
  transform().setEulerAngles({-90, climbingHeading(), 0});
  setLayerWeight(kWallClimbLayer, 1);
  setBool("WallClimbIdle", true);
  isWallClimb = true;
  hc::setActiveIfSet(coverShooter_Camera, false);
  hc::setActiveIfSet(wallClimb_Camera, true);
  transform().setPosition(raycastHit.point);
  if (UIManager* ui = UIManager::instance.get()) hc::setActiveIfSet(ui->shooter_Convert_BTN_ShooterMode, true);
  callLater(&Self::CheckRayCast_Bool_True, kFirstProbeDelay);
}

void CoverShooterCustomPlayerHandler::EnableCoverShooterPlayer() { leaveWall(kLeaveShift); }

void CoverShooterCustomPlayerHandler::leaveWall(hc::Vector3 shift) {
  if (UIManager* ui = UIManager::instance.get()) hc::setActiveIfSet(ui->shooter_Convert_BTN_ShooterMode, false);
  enableFramework(true);
  transform().setEulerAngles({0, heading(), 0});
  if (hc::PhysicsBody* body = rB.get()) body->setKinematic(false);
  if (hc::CapsuleCollider* capsule = collider.get()) {
    capsule->setCenter(standingCentre_);
    capsule->setDirection(1);
  }
  isWallClimb = false;
  setLayerWeight(kWallClimbLayer, 0);
  setBool("WallClimbIdle", false);
  hc::setActiveIfSet(coverShooter_Camera, true);
  hc::setActiveIfSet(wallClimb_Camera, false);
  checkLeftRight_rayCast = false;
  transform().setPosition(transform().position() + shift);
}

void CoverShooterCustomPlayerHandler::CheckRayCast_Bool_True() { checkLeftRight_rayCast = true; }

void CoverShooterCustomPlayerHandler::MovePlayerOnWalls(hc::Vector3 move) {
  transform().translate(move * (hc::Time::deltaTime() * wallMoveSpeed), hc::Space::Self);
}

void CoverShooterCustomPlayerHandler::setLayerWeight(int layer, float weight) {
  if (hc::AnimationController* a = m_Animator.get()) a->setLayerWeight(layer, weight);
}

void CoverShooterCustomPlayerHandler::setBool(const char* parameter, bool value) {
  if (hc::AnimationController* a = m_Animator.get()) a->setBool(parameter, value);
}

void CoverShooterCustomPlayerHandler::enableFramework(bool on) {
  for (const hc::Ref<hc::Script>& script : monoBehaviours)
    if (hc::Script* s = script.get(); s && s != this) s->setEnabled(on);
}

float CoverShooterCustomPlayerHandler::heading() const {
  // On a wall the forward points straight up and Euler angles lose the heading: the hero then
  // faces along its back-to-front axis, the opposite of its up.
  hc::Vector3 facing = transform().forward();
  if (facing.x * facing.x + facing.z * facing.z < 1e-4f) facing = transform().up() * (facing.y > 0 ? -1.0f : 1.0f);
  return std::atan2(facing.x, facing.z) * hc::kRad2Deg;
}

float CoverShooterCustomPlayerHandler::climbingHeading() const {
  if (const hc::Collider* c = wallAngleCollider.get())
    if (const WallAngle* angle = c->getComponent<WallAngle>()) return angle->yRotation;
  return fallbackHeading_;
}
