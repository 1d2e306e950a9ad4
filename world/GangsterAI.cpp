/*
 * Takes a gangster from waiting through chasing to firing. Two flags gate it: StartDetetcing sets
 * one after a delay, and onTriggerEnter sets the other together with the target. After that
 * onFrame compares the distance to the target with attackDistance and calls run or aimAndFire.
 * Shoot halts the agent and starts the shooting sound and animation, while ShootBullet separately
 * spawns and launches the projectile. isStartShooting holds the firing state between frames until
 * run clears it.
 */
#include "world/GangsterAI.h"

#include "gameplay/GameManager.h"
#include "world/MyDamageManager.h"

HC_REGISTER_COMPONENT(GangsterAI);

void GangsterAI::reflect(hc::Reflector<GangsterAI>& r) {
  r.HC_FIELD(m_Animator).HC_FIELD(rightHand_IK_POS).HC_FIELD(leftHand_IK_POS).HC_FIELD(enemyBullet)
      .HC_FIELD(bulletPosition).HC_FIELD(bulletSpeed).HC_FIELD(bulletRateOfFire).HC_FIELD(agent).HC_FIELD(moveSpeed)
      .HC_FIELD(rotationSpeed).HC_FIELD(followDistance).HC_FIELD(attackDistance).HC_FIELD(isPlayerDetected)
      .HC_FIELD(isStartShooting).HC_FIELD(target).HC_FIELD(enemyBulletRigidbody).HC_FIELD(startDetecting)
      .HC_FIELD(fireRate).HC_FIELD(_lookRotation).HC_FIELD(_direction).HC_FIELD(shootAudio_Source)
      .HC_FIELD(m_DamageManager).HC_FIELD(isAnimator_IK).HC_FIELD(bulletsAudioSource)
      .HC_OP(StartDetetcing).HC_OP(Shoot).HC_OP(ShootBullet);
}

void GangsterAI::onFirstFrame() {
  bulletsAudioSource = getComponent<hc::AudioSource>();
  // Both names refer to one audio source, so the sounds of Shoot and ShootBullet play through the
  // same component.
  shootAudio_Source = bulletsAudioSource;
  if (hc::NavigationAgent* a = agent.get(); a && a->isOnNavMesh()) a->setSpeed(moveSpeed);
  if (hc::AnimationController* animator = m_Animator.get()) animator->setBool("Idle", true);
  m_DamageManager = getComponent<MyDamageManager>();
  startSequence(StartDetetcing());
}

hc::Sequence GangsterAI::StartDetetcing() {
  // Only acting is delayed: a hero who enters the sphere during these seconds is still recorded,
  // and the chase begins when they end.
  co_await hc::Wait(kDetectionDelay);
  startDetecting = true;
}

void GangsterAI::onTriggerEnter(hc::Collider& other) {
  const hc::GameObject& hero = other.gameObject();
  if (!hero.compareTag("Player") && !hero.compareTag("PlayerBike")) return;
  isPlayerDetected = true;
  target = &other.transform();
  // The detection sphere has done its work; the gangster never forgets the hero.
  for (hc::SphereCollider* sphere : gameObject().getComponents<hc::SphereCollider>())
    if (sphere->isTrigger()) sphere->setEnabled(false);
  // The manager of a gangster without isAddForce switches itself off on its first frame, so hits
  // start to count here.
  if (MyDamageManager* damage = m_DamageManager.get()) damage->setEnabled(true);
}

void GangsterAI::onFrame() {
  if (!startDetecting || !isPlayerDetected) return;
  // A dead gangster neither runs nor fires, also when the tornado kill leaves its object active.
  if (const MyDamageManager* d = m_DamageManager.get(); d && d->enabled() && d->currentHealth <= 0) return;
  hc::Transform* t = target.get();
  if (!t || !t->gameObject().activeInHierarchy()) {
    // The hero changed form: follow the one in control now.
    GameManager* gm = GameManager::instance.get();
    hc::GameObject* hero = gm ? gm->activePlayer.get() : nullptr;
    // With no active player the target becomes null, and the lookup is tried again on the next
    // frame.
    target = hero ? &hero->transform() : nullptr;
    t = target.get();
    if (!t) return;
  }
  // With the default distances of 12 and 9, a hero at 15 or 10 is chased and one at 8 is fired at.
  const float d = hc::Vector3::distance(transform().position(), t->position());
  if (d > followDistance && d > attackDistance) run();
  else if (d < followDistance) {
    if (d > attackDistance) run();
    else isStartShooting = true;
  }
  if (isStartShooting) aimAndFire();
}

