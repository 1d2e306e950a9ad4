/*
 * Fires two weapons from independent timers while their flags are set, and reveals mission pickups
 * when the bike enters tagged triggers. When a timer reaches its rate, a copy of the weapon's
 * template is spawned at the launch point, given speed along its own forward axis, and the point's
 * flash plays. A trigger's tag has an effect only in the level type it is paired with.
 */
#include "heroes/Bike_Flying_Shooting.h"

#include "gameplay/GameManager.h"
#include "platform/render.h"

HC_REGISTER_COMPONENT(Bike_Flying_Shooting);

namespace {
// The flash at a launch point plays when the point (or a child of it) carries one.
void flashAt(hc::Transform& point) {
  if (auto* flash = point.gameObject().getComponentInChildren<hc::ParticleSystem>()) flash->Play();
}
}  // namespace

namespace {
constexpr float kFriendRevealDelay = 2;   // seconds of game time

const LevelHandler* activeLevel() {
  const GameManager* gm = GameManager::instance.get();
  return gm ? gm->activeLevelHandler.get() : nullptr;
}
}  // namespace

void Bike_Flying_Shooting::onFrame() {
  const float dt = hc::Time::deltaTime();
  // The timer keeps its value after release: with 1.0 s gathered of 1.5, the next hold fires after
  // 0.5 s. By default both timers start full, so the first press fires without a delay.
  if (isStartShooting_Bullet) {
    fireRate += dt;
    if (fireRate >= bulletRateOfFire) {
      ShootBullet();
      // Zeroed rather than reduced by the rate, so a long frame gives one shot and not a burst
      // afterwards.
      fireRate = 0;
    }
  }
  if (isStartShooting_Missile) {
    fireRateMissile += dt;
    if (fireRateMissile >= missileRateOfFire) {
      ShootMissile();
      fireRateMissile = 0;
    }
  }
}

void Bike_Flying_Shooting::ShootBullet() {
  if (bulletPosition.empty()) return;   // the scene gives at least one muzzle
  // Advances before use: from index 0 with three muzzles the order is 1, 2, 0. An empty muzzle
  // entry still uses up its turn.
  index = (index + 1) % int(bulletPosition.size());
  hc::Transform* muzzle = bulletPosition[size_t(index)].get();
  if (!muzzle || !enemyBullet) return;
  hc::GameObject* copy = hc::spawn(enemyBullet, muzzle->position(), muzzle->rotation());
  if (!copy) return;
  enemyBulletRigidbody = copy->getComponent<hc::PhysicsBody>();
  if (auto* body = enemyBulletRigidbody.get()) body->setVelocity(copy->transform().forward() * bulletSpeed);
  flashAt(*muzzle);
  if (auto* audio = bulletAudioSource.get()) audio->play();
}

void Bike_Flying_Shooting::ShootMissile() {
  hc::Transform* point = missilePosition.get();
  if (!point || !missile) return;
  hc::GameObject* copy = hc::spawn(missile, point->position(), point->rotation());
  if (!copy) return;
  missileRigidbody = copy->getComponent<hc::PhysicsBody>();
  if (auto* body = missileRigidbody.get()) body->setVelocity(copy->transform().forward() * missileSpeed);
  flashAt(*point);
}

void Bike_Flying_Shooting::onTriggerEnter(hc::Collider& other) {
  // A level found here also proves that GameManager::instance is set, which the loop over the
  // children relies on.
  const LevelHandler* level = activeLevel();
  if (!level) return;
  if (other.gameObject().compareTag("Second Trigger") && level->levelType == LevelType::PickUpFriend)
    startSequence(Wait());
  if (other.gameObject().compareTag("Objective Trigger") && level->levelType == LevelType::RescueChild)
    for (const hc::ObjectRef& child : GameManager::instance->childPickups)
      if (hc::GameObject* o = child.get()) o->setActive(true);
}

hc::Sequence Bike_Flying_Shooting::Wait() {
  co_await hc::Wait(kFriendRevealDelay);
  // Looked up after the wait, because the pickup may have gone in the meantime.
  if (hc::GameObject* friendObject = friendPickup.get()) friendObject->setActive(true);
}
