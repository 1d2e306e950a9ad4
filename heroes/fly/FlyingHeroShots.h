// The flying hero's two shots, from its on-screen Web Shoot and Fire buttons (and the "Web" and
// "Fire" keys): a web thrown from the hand along the view, with a lockout between webs, and a
// beam along the aim that strikes the first city thing within reach the way the shooter's gun
// does. Both raise the arm in the aim pose for a moment.
#pragma once

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"

class FlyingHeroShots : public hc::Script {
  HC_COMPONENT(FlyingHeroShots, hc::Script)
public:
  static constexpr float kRange = 100;    // metres of the beam, as the shooter's gun reaches

  hc::Template webTemplate;               // carries WebShoot, tagged "WebShoot"
  hc::Ref<hc::Transform> hand;            // webs and the beam leave here
  hc::Ref<hc::Transform> aimCamera;       // its position and forward are the aim
  hc::Ref<hc::LineRenderer> beam;         // drawn from the hand to where the shot ends
  hc::Template impact;                    // spawned where the beam strikes; may be empty
  hc::Ref<hc::AudioSource> shotAudio;     // may be empty: a silent shot
  float webLockout = 2.06f;               // seconds before the next web, as the shooter's
  float fireInterval = 0.25f;             // seconds between two beams
  float beamTime = 0.08f;                 // seconds the beam stays drawn
  float aimPoseTime = 0.6f;               // seconds the arm stays raised after a shot
  float impactForce = 6;                  // impulse on a loose body the beam strikes (N s)
  bool isShootingWeb = false;
  hc::RaycastHit myHit;                   // the last beam's hit on the city

  void ShootWeb();
  void Fire();
  hc::Sequence WebLockout();

  void onFirstFrame() override;
  void onFrame() override;
  void onLateFrame() override;

  static void reflect(hc::Reflector<FlyingHeroShots>& r) {
    r.HC_FIELD(webTemplate).HC_FIELD(hand).HC_FIELD(aimCamera).HC_FIELD(beam).HC_FIELD(impact)
        .HC_FIELD(shotAudio).HC_FIELD(webLockout).HC_FIELD(fireInterval).HC_FIELD(beamTime)
        .HC_FIELD(aimPoseTime).HC_FIELD(impactForce).HC_FIELD(isShootingWeb)
        .HC_OP(ShootWeb).HC_OP(Fire).HC_OP(WebLockout);
  }

private:
  hc::Vector3 aimOrigin() const;
  hc::Vector3 aimDirection() const;
  void raiseArm(hc::Vector3 aim);

  double lastFire_ = -1e9;      // game time of the last beam
  float beamLeft_ = 0;          // seconds the beam is still drawn
  float poseLeft_ = 0;          // seconds the aim pose is still held
  int aimBool_ = 0;
};