// Uses target without a test, so it may be called only after onFrame has made sure of one.
void GangsterAI::run() {
  isStartShooting = false;
  if (hc::NavigationAgent* a = agent.get()) {
    if (a->isOnNavMesh()) {
      // Shoot leaves the agent stopped at speed 0; both must be undone before it can move again.
      a->setSpeed(moveSpeed);
      a->setStopped(false);
      a->setDestination(target->position());
    }
  }
  if (hc::AnimationController* animator = m_Animator.get()) {
    animator->setBool("Idle", false);
    animator->setBool("Run", true);
    animator->setBool("Shoot", false);
  }
}

void GangsterAI::aimAndFire() {
  _direction = (target->position() - transform().position()).normalized();
  _lookRotation = hc::Quaternion::lookRotation(_direction);
  // Turns by a share of the remaining angle: at 0.02 s per frame and a rotationSpeed of 5 that is
  // a tenth, so the turn slows as it closes in.
  const hc::Quaternion turned =
      hc::Quaternion::slerp(transform().rotation(), _lookRotation, hc::Time::deltaTime() * rotationSpeed);
  transform().setRotation(hc::Quaternion::euler(0, turned.eulerAngles().y, 0));   // stays upright
  // Counts time only while aiming. It starts at 1.5, equal to the default bulletRateOfFire, so the
  // first shot comes on the first aiming frame and the next 1.5 seconds later.
  fireRate += hc::Time::deltaTime();
  if (fireRate >= bulletRateOfFire) {
    Shoot();
    fireRate = 0;
  }
}

void GangsterAI::Shoot() {
  hc::NavigationAgent* a = agent.get();
  // Off the mesh there is no shot at all: neither the sound nor the animation starts.
  if (!a || !a->isOnNavMesh()) return;
  if (hc::AudioSource* s = shootAudio_Source.get()) s->play();
  a->setSpeed(0);
  a->setStopped(true);
  // Drops the remaining speed at once, so that the gangster does not slide while shooting.
  a->setVelocity(hc::Vector3::zero());
  if (hc::AnimationController* animator = m_Animator.get()) {
    animator->setBool("Idle", false);
    animator->setBool("Run", false);
    animator->setBool("Shoot", true);
  }
}

void GangsterAI::ShootBullet() {
  hc::Transform* muzzle = bulletPosition.get();
  if (!muzzle) return;
  hc::GameObject* bullet = hc::spawn(enemyBullet, muzzle->position(), muzzle->rotation());
  if (!bullet) return;
  // Must come before the velocity is set, which follows the bullet's forward direction; without a
  // target the bullet flies along the muzzle.
  if (hc::Transform* t = target.get()) bullet->transform().lookAt(t->position());
  enemyBulletRigidbody = bullet->getComponent<hc::PhysicsBody>();
  if (hc::PhysicsBody* body = enemyBulletRigidbody.get()) body->setVelocity(bullet->transform().forward() * bulletSpeed);
  if (hc::AudioSource* s = bulletsAudioSource.get()) s->play();
}

void GangsterAI::onIkPass(int) {
  hc::AnimationController* animator = m_Animator.get();
  if (!isAnimator_IK || !animator) return;
  // Each hand is handled alone, so a gangster may have a goal for just one.
  if (hc::Transform* right = rightHand_IK_POS.get()) {
    animator->setIkPosition(hc::IkGoal::RightHand, right->position());
    animator->setIkPositionWeight(hc::IkGoal::RightHand, 1);
  }
  if (hc::Transform* left = leftHand_IK_POS.get()) {
    animator->setIkPosition(hc::IkGoal::LeftHand, left->position());
    animator->setIkPositionWeight(hc::IkGoal::LeftHand, 1);
  }
}
