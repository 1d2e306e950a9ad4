// The flying motorbike's weapons, on the bike body: a gun that fires from its muzzles in turn and
// a missile launcher, each firing at a fixed rate while its on-screen button is held. It also
// reveals the pickups of the levels it is sent to: the friend, the children.
#pragma once

#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"

class Bike_Flying_Shooting : public hc::Script {
  HC_COMPONENT(Bike_Flying_Shooting, hc::Script)
public:
  hc::Template enemyBullet;                        // the bike's bullet (a physics body)
  std::vector<hc::Ref<hc::Transform>> bulletPosition;   // muzzles, used in turn; at least one
  hc::Ref<hc::PhysicsBody> enemyBulletRigidbody;   // the last bullet fired
  float bulletSpeed = 100;                         // m/s
  float bulletRateOfFire = 1.5f;                   // seconds between bullets
  float fireRate = 1.5f;                           // time accumulated towards the next bullet
  bool isStartShooting_Bullet = false;
  hc::Template missile;                            // a physics body with MissileExplosion
  hc::Ref<hc::Transform> missilePosition;
  hc::Ref<hc::PhysicsBody> missileRigidbody;       // the last missile fired
  float missileSpeed = 50;
  float missileRateOfFire = 1;
  float fireRateMissile = 1;
  bool isStartShooting_Missile = false;
  hc::Ref<hc::AudioSource> bulletAudioSource;      // may be empty: a silent gun
  hc::ObjectRef friendPickup;
  int index = 0;                                   // muzzle used last

  void OnButtonDown() { isStartShooting_Bullet = true; }
  void OnButtonUp() { isStartShooting_Bullet = false; }
  void OnButtonDown_Missile() { isStartShooting_Missile = true; }
  void OnButtonUp_Missile() { isStartShooting_Missile = false; }
  void ShootBullet();
  void ShootMissile();

  void onFrame() override;
  void onTriggerEnter(hc::Collider& other) override;

  // Shows the friend pickup two seconds (game time) after the bike reached the second trigger.
  hc::Sequence Wait();

  static void reflect(hc::Reflector<Bike_Flying_Shooting>& r) {
    r.HC_FIELD(enemyBullet).HC_FIELD(bulletPosition).HC_FIELD(enemyBulletRigidbody).HC_FIELD(bulletSpeed)
        .HC_FIELD(bulletRateOfFire).HC_FIELD(fireRate).HC_FIELD(isStartShooting_Bullet).HC_FIELD(missile)
        .HC_FIELD(missilePosition).HC_FIELD(missileRigidbody).HC_FIELD(missileSpeed).HC_FIELD(missileRateOfFire)
        .HC_FIELD(fireRateMissile).HC_FIELD(isStartShooting_Missile).HC_FIELD(bulletAudioSource)
        .HC_FIELD(friendPickup).HC_FIELD(index)
        .HC_OP(OnButtonDown).HC_OP(OnButtonUp).HC_OP(OnButtonDown_Missile).HC_OP(OnButtonUp_Missile)
        .HC_OP(ShootBullet).HC_OP(ShootMissile).HC_OP(Wait);
  }
};
