/*
 * Movement and sprint input is read once a frame into shared fields, which then drive the
 * animation, the field of view and the behaviours' own steps. Physics and late steps go through
 * runActing, which picks the behaviours whose code equals currentBehaviour, or the overriding ones
 * when there are some and no lock is held. Behaviours subscribe first, then claim or give up the
 * turn by code. With nobody acting, the manager turns gravity on and brings the body level itself.
 */
#include "heroes/fly/BasicBehaviour_Fly.h"

#include <algorithm>

#include "heroes/fly/ThirdPersonOrbitCamBasic.h"
#include "platform/input.h"

HC_REGISTER_COMPONENT(BasicBehaviour_Fly);

using hc::Vector3;

// Clears both lists, so a behaviour has to subscribe after this has run; FlyBehaviour does so in
// its onFirstFrame.
void BasicBehaviour_Fly::onCreated() {
  behaviours.clear();
  overridingBehaviours.clear();
  anim = getComponent<hc::AnimationController>();
  rBody = getComponent<hc::PhysicsBody>();
  if (hc::Transform* cam = playerCamera.get()) camScript = cam->getComponent<ThirdPersonOrbitCamBasic>();
  hFloat = hc::AnimationController::parameterId("H");
  vFloat = hc::AnimationController::parameterId("V");
  groundedBool = hc::AnimationController::parameterId("Grounded");
  // Measured once, so the ground test keeps its radius when FlyBehaviour later lays the capsule
  // down.
  if (auto* col = getComponent<hc::Collider>()) colExtents = col->bounds().extents;
}

void BasicBehaviour_Fly::onFrame() {
  h = hc::Input::getAxis("Horizontal");
  v = hc::Input::getAxis("Vertical");
  const float dt = hc::Time::deltaTime();
  if (auto* a = anim.get()) {
    a->setFloat(hFloat, h, 0.1f, dt);
    a->setFloat(vFloat, v, 0.1f, dt);
  }
  sprint = hc::Input::getButton(sprintButton);
  // Needs h, v and sprint from this frame, hence after the reads above. changedFOV remembers a
  // widened view, so ResetFOV is called once when the sprint ends and not on every frame.
  if (IsSprinting()) {
    changedFOV = true;
    if (auto* c = camScript.get()) c->SetFOV(sprintFOV);
  } else if (changedFOV) {
    if (auto* c = camScript.get()) c->ResetFOV();
    changedFOV = false;
  }
  if (auto* a = anim.get()) a->setBool(groundedBool, IsGrounded());
}

// The result is true only when a current behaviour acted. Overriding ones leave it false, so the
// caller has to check that list itself before deciding that nobody acted.
template <class Step> bool BasicBehaviour_Fly::runActing(Step step) {
  bool anyActive = false;
  if (behaviourLocked > 0 || overridingBehaviours.empty()) {
    // Walking by index with a fresh size check stays valid if a step adds to the list; iterators
    // would not.
    for (size_t i = 0; i < behaviours.size(); ++i) {
      GenericBehaviour_Fly* b = behaviours[i].get();
      if (b && b->isActiveAndEnabled() && b->GetBehaviourCode() == currentBehaviour) {
        anyActive = true;
        step(*b);
      }
    }
  } else {
    // Overriding behaviours act whether or not they are enabled: they asked for the turn.
    for (size_t i = 0; i < overridingBehaviours.size(); ++i)
      if (GenericBehaviour_Fly* b = overridingBehaviours[i].get()) step(*b);
  }
  return anyActive;
}

void BasicBehaviour_Fly::onPhysicsStep() {
  const bool anyActive = runActing([](GenericBehaviour_Fly& b) { b.LocalFixedUpdate(); });
  if (!anyActive && overridingBehaviours.empty()) {
    if (auto* body = rBody.get()) body->setUseGravity(true);
    Repositioning();
  }
}

void BasicBehaviour_Fly::onLateFrame() {
  runActing([](GenericBehaviour_Fly& b) { b.LocalLateUpdate(); });
}

void BasicBehaviour_Fly::SubscribeBehaviour(GenericBehaviour_Fly* behaviour) { behaviours.emplace_back(behaviour); }

void BasicBehaviour_Fly::RegisterDefaultBehaviour(int behaviourCode) {
  currentBehaviour = defaultBehaviour = behaviourCode;
}

