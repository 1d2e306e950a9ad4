// The flying hero's behaviour manager: reads the movement input, feeds the animation, tests for
// ground, handles sprinting and its field of view, and lets the right behaviour act in every
// physics step and after every frame.
//
// Who acts: the current behaviour (the default unless another took the turn from it), unless
// behaviours override it; a temporary lock (a jump) suspends the overrides while it is held.
#pragma once

#include <string>
#include <vector>

#include "heroes/fly/GenericBehaviour_Fly.h"
#include "heroes/fly/ThirdPersonOrbitCamBasic.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/physics.h"

class BasicBehaviour_Fly : public hc::Script {
  HC_COMPONENT(BasicBehaviour_Fly, hc::Script)
public:
  hc::Ref<hc::Transform> playerCamera;   // the camera that follows the hero
  float turnSmoothing = 0.06f;           // share of each turn per physics step
  float sprintFOV = 100;                 // degrees
  std::string sprintButton = "Sprint";
  float h = 0, v = 0;
  int currentBehaviour = 0;
  int defaultBehaviour = 0;
  int behaviourLocked = 0;               // 0: free
  hc::Vector3 lastDirection;
  hc::Ref<hc::AnimationController> anim;
  hc::Ref<ThirdPersonOrbitCamBasic> camScript;
  bool sprint = false;
  bool changedFOV = false;
  int hFloat = 0, vFloat = 0;
  std::vector<hc::Ref<GenericBehaviour_Fly>> behaviours;             // in subscription order
  std::vector<hc::Ref<GenericBehaviour_Fly>> overridingBehaviours;   // in the order they began
  hc::Ref<hc::PhysicsBody> rBody;
  int groundedBool = 0;
  hc::Vector3 colExtents;                // half size of the collider's bounds when created

  float GetH() const { return h; }
  float GetV() const { return v; }
  ThirdPersonOrbitCamBasic* GetCamScript() const { return camScript.get(); }
  hc::PhysicsBody* GetRigidBody() const { return rBody.get(); }
  hc::AnimationController* GetAnim() const { return anim.get(); }
  int GetDefaultBehaviour() const { return defaultBehaviour; }

  void SubscribeBehaviour(GenericBehaviour_Fly* behaviour);
  void RegisterDefaultBehaviour(int behaviourCode);
  void RegisterBehaviour(int behaviourCode);
  void UnregisterBehaviour(int behaviourCode);
  bool IsCurrentBehaviour(int behaviourCode) const { return behaviourCode == currentBehaviour; }
  bool OverrideWithBehaviour(GenericBehaviour_Fly* behaviour);
  bool RevokeOverridingBehaviour(GenericBehaviour_Fly* behaviour);
  bool IsOverriding(const GenericBehaviour_Fly* behaviour = nullptr) const;
  void LockTempBehaviour(int behaviourCode);
  void UnlockTempBehaviour(int behaviourCode);
  bool GetTempLockStatus(int behaviourCodeIgnoreSelf = 0) const;
  virtual bool IsSprinting() const;
  bool CanSprint() const;
  bool IsMoving() const { return h != 0 || v != 0; }
  bool IsHorizontalMoving() const { return h != 0; }
  hc::Vector3 GetLastDirection() const { return lastDirection; }
  void SetLastDirection(hc::Vector3 direction) { lastDirection = direction; }
  void Repositioning();
  bool IsGrounded() const;

  void onCreated() override;
  void onFrame() override;
  void onPhysicsStep() override;
  void onLateFrame() override;

  static void reflect(hc::Reflector<BasicBehaviour_Fly>& r) {
    r.HC_FIELD(playerCamera).HC_FIELD(turnSmoothing).HC_FIELD(sprintFOV).HC_FIELD(sprintButton).HC_FIELD(h)
        .HC_FIELD(v).HC_FIELD(currentBehaviour).HC_FIELD(defaultBehaviour).HC_FIELD(behaviourLocked)
        .HC_FIELD(lastDirection).HC_FIELD(anim).HC_FIELD(camScript).HC_FIELD(sprint).HC_FIELD(changedFOV)
        .HC_FIELD(hFloat).HC_FIELD(vFloat).HC_FIELD(behaviours).HC_FIELD(overridingBehaviours).HC_FIELD(rBody)
        .HC_FIELD(groundedBool).HC_FIELD(colExtents).HC_OP(Repositioning);
  }

private:
  // Steps 2 and 3 of the physics step (and the after-frame step): whom to call.
  template <class Step> bool runActing(Step step);
};
