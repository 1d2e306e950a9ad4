// A gangster: stands with its gun lowered until the hero enters its detection sphere, then chases
// the hero over the navigation mesh, stops within attack distance, turns to face it and fires at
// a fixed rate; the shooting animation's event spawns the bullets.
#pragma once

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/physics.h"

class MyDamageManager;

class GangsterAI : public hc::Script {
  HC_COMPONENT(GangsterAI, hc::Script)
public:
  hc::Ref<hc::AnimationController> m_Animator;
  hc::Ref<hc::Transform> rightHand_IK_POS;
  hc::Ref<hc::Transform> leftHand_IK_POS;
  hc::Template enemyBullet;
  hc::Ref<hc::Transform> bulletPosition;       // the muzzle
  float bulletSpeed = 100;                     // metres per second
  float bulletRateOfFire = 1.5f;               // seconds between shots
  hc::Ref<hc::NavigationAgent> agent;
  float moveSpeed = 3.5f;
  float rotationSpeed = 5;
  float followDistance = 12;
  float attackDistance = 9;
  bool isPlayerDetected = false;
  bool isStartShooting = false;
  hc::Ref<hc::Transform> target;
  hc::Ref<hc::PhysicsBody> enemyBulletRigidbody;
  bool startDetecting = false;
  float fireRate = 1.5f;                       // seconds since the last shot
  hc::Quaternion _lookRotation;
  hc::Vector3 _direction;
  hc::Ref<hc::AudioSource> shootAudio_Source;
  hc::Ref<MyDamageManager> m_DamageManager;
  bool isAnimator_IK = false;
  hc::Ref<hc::AudioSource> bulletsAudioSource;

  static constexpr float kDetectionDelay = 3;  // seconds after the first frame

  void onFirstFrame() override;
  void onTriggerEnter(hc::Collider& other) override;
  void onFrame() override;
  void onIkPass(int layer) override;

  hc::Sequence StartDetetcing();
  void Shoot();
  void ShootBullet();

  static void reflect(hc::Reflector<GangsterAI>& r);

private:
  void run();
  void aimAndFire();
};