void BasicBehaviour_Fly::RegisterBehaviour(int behaviourCode) {
  // The turn is taken only from the default, so the first claimant keeps it: with default 5, a
  // claim by 7 succeeds and a later one by 9 is ignored until 7 unregisters.
  if (currentBehaviour == defaultBehaviour) currentBehaviour = behaviourCode;
}

void BasicBehaviour_Fly::UnregisterBehaviour(int behaviourCode) {
  if (currentBehaviour == behaviourCode) currentBehaviour = defaultBehaviour;
}

bool BasicBehaviour_Fly::OverrideWithBehaviour(GenericBehaviour_Fly* behaviour) {
  if (IsOverriding(behaviour)) return false;
  // Only the first override displaces the current behaviour, so OnOverride is not repeated when
  // further ones join.
  if (overridingBehaviours.empty()) {
    for (auto& ref : behaviours) {
      GenericBehaviour_Fly* b = ref.get();
      if (b && b->isActiveAndEnabled() && IsCurrentBehaviour(b->GetBehaviourCode())) {
        b->OnOverride();
        break;
      }
    }
  }
  overridingBehaviours.emplace_back(behaviour);
  return true;
}

bool BasicBehaviour_Fly::RevokeOverridingBehaviour(GenericBehaviour_Fly* behaviour) {
  auto it = std::find(overridingBehaviours.begin(), overridingBehaviours.end(), hc::Ref<GenericBehaviour_Fly>(behaviour));
  if (it == overridingBehaviours.end()) return false;
  overridingBehaviours.erase(it);
  return true;
}

bool BasicBehaviour_Fly::IsOverriding(const GenericBehaviour_Fly* behaviour) const {
  if (!behaviour) return !overridingBehaviours.empty();
  return std::find(overridingBehaviours.begin(), overridingBehaviours.end(), hc::Ref<GenericBehaviour_Fly>(behaviour)) !=
         overridingBehaviours.end();
}

void BasicBehaviour_Fly::LockTempBehaviour(int behaviourCode) {
  // The first holder keeps the lock, and only the same code can release it.
  if (behaviourLocked == 0) behaviourLocked = behaviourCode;
}

void BasicBehaviour_Fly::UnlockTempBehaviour(int behaviourCode) {
  if (behaviourLocked == behaviourCode) behaviourLocked = 0;
}

bool BasicBehaviour_Fly::GetTempLockStatus(int behaviourCodeIgnoreSelf) const {
  // True when someone else holds the lock: with 7 holding it, asking as 7 gives false, asking as 5
  // or with the default 0 gives true.
  return behaviourLocked != 0 && behaviourLocked != behaviourCodeIgnoreSelf;
}

bool BasicBehaviour_Fly::IsSprinting() const { return sprint && IsMoving() && CanSprint(); }

bool BasicBehaviour_Fly::CanSprint() const {
  // Asks every subscribed behaviour, acting or not, as well as the overriding ones; a single
  // refusal stops the sprint.
  for (const auto& list : {&behaviours, &overridingBehaviours})
    for (const auto& ref : *list)
      if (const GenericBehaviour_Fly* b = ref.get(); b && !b->AllowSprint()) return false;
  return true;
}

void BasicBehaviour_Fly::Repositioning() {
  if (lastDirection == Vector3::zero()) return;
  // The flattening is stored, so the climb or dive is dropped from lastDirection for later calls
  // too.
  lastDirection.y = 0;
  // Straight up or down leaves nothing to turn towards: the body keeps its heading.
  if (lastDirection.sqrLength() < 1e-8f) return;
  hc::PhysicsBody* body = rBody.get();
  if (!body) return;
  const hc::Quaternion target = hc::Quaternion::lookRotation(lastDirection);
  // Closes a fixed share of the remaining angle: at 0.06, a 90 degree turn moves 5.4 degrees in
  // the first step and less in each one after.
  body->moveRotation(hc::Quaternion::slerp(body->rotation(), target, turnSmoothing));
}

bool BasicBehaviour_Fly::IsGrounded() const {
  // The sphere starts 2r above the position and travels r + 0.2, so its lowest point ends 0.2
  // below the position whatever r is. With r = 0.5 the centre goes from 1.0 down to 0.3.
  const float r = colExtents.x;
  if (r <= 0) return false;
  hc::RaycastHit hit;
  // Trigger volumes are not ground: a level trigger under the hero would hold it "grounded".
  return hc::Physics::sphereCast(transform().position() + Vector3::up() * (r * 2), r, Vector3::down(), hit, r + 0.2f,
                                 hc::LayerMask::everything(), hc::QueryTriggers::Ignore);
}
