#include <algorithm>
#include <cmath>

#include "platform/animation.h"
#include "platform/physics.h"

namespace hc {

HC_REGISTER_COMPONENT(FootPlanting);

void FootPlanting::onIkPass(int) {
  auto* a = getComponent<AnimationController>();
  if (!a || !a->skeleton() || !(weight > 0)) return;
  const Skeleton& sk = *a->skeleton();
  if (feet_[0] == -2) {
    const char* names[2] = {"LeftFoot", "RightFoot"};
    for (int k = 0; k < 2; ++k) {
      feet_[k] = sk.jointIndex(names[k]);
      // The bind height of the ankle in the skeleton's space is its height above the soles.
      float y = 0;
      for (int j = feet_[k]; j >= 0; j = sk.joints[size_t(j)].parent) y += sk.joints[size_t(j)].bind.position.y;
      ankle_[k] = std::max(0.0f, y);
    }
  }
  const IkGoal goals[2] = {IkGoal::LeftFoot, IkGoal::RightFoot};
  for (int k = 0; k < 2; ++k) {
    if (feet_[k] < 0) continue;
    const Vector3 foot = a->jointWorldPosition(feet_[k]);
    RaycastHit hit;
    const Vector3 from = foot + Vector3{0, reach + ankle_[k], 0};
    if (!Physics::raycast(from, Vector3::down(), hit, 2 * reach + ankle_[k], groundLayers, QueryTriggers::Ignore)) continue;
    const float above = foot.y - ankle_[k] - hit.point.y;   // sole height over the ground
    // A foot in the ground always comes out; one above it is planted less the higher it is.
    const float w = weight * (above <= 0 ? 1.0f : std::clamp(1 - above / reach, 0.0f, 1.0f));
    if (!(w > 0)) continue;
    a->setIkPosition(goals[k], {foot.x, hit.point.y + ankle_[k], foot.z});
    a->setIkPositionWeight(goals[k], w);
  }
}

}  // namespace hc
