/*
 * Swaps a street object for its flying copy, breaks it and puts it back. Trigger and collision
 * entries meet in contact, which chooses by tag: the outer volume frees the copy and lists it with
 * the tornado, the inner one also carries it and starts DestroyAfterTime, and a shot or the bike
 * calls Destroyed_By_Bullet. Both destruction paths pay coins, drop the broken pieces and raise
 * the event. Things other than gangsters and police cars then go through ResetAllThings, which
 * relies on the parent and poses saved in onFirstFrame.
 */
#include "world/EffectedByTornado.h"

#include <algorithm>
#include <string>

#include "gameplay/Constants.h"
#include "gameplay/GameManager.h"
#include "platform/animation.h"
#include "platform/input.h"
#include "ui/AudioManager.h"
#include "ui/UIManager.h"
#include "world/MyDamageManager.h"
#include "world/PoliceCarChaser.h"
#include "world/TornadoBehaviour.h"

HC_REGISTER_COMPONENT(EffectedByTornado);

void EffectedByTornado::reflect(hc::Reflector<EffectedByTornado>& r) {
  r.HC_FIELD(civilianType).HC_FIELD(enemyParent).HC_FIELD(Target).HC_FIELD(RotationSpeed)
      .HC_FIELD(parentMeshRenderers).HC_FIELD(thisMeshRenderers).HC_FIELD(parentSkinnedMeshRenderer)
      .HC_FIELD(thisSkinnedMeshRenderer).HC_FIELD(destroyedMesh).HC_FIELD(rB).HC_FIELD(parent)
      .HC_FIELD(_lookRotation).HC_FIELD(_direction).HC_FIELD(thisStartingPosition).HC_FIELD(thisStartingRotation)
      .HC_FIELD(destroyedMesh_StartingPosition).HC_FIELD(destroyedMesh_StartingRotation).HC_FIELD(_isCivilian)
      .HC_FIELD(_isEnemy).HC_FIELD(_isPoliceCar).HC_FIELD(_isObjective).HC_FIELD(onDestroy_Event)
      .HC_OP(Rotate).HC_OP(Destroyed_By_Bullet).HC_OP(DestroyAfterTime).HC_OP(ResetAllThings);
}

// ---------------------------------------------------------------- small steps

template <class R> static void showAll(const std::vector<hc::Ref<R>>& renderers, bool shown) {
  // Empty references in the list are skipped.
  for (const hc::Ref<R>& r : renderers)
    if (R* renderer = r.get()) renderer->setEnabled(shown);
}

void EffectedByTornado::showStreetObject(bool shown) {
  showAll(parentMeshRenderers, shown);
  showAll(parentSkinnedMeshRenderer, shown);
}

void EffectedByTornado::showCopy(bool shown) {
  showAll(thisMeshRenderers, shown);
  showAll(thisSkinnedMeshRenderer, shown);
}

void EffectedByTornado::setCollider(bool on) {
  for (hc::Collider* c : gameObject().getComponents<hc::Collider>()) c->setEnabled(on);
}

void EffectedByTornado::listInTornado() {
  TornadoBehaviour* tornado = TornadoBehaviour::instance.get();
  if (!tornado) return;
  auto& list = tornado->effectedByTornado;
  // The search keeps a thing that touches both volumes from being listed twice.
  if (std::find(list.begin(), list.end(), &transform()) == list.end()) list.emplace_back(&transform());
}

void EffectedByTornado::removeFromTornado() {
  TornadoBehaviour* tornado = TornadoBehaviour::instance.get();
  if (!tornado) return;
  auto& list = tornado->effectedByTornado;
  std::erase_if(list, [this](const hc::Ref<hc::Transform>& t) { return t == &transform(); });
}

void EffectedByTornado::painSound() const {
  AudioManager* audio = AudioManager::instance.get();
  if (!audio) return;
  // The type Other matches neither branch and stays silent.
  if (civilianType == CivilinaType::Male) audio->Play_Male_Pain_Audio();
  else if (civilianType == CivilinaType::Female) audio->Play_Female_Pain_Audio();
}

void EffectedByTornado::payCoins() const {
  const int32_t total = Constants::TotalCoins() + kCoinReward;
  // The total is stored before the label is looked up, so the reward counts even with no UI to
  // show it.
  Constants::TotalCoins(total);
  if (UIManager* ui = UIManager::instance.get())
    if (hc::Text* coins = ui->playerCoinText.get()) coins->text = std::to_string(total);
}

