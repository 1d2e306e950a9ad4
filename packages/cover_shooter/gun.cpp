/*
 * Fires the inventory's current weapon with ray casts. onFrame fades the tracer, notices a weapon
 * change, advances the reload and then fires as many shots as the fire rate allows; fireShot
 * chooses origin and aim, and fireBullet traces one pellet, deals damage and calls the shot
 * listeners. Ammunition lives in the inventory's weapon entry, while the cooldown and reload
 * timers belong to the gun and are shared by its weapons.
 */
#include <cmath>

#include "platform/audio.h"
#include "platform/cover_shooter.h"
#include "platform/render.h"

namespace hc {

HC_REGISTER_COMPONENT(Gun);

namespace {
constexpr float kSwitchDelay = 0.25f;   // seconds to bring a newly equipped weapon up

bool belongsTo(const Collider& c, const GameObject* root) {
  if (!root) return false;
  const Transform* t = &c.transform();
  const Transform* r = &root->transform();
  return t == r || t->isChildOf(*r);
}
}  // namespace

void Gun::onFirstFrame() {
  input_ = getComponentInParent<CharacterInput>();
  inventory_ = getComponentInParent<CharacterInventory>();
  GameObject* root = inventory_ ? &inventory_->gameObject() : &gameObject();
  root_ = root->ref();
  animator_ = root->getComponentInChildren<AnimationController>();
  // The xorshift in random01 would stay at 0 forever from a zero state, so a zero seed becomes 1.
  rng_ = seed ? uint32_t(seed) : 1u;
  if (LineRenderer* line = tracer.get()) line->setEnabled(false);
  if (!inventory_) logWarning(gameObject().path(), ": Gun has no CharacterInventory to take its weapon from");
}

float Gun::random01() {
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  return float(rng_ & 0xffffff) / float(0xffffff);
}

float Gun::currentSpread() const {
  const CharacterInventory* inv = inventory_.get();
  const WeaponSpec* w = inv ? inv->currentWeapon() : nullptr;
  if (!w) return 0;
  const CharacterInput* in = input_.get();
  const bool aimed = in && in->isActiveAndEnabled() && in->intent().aim;
  return aimed ? w->aimedSpread : w->spread;
}

float Gun::reloadProgress() const { return reloadTotal_ > 0 && reloadLeft_ > 0 ? 1 - reloadLeft_ / reloadTotal_ : 1; }

void Gun::reload() {
  CharacterInventory* inv = inventory_.get();
  WeaponSpec* w = inv ? inv->currentWeapon() : nullptr;
  if (!w || reloadLeft_ > 0 || w->ammo >= w->magazine) return;
  // This starts the timer; onFrame fills the magazine when it runs out. The 0.01 floor keeps the
  // timer above zero, which is what marks a reload as running.
  reloadTotal_ = reloadLeft_ = std::max(0.01f, w->reloadTime);
}

void Gun::addShotListener(const Component& owner, std::function<void(const ShotInfo&)> listener) {
  listeners_.push_back({Ref<Component>(&owner), std::move(listener)});
}

Vector3 Gun::spreadDirection(Vector3 aim, float degrees) {
  aim = aim.normalized();
  if (degrees <= 0) return aim;
  // Uniform over the cone's disc: the square root keeps the centre from crowding.
  const float theta = degrees * std::sqrt(random01()) * kPi / 180.0f;
  const float phi = random01() * 2 * kPi;
  Vector3 side = Vector3::cross(Vector3::up(), aim).normalized();
  // Aiming straight up or down makes the cross product zero; a fixed sideways axis serves then.
  if (side == Vector3::zero()) side = Vector3::right();
  const Vector3 up = Vector3::cross(aim, side);
  return (aim * std::cos(theta) + (side * std::cos(phi) + up * std::sin(phi)) * std::sin(theta)).normalized();
}

void Gun::onFrame() {
  const float dt = Time::deltaTime();
  if (tracerLeft_ > 0) {
    tracerLeft_ -= dt;
    if (LineRenderer* line = tracer.get()) {
      if (tracerLeft_ <= 0) line->setEnabled(false);
      else line->startWidth = line->endWidth = 0.035f * tracerLeft_ / std::max(0.001f, tracerTime);
    }
  }
  CharacterInventory* inv = inventory_.get();
  WeaponSpec* weapon = inv ? inv->currentWeapon() : nullptr;
  if (!weapon || dt <= 0) return;   // paused: no shot leaves
  static constexpr int kRifle = AnimationController::parameterId("Rifle");
  if (AnimationController* a = animator_.get(); a && a->asset() && a->hasParameter(kRifle)) a->setBool(kRifle, weapon->twoHanded);
  // The index is polled, so a change by key, by equip or by other code is caught alike.
  // equippedSeen_ below zero marks the first weapon seen, which has no delay.
  if (inv->current != equippedSeen_) {
    if (equippedSeen_ >= 0) cooldown_ = std::max(cooldown_, kSwitchDelay);
    equippedSeen_ = inv->current;
    reloadLeft_ = 0;   // a reload does not carry over to another weapon
  }
  if (reloadLeft_ > 0) {
    reloadLeft_ -= dt;
    if (reloadLeft_ <= 0) {
      reloadLeft_ = 0;
      weapon->ammo = weapon->magazine;
    }
  }
  CharacterInput* input = input_.get();
  const bool fromInput = input && input->isActiveAndEnabled();
  if (fromInput && input->intent().reload) {
    input->intent().reload = false;
    reload();
  }
  const bool held = triggerFromCode_ || (fromInput && input->intent().fire);
  // The first shot leaves in the frame of the press; after it the time owed carries over, and a
  // long frame fires several: the rate holds whatever the frame time.
  if (cooldown_ > 0) cooldown_ -= dt;
  // At 10 shots per second and a frame of 0.25 s, a cooldown of 0.1 falls to -0.15, and two shots
  // bring it back to 0.05. An empty magazine starts a reload and ends the loop.
  while (held && reloadLeft_ <= 0 && cooldown_ <= 0) {
    if (weapon->ammo <= 0) {
      reload();
      break;
    }
    fireShot(*weapon);
    cooldown_ += 1.0f / std::max(0.01f, weapon->fireRate);
  }
  // Time below zero can remain when the trigger is up, during a reload or on an empty magazine;
  // dropping it stops the next press from firing extra shots.
  if (cooldown_ < 0) cooldown_ = 0;
}

void Gun::fireShot(WeaponSpec& weapon) {
  const Transform& self = transform();
  const GameObject* m = muzzle.get();
  const Vector3 muzzlePoint = m ? m->transform().position() : self.position() + Vector3(0, 1.4f, 0);
  Vector3 origin = muzzlePoint;
  Vector3 aim = m ? m->transform().forward() : self.forward();
  if (hasAimPoint_) {
    aim = aimPoint_ - muzzlePoint;
  } else if (const GameObject* source = aimSource.get()) {
    // Here the ray leaves from the aim source, not the muzzle, so the hit lies where the source
    // points; the tracer is still drawn from the muzzle.
    origin = source->transform().position();
    aim = source->transform().forward();
  }
  const float spread = currentSpread();
  for (int i = 0; i < std::max(1, weapon.pellets); ++i) fireBullet(weapon, origin, spreadDirection(aim, spread), muzzlePoint);
  // One round is spent however many pellets flew.
  --weapon.ammo;
  ++shotsFired_;
  static constexpr int kShoot = AnimationController::parameterId("Shoot");
  if (AnimationController* a = animator_.get(); a && a->asset() && a->hasParameter(kShoot)) a->setTrigger(kShoot);
  if (ParticleSystem* flash = muzzleFlash.get()) flash->Play();
  if (AudioSource* sound = shotSound.get(); sound && sound->isActiveAndEnabled()) sound->playOneShot(sound->clip);
}

void Gun::fireBullet(const WeaponSpec& weapon, Vector3 origin, Vector3 direction, Vector3 muzzlePoint) {
  ShotInfo info{origin, direction, {}, weapon.damage};
  const GameObject* root = root_.get();
  // All hits are fetched because the ray may first cross the shooter's own colliders, which are
  // skipped; the next one counts, so hits must come nearest first.
  for (const RaycastHit& h : Physics::raycastAll(origin, direction, weapon.range, hitMask, QueryTriggers::Ignore)) {
    const Collider* c = h.collider.get();
    if (!c || belongsTo(*c, root)) continue;
    info.hit = h;
    break;
  }
  Vector3 end = origin + direction * weapon.range;
  if (const Collider* c = info.hit.collider.get()) {
    end = info.hit.point;
    // Health is looked for up the hierarchy, so a collider on a limb hurts the whole character.
    if (CharacterHealth* health = c->gameObject().getComponentInParent<CharacterHealth>())
      health->takeDamageAt(weapon.damage, info.hit.point);
    if (ParticleSystem* impact = impactEffect.get()) {
      impact->transform().setPosition(info.hit.point + info.hit.normal * 0.02f);
      impact->transform().setRotation(Quaternion::fromToRotation(Vector3::up(), info.hit.normal));
      impact->Emit(6);
    }
  }
  if (LineRenderer* line = tracer.get()) {
    line->useWorldSpace = true;
    // One line serves all pellets, so the last pellet's path is the one left showing.
    line->setPositionCount(2);
    line->setPosition(0, muzzlePoint);
    line->setPosition(1, end);
    line->setEnabled(true);
    tracerLeft_ = tracerTime;
  }
  lastShot_ = info;
  // The hook, after the gun's own hit test; listeners whose owner has gone are dropped.
  for (size_t i = 0; i < listeners_.size();) {
    if (!listeners_[i].owner) {
      // The next entry slides into slot i, so i stays put.
      listeners_.erase(listeners_.begin() + long(i));
      continue;
    }
    listeners_[i].call(info);
    ++i;
  }
}

void Gun::onDeactivated() {
  // A trigger held by code must not resume firing on reactivation; ammunition, cooldown and a
  // running reload are kept.
  triggerFromCode_ = false;
  if (LineRenderer* line = tracer.get()) line->setEnabled(false);
  tracerLeft_ = 0;
}

}  // namespace hc
