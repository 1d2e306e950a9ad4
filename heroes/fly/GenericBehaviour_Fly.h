// The base of the flying hero's locomotion behaviours: they take turns on one physics body under
// the manager (BasicBehaviour_Fly) on the same object, which calls their steps.
#pragma once

#include "platform/engine.h"

class BasicBehaviour_Fly;

class GenericBehaviour_Fly : public hc::Script {
  HC_COMPONENT(GenericBehaviour_Fly, hc::Script)
public:
  int speedFloat = 0;                           // identifier of "Speed"
  hc::Ref<BasicBehaviour_Fly> behaviourManager;  // the manager on the same object
  int behaviourCode = 0;                        // the same for every instance of a class, > 0
  bool canSprint = true;

  // Called by the manager while this behaviour acts (physics step / after-frame step), and when
  // another behaviour starts overriding it.
  virtual void LocalFixedUpdate() {}
  virtual void LocalLateUpdate() {}
  virtual void OnOverride() {}

  int GetBehaviourCode() const { return behaviourCode; }
  bool AllowSprint() const { return canSprint; }

  // A positive code made from a class name (FNV-1a, top bit cleared, never 0).
  static int codeOf(std::string_view className);

  void onCreated() override;

  static void reflect(hc::Reflector<GenericBehaviour_Fly>& r) {
    r.HC_FIELD(speedFloat).HC_FIELD(behaviourManager).HC_FIELD(behaviourCode).HC_FIELD(canSprint);
  }

protected:
  BasicBehaviour_Fly& manager() const { return *behaviourManager; }
};