void EffectedByTornado::dropBrokenPieces() {
  if (hc::GameObject* pieces = destroyedMesh.get()) {
    pieces->setActive(true);
    // Detached so that the pieces stay where they broke while the copy goes back to its place;
    // ResetAllThings attaches them again.
    pieces->transform().setParent(nullptr);
  }
}

// ---------------------------------------------------------------- engine steps

void EffectedByTornado::onActivated() {
  rB = getComponent<hc::PhysicsBody>();
  // Kinematic holds the copy still against gravity and forces until Rotate releases it.
  if (hc::PhysicsBody* body = rB.get()) body->setKinematic(true);
  showAll(thisMeshRenderers, false);
  // An enemy keeps its skinned renderers as they are and records its parent object instead.
  // DestroyAfterTime needs that gangster later, when the copy's parent is the tornado's carrier.
  if (!_isEnemy) showAll(thisSkinnedMeshRenderer, false);
  else if (hc::Transform* p = transform().parent()) enemyParent = &p->gameObject();
}

void EffectedByTornado::onFirstFrame() {
  // The parent and local pose are recorded because contact and both destruction paths detach or
  // move the copy.
  parent = transform().parent();
  thisStartingPosition = transform().localPosition();
  thisStartingRotation = transform().localRotation();
  if (hc::GameObject* pieces = destroyedMesh.get()) {
    destroyedMesh_StartingPosition = pieces->transform().localPosition();
    destroyedMesh_StartingRotation = pieces->transform().localRotation();
  }
  // A Target that is already assigned wins; the game manager's tornado is only the fallback.
  if (!Target)
    if (GameManager* gm = GameManager::instance.get())
      if (hc::GameObject* tornado = gm->tornadoPlayer.get()) Target = &tornado->transform();
}

// A developer key: every victim on screen breaks at once.
void EffectedByTornado::onFrame() {
  if (hc::Input::getKeyDown(hc::Key::Space)) Destroyed_By_Bullet();
}

void EffectedByTornado::onTriggerEnter(hc::Collider& other) { contact(other.gameObject()); }

// Solid shots and the bike reach us as collisions rather than trigger entries.
void EffectedByTornado::onCollisionEnter(const hc::Collision& hit) {
  if (hit.gameObject) contact(*hit.gameObject);
}

void EffectedByTornado::contact(const hc::GameObject& other) {
  if (other.compareTag("TornadoOuter")) {
    Rotate();
    listInTornado();
    if (hc::PhysicsBody* body = rB.get()) body->setUseGravity(false);
  }
  if (other.compareTag("TornadoInner")) {
    // Must come before the copy moves under the carrier: Rotate looks for the gangster's animator
    // and the police chaser on the current parent.
    Rotate();
    if (TornadoBehaviour* tornado = TornadoBehaviour::instance.get()) {
      listInTornado();
      if (hc::Transform* carrier = tornado->actualPlayer.get()) transform().setParent(carrier);
      startSequence(DestroyAfterTime());
      // With its colliders off, the carried copy starts no further contacts while the destruction
      // waits its 2.5 seconds.
      setCollider(false);
      if (hc::PhysicsBody* body = rB.get()) body->setUseGravity(false);
    }
  }
  if (other.compareTag("PlayerBike") || other.compareTag("WebShoot") || other.compareTag("Bullet")) Destroyed_By_Bullet();
}

// ---------------------------------------------------------------- operations

void EffectedByTornado::Rotate() {
  if (hc::PhysicsBody* body = rB.get()) body->setKinematic(false);
  if (const hc::Transform* to = Target.get()) {
    _direction = (to->position() - transform().position()).normalized();
    _lookRotation = hc::Quaternion::lookRotation(_direction);
    // RotationSpeed is the share of the turn made per call, not a rate: at 0.5, a copy facing 90
    // degrees away from the tornado ends 45 degrees away.
    transform().setRotation(hc::Quaternion::slerp(transform().rotation(), _lookRotation, RotationSpeed));
  }
  showStreetObject(false);
  showCopy(true);
  // Animation passes from the gangster, now hidden, to the copy that has just been shown.
  if (_isEnemy) {
    if (hc::Transform* p = transform().parent())
      if (auto* a = p->gameObject().getComponent<hc::AnimationController>()) a->setEnabled(false);
    if (auto* own = getComponent<hc::AnimationController>()) own->setEnabled(true);
  }
  if (_isPoliceCar)
    if (hc::Transform* p = transform().parent())
      if (auto* chaser = p->gameObject().getComponent<PoliceCarChaser>()) chaser->setEnabled(false);
}

