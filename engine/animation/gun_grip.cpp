/*
 * Each IK pass puts the left hand at an offset from the posed right hand and aims the look-at, by
 * setting goals on the AnimationController.
 */
#include "platform/animation.h"

namespace hc {

HC_REGISTER_COMPONENT(GunGrip);

void GunGrip::onIkPass(int) {
  auto* a = getComponent<AnimationController>();
  if (!a || !a->skeleton()) return;
  // -2 means not looked up yet; a miss stores -1 and is not retried.
  if (rightHand_ == -2) rightHand_ = a->skeleton()->jointIndex("RightHand");
  Transform& body = transform();
  if (rightHand_ >= 0 && gripWeight > 0) {
    a->setIkPosition(IkGoal::LeftHand, a->jointWorldPosition(rightHand_) + body.rotation() * supportOffset);
    a->setIkPositionWeight(IkGoal::LeftHand, gripWeight);
  }
  if (lookWeight > 0) {
    GameObject* target = aimTarget.get();
    a->setLookAtPosition(target ? target->transform().position()
                                : body.position() + body.forward() * 20 + Vector3{0, 1.5f, 0});
    a->setLookAtWeight(lookWeight);
  }
}

}  // namespace hc
