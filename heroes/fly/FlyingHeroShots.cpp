#include "heroes/fly/FlyingHeroShots.h"

#include "heroes/city_hits.h"
#include "heroes/fly/BasicBehaviour_Fly.h"
#include "platform/input.h"

HC_REGISTER_COMPONENT(FlyingHeroShots);

using hc::Vector3;

void FlyingHeroShots::onFirstFrame() {
  aimBool_ = hc::AnimationController::parameterId("Aim");
  if (hc::LineRenderer* line = beam.get()) line->setEnabled(false);
}

void FlyingHeroShots::onFrame() {
  // Desktop keys; the on-screen buttons call the operations directly. A click on a button that
  // also reads as the mouse's "Fire" gives one beam: the interval holds the second.
  if (hc::Input::getButtonDown("Web")) ShootWeb();
  if (hc::Input::getButtonDown("Fire")) Fire();
}

void FlyingHeroShots::onLateFrame() {
  const float dt = hc::Time::deltaTime();
  if (beamLeft_ > 0 && (beamLeft_ -= dt) <= 0)
    if (hc::LineRenderer* line = beam.get()) line->setEnabled(false);
  // The aim behaviour writes "Aim" every frame from its own input; after it has, a recent shot
  // keeps the arm up until the controller's update, which comes after this step.
  if (poseLeft_ > 0) {
    poseLeft_ -= dt;
    if (auto* a = getComponent<hc::AnimationController>()) a->setBool(aimBool_, true);
  }
}

Vector3 FlyingHeroShots::aimOrigin() const {
  if (const hc::Transform* cam = aimCamera.get()) return cam->position();
  return hand ? hand->position() : transform().position();
}

Vector3 FlyingHeroShots::aimDirection() const {
  if (const hc::Transform* cam = aimCamera.get()) return cam->forward();
  return transform().forward();
}

void FlyingHeroShots::raiseArm(Vector3 aim) {
  // The hero turns to what it shoots at (hovering, it may face the camera) and keeps that
  // heading when the stick is let go. Its orbit camera may be its child: the view stays put.
  aim.y = 0;
  if (aim.sqrLength() > 1e-6f) {
    aim = aim.normalized();
    hc::Transform* cam = aimCamera.get();
    const Vector3 camAt = cam ? cam->position() : Vector3::zero();
    const hc::Quaternion camFacing = cam ? cam->rotation() : hc::Quaternion::identity();
    transform().setRotation(hc::Quaternion::lookRotation(aim, Vector3::up()));
    if (cam && cam->isChildOf(transform())) {
      cam->setPosition(camAt);
      cam->setRotation(camFacing);
    }
    if (auto* manager = getComponent<BasicBehaviour_Fly>()) manager->SetLastDirection(aim);
  }
  poseLeft_ = aimPoseTime;
  if (auto* a = getComponent<hc::AnimationController>()) a->setBool(aimBool_, true);
}

void FlyingHeroShots::ShootWeb() {
  if (isShootingWeb || !webTemplate) return;
  raiseArm(aimDirection());   // first: the hand turns with the hero
  const hc::Transform* from = hand.get();
  const Vector3 at = from ? from->position() : transform().position();
  // The web finds the main camera itself and flies along its view; the flying hero's camera is
  // that camera while this form is in control.
  const hc::Quaternion facing = hc::Quaternion::lookRotation(aimDirection(), Vector3::up());
  if (!hc::spawn(webTemplate, at, facing)) return;
  isShootingWeb = true;
  startSequence(&Self::WebLockout);
}

hc::Sequence FlyingHeroShots::WebLockout() {
  co_await hc::Wait(webLockout);
  isShootingWeb = false;
}

void FlyingHeroShots::Fire() {
  const double now = hc::Time::time();
  if (now - lastFire_ < double(fireInterval)) return;
  lastFire_ = now;
  const Vector3 origin = aimOrigin();
  const Vector3 direction = aimDirection().normalized();
  raiseArm(direction);
  // The aim starts at the camera behind the hero: the hero's own capsule is passed through, and
  // so are trigger volumes (detection zones are not things), as with the shooter's gun.
  myHit = {};
  for (const hc::RaycastHit& hit :
       hc::Physics::raycastAll(origin, direction, kRange, hc::LayerMask::everything(), hc::QueryTriggers::Ignore)) {
    const hc::Collider* c = hit.collider.get();
    if (c && !c->transform().isChildOf(transform())) {
      myHit = hit;
      break;
    }
  }

  const hc::Collider* struck = myHit.collider.get();
  const Vector3 end = struck ? myHit.point : origin + direction * kRange;
  if (hc::LineRenderer* line = beam.get()) {
    if (line->positionCount() != 2) line->setPositionCount(2);
    line->setPosition(0, hand ? hand->position() : transform().position());
    line->setPosition(1, end);
    line->setEnabled(true);
    beamLeft_ = beamTime;
  }
  if (hc::AudioSource* audio = shotAudio.get()) audio->play();
  if (!struck) return;

  if (impact) hc::spawn(impact, myHit.point, hc::Quaternion::fromToRotation(Vector3::up(), myHit.normal));
  if (hc::PhysicsBody* body = myHit.body.get(); body && !body->isKinematic())
    body->addForceAtPosition(direction * impactForce, myHit.point, hc::ForceMode::Impulse);
  // What the shooter's gun does to a city thing, the beam does too.
  strikeCityThing(struck->gameObject());
}