hc::Sequence EffectedByTornado::DestroyAfterTime() {
  co_await hc::Wait(kCarriedDestructionDelay);
  // If the tornado has gone during the wait, the sequence ends with no payment, event or restore.
  if (!TornadoBehaviour::instance) co_return;
  if (_isEnemy) {
    if (hc::GameObject* gangster = enemyParent.get()) {
      if (auto* damage = gangster->getComponent<MyDamageManager>()) {
        // ApplyDamage subtracts damageTaken, so raising it first makes one call lethal: the
        // default health of 100 drops to -900. A disabled manager ignores the call.
        damage->damageTaken = kLethalDamage;
        damage->ApplyDamage();
      }
      gangster->setActive(true);
    }
    removeFromTornado();
  }
  if (_isPoliceCar) {
    showAll(parentMeshRenderers, false);
    showAll(thisMeshRenderers, false);
    removeFromTornado();
  }
  painSound();
  transform().setParent(nullptr);
  if (hc::PhysicsBody* body = rB.get()) body->setUseGravity(true);
  dropBrokenPieces();
  onDestroy_Event.invoke();
  if (_isObjective)
    if (GameManager* gm = GameManager::instance.get()) gm->Check_If_Current_Level_Complete();
  payCoins();
  // Gangsters and police cars are not restored, so they skip the reset and its innocent kill.
  if (!_isEnemy && !_isPoliceCar) startSequence(ResetAllThings(false));
}

void EffectedByTornado::Destroyed_By_Bullet() {
  if (_isEnemy) return;   // gangsters take shots through their damage receiver
  payCoins();
  showStreetObject(false);
  // A police car shows neither version, only its broken pieces if it has them.
  if (!_isPoliceCar) showCopy(true);
  if (_isObjective)
    if (GameManager* gm = GameManager::instance.get()) gm->Check_If_Current_Level_Complete();
  painSound();
  transform().setParent(nullptr);
  dropBrokenPieces();
  // Keeps later shots from reaching contact until ResetAllThings switches the colliders on again.
  setCollider(false);
  if (!_isPoliceCar) startSequence(ResetAllThings(true));
  if (hc::PhysicsBody* body = rB.get()) body->setUseGravity(false);
  onDestroy_Event.invoke();
}

// Works in three stages divided by waits: the kill is counted and the hidden copy goes home, then
// the street object returns with the colliders, and last the pieces rejoin the copy.
hc::Sequence EffectedByTornado::ResetAllThings(bool destroyedByBullet) {
  if (_isObjective) co_return;   // objectives stay destroyed
  if (GameManager* gm = GameManager::instance.get()) {
    gm->totalInnocentKills += 1;
    gm->Raise_Wanted_Level();
  }
  showCopy(false);
  if (!destroyedByBullet) removeFromTornado();
  if (hc::PhysicsBody* body = rB.get()) body->setKinematic(true);
  // Parent first, pose second: the saved values are local to this parent and would mean another
  // place under a different one.
  transform().setParent(parent.get(), false);
  transform().setLocalPosition(thisStartingPosition);
  transform().setLocalRotation(thisStartingRotation);

  // A civilian is back after 25 seconds and other things after 6; the pieces follow 2 seconds
  // later, at 27 or 8.
  co_await hc::Wait(_isCivilian ? kCivilianRestoreDelay : kRestoreDelay);
  showStreetObject(true);
  // Hidden while still detached, so their move back under the copy is not seen.
  if (hc::GameObject* pieces = destroyedMesh.get()) pieces->setActive(false);
  setCollider(true);

  co_await hc::Wait(kPiecesReattachDelay);
  if (hc::GameObject* pieces = destroyedMesh.get()) {
    pieces->transform().setParent(&transform(), false);
    pieces->transform().setLocalPosition(destroyedMesh_StartingPosition);
    pieces->transform().setLocalRotation(destroyedMesh_StartingRotation);
    // Clears the speed left from this break, so that the next one starts from rest.
    if (auto* body = pieces->getComponent<hc::PhysicsBody>()) body->setVelocity(hc::Vector3::zero());
  }
}
