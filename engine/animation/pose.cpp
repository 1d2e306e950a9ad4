// The controller's pose: clips sampled per state, 1-D blends, cross-fades, masked layers, then
// two-bone IK for hands and feet and the look-at; finally the skinning palette. Buffers are
// sized when a skeleton is bound, so evaluating allocates nothing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/animation.h"
#include "platform/log.h"

namespace hc {
namespace {

// q and -q are the same rotation, so b is negated when the dot product is negative; the blend then
// takes the shorter way round. The result is normalised, because a straight blend between unit
// quaternions is shorter than one. If the sum cancels to zero, a is returned.
Quaternion nlerp(Quaternion a, Quaternion b, float t) {
  if (Quaternion::dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
  Quaternion q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
  float n = std::sqrt(Quaternion::dot(q, q));
  return n > 0 ? Quaternion{q.x / n, q.y / n, q.z / n, q.w / n} : a;
}

void mix(JointPose& into, const JointPose& with, float t) {
  into.position = Vector3::lerpUnclamped(into.position, with.position, t);
  into.rotation = nlerp(into.rotation, with.rotation, t);
}

// Equals the inverse only for unit quaternions, which is how applyIk uses it to turn a global
// rotation into a local one.
Quaternion conjugate(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }

// Where a 1-D blend stands: the motion below, the one above and the factor between them.
struct BlendPoint {
  int lower = 0, upper = 0;
  float factor = 0;
};

// Expects thresholds in rising order. With thresholds 0, 2 and 6, a value of 3 stops at k = 1 and
// gives f = (3 - 2) / (6 - 2) = 0.25, so motions 1 and 2 are mixed a quarter of the way. Values at
// or below the first threshold, and NaN, give motion 0 alone; values from the last one up give the
// last motion alone.
BlendPoint blendPoint(const AnimationStateDef& s, float value) {
  const auto& m = s.motions;
  if (m.size() < 2 || !(value > m.front().threshold)) return {};
  if (value >= m.back().threshold) return {int(m.size()) - 1, int(m.size()) - 1, 0};
  // The bound k + 2 keeps m[k + 1] in range. On exit the value lies at or above threshold k and
  // below threshold k + 1, so the division that follows never divides by zero, even when
  // neighbouring thresholds are equal.
  size_t k = 0;
  while (k + 2 < m.size() && value >= m[k + 1].threshold) ++k;
  float f = (value - m[k].threshold) / (m[k + 1].threshold - m[k].threshold);
  return {int(k), int(k) + 1, f};
}

// A single forward pass is enough because the skeleton stores parents before children. For the
// same reason a change to joint `from` can only affect that index and later ones, so the globals
// before it are reused as they stand.
void computeGlobals(const Skeleton& skeleton, const std::vector<JointPose>& local, std::vector<JointPose>& global,
                    size_t from = 0) {
  for (size_t j = from; j < local.size(); ++j) {
    int p = skeleton.joints[j].parent;
    if (p < 0) {
      global[j] = local[j];
    } else {
      const JointPose& g = global[size_t(p)];
      global[j].position = g.position + g.rotation * local[j].position;
      global[j].rotation = g.rotation * local[j].rotation;
    }
  }
}

// Row g serves ik_[g] and ikChains_[g], so the rows must stay in goal order, and each row runs
// from the root of the limb to its end.
constexpr const char* kIkJointNames[kIkGoalCount][3] = {
    {"LeftUpperArm", "LeftLowerArm", "LeftHand"},
    {"RightUpperArm", "RightLowerArm", "RightHand"},
    {"LeftUpperLeg", "LeftLowerLeg", "LeftFoot"},
    {"RightUpperLeg", "RightLowerLeg", "RightFoot"},
};
constexpr const char* kLookNames[4] = {"Spine", "Chest", "Neck", "Head"};
// The shares add up to 1, so at full weight the four joints together make the whole turn.
constexpr float kLookShare[4] = {0.2f, 0.25f, 0.2f, 0.35f};   // of the turn, up the chain

}  // namespace

void AnimationController::useSkeleton(std::shared_ptr<const Skeleton> skeleton, const GameObject* space) {
  // Updated before the early return, so the same skeleton can be given a new space without
  // resetting the pose.
  space_ = ObjectRef(space);
  if (skeleton == skeleton_) return;
  skeleton_ = std::move(skeleton);
  // Makes the next poseLayers call bindMotions again, since track tables and masks hold joint
  // indices of the old skeleton.
  boundMotions_ = nullptr;
  const size_t n = skeleton_ ? skeleton_->joints.size() : 0;
  for (auto* v : {&local_, &global_, &scratchA_, &scratchB_, &scratchC_}) v->assign(n, JointPose{});
  palette_.assign(n * 12, 0.0f);
  if (!skeleton_) return;
  for (int g = 0; g < kIkGoalCount; ++g)
    for (int k = 0; k < 3; ++k) ikChains_[g][k] = skeleton_->jointIndex(kIkJointNames[g][k]);
  for (int k = 0; k < 4; ++k) lookChain_[k] = skeleton_->jointIndex(kLookNames[k]);
  // Starting from the bind pose lets jointWorldPosition give a usable answer before the first
  // evaluation.
  for (size_t j = 0; j < n; ++j) local_[j] = skeleton_->joints[j].bind;
  computeGlobals(*skeleton_, local_, global_);
}

// Track-to-joint tables of every motion and the layers' masks, for this asset and skeleton.
void AnimationController::bindMotions() {
  // The joint indices of all motions lie end to end in motionJoints_, and bindings_[slot] holds
  // where a motion's part begins. Motions with 3 and 5 tracks start at 0 and 3, and the next one
  // at 8. Every slot must be below motionCount.
  const AnimationControllerAsset* a = asset_.get();
  boundMotions_ = a;
  bindings_.assign(size_t(a->motionCount), 0);
  motionJoints_.clear();
  // Masks start as all ones, so a layer that names no joints affects the whole skeleton.
  masks_.assign(a->layers.size(), std::vector<uint8_t>(skeleton_->joints.size(), 1));
  for (size_t l = 0; l < a->layers.size(); ++l) {
    const AnimationLayerDef& layer = a->layers[l];
    for (const AnimationStateDef& s : layer.states)
      for (const AnimationMotionDef& m : s.motions) {
        bindings_[size_t(m.slot)] = int(motionJoints_.size());
        std::vector<int> b = m.clip->bind(*skeleton_);
        motionJoints_.insert(motionJoints_.end(), b.begin(), b.end());
      }
    if (layer.mask.empty()) continue;
    std::vector<uint8_t>& mask = masks_[l];
    // From here the mask only admits what is named: each name lets in that joint and everything
    // below it. An unknown name adds nothing, so a layer whose names are all unknown moves no
    // joint.
    std::fill(mask.begin(), mask.end(), 0);
    for (const std::string& name : layer.mask) {
      int top = skeleton_->jointIndex(name);
      if (top < 0) {
        logWarning(this->name(), ": layer \"", layer.name, "\" of ", a->source, " masks joint \"", name,
                   "\", which skeleton ", skeleton_->source, " does not have");
        continue;
      }
      for (size_t j = 0; j < mask.size(); ++j)
        if (skeleton_->isUnder(int(j), top)) mask[j] = 1;
    }
  }
}

// Writes a full pose to `out`, starting from local_ so that joints without a track keep what the
// lower layers gave them. A blend uses scratchC_ for its second motion, so `out` must be another
// buffer.
void AnimationController::sampleState(int layer, int state, double time, JointPose* out) {
  const AnimationStateDef& s = asset_->layers[size_t(layer)].states[size_t(state)];
  const size_t n = skeleton_->joints.size();
  std::memcpy(static_cast<void*>(out), local_.data(), n * sizeof(JointPose));   // what lies underneath
  if (s.motions.empty()) return;
  // Clips run at the state's fraction of its length, so the motions of a blend keep in step.
  const double phase = time / double(s.length);
  auto sampleMotion = [&](const AnimationMotionDef& m, JointPose* into) {
    // data() + offset: a clip with no tracks binds no joints, and its offset may be the end.
    m.clip->sample(phase * double(m.clip->length), s.loop, motionJoints_.data() + bindings_[size_t(m.slot)], *skeleton_,
                   into);
  };
  if (s.blendParameter < 0) {
    sampleMotion(s.motions.front(), out);
    return;
  }
  BlendPoint b = blendPoint(s, params_[size_t(s.blendParameter)].f);
  sampleMotion(s.motions[size_t(b.lower)], out);
  // At a factor of 0 the upper motion would add nothing, so its sampling is skipped.
  if (b.factor <= 0) return;
  std::memcpy(static_cast<void*>(scratchC_.data()), local_.data(), n * sizeof(JointPose));
  sampleMotion(s.motions[size_t(b.upper)], scratchC_.data());
  for (size_t j = 0; j < n; ++j) mix(out[j], scratchC_[j], b.factor);
}

// After poseLayers the globals are current, so goals set between the two halves can be based on
// this pose's joint positions; finishPose then applies them.
void AnimationController::evaluatePose() {
  poseLayers();
  finishPose();
}

void AnimationController::poseLayers() {
  if (!skeleton_ || !asset_) return;
  if (boundMotions_ != asset_.get()) bindMotions();
  const Skeleton& sk = *skeleton_;
  const size_t n = sk.joints.size();
  // Each evaluation starts again from the bind pose, so blends and IK from the one before do not
  // build up.
  for (size_t j = 0; j < n; ++j) local_[j] = sk.joints[j].bind;
  for (size_t layer = 0; layer < layers_.size(); ++layer) {
    const AnimationLayerState& l = layers_[layer];
    const AnimationLayerDef& def = asset_->layers[layer];
    const float w = l.weight;
    // Written as a negated comparison so that a NaN weight also skips the layer.
    if (!(w > 0) || l.state < 0) continue;
    const bool fading = l.previousState >= 0;
    // Skipped only when no side of the fade has motions. If just one side is empty, sampleState
    // returns the pose underneath for it, and the layer fades in from or out to the layers below.
    if (def.states[size_t(l.state)].motions.empty() && (!fading || def.states[size_t(l.previousState)].motions.empty()))
      continue;
    sampleState(int(layer), l.state, l.time, scratchA_.data());
    if (fading) {
      sampleState(int(layer), l.previousState, l.previousTime, scratchB_.data());
      const float blend = std::clamp(l.blend(), 0.0f, 1.0f);
      for (size_t j = 0; j < n; ++j) {
        // The mix runs from the previous state to the current one: blend 0 shows the old state, 1
        // the new. The result goes back to scratchA_, so the masking step needs no separate case
        // for fades.
        JointPose p = scratchB_[j];
        mix(p, scratchA_[j], blend);
        scratchA_[j] = p;
      }
    }
    const std::vector<uint8_t>& mask = masks_[layer];
    for (size_t j = 0; j < n; ++j)
      if (mask[j]) {
        if (w >= 1) local_[j] = scratchA_[j];
        else mix(local_[j], scratchA_[j], w);
      }
  }
  computeGlobals(sk, local_, global_);
}

void AnimationController::finishPose() {
  if (!skeleton_ || !asset_) return;
  const Skeleton& sk = *skeleton_;
  const size_t n = sk.joints.size();
  applyIk();
  // The inverse bind takes a vertex from the bind pose into its joint's space, and the global pose
  // carries it to the new place. Only three rows of four are stored, because the last row of such
  // a matrix is 0, 0, 0, 1.
  for (size_t j = 0; j < n; ++j) {
    Matrix4x4 m = Matrix4x4::trs(global_[j].position, global_[j].rotation, Vector3::one()) * sk.inverseBind[j];
    float* row = &palette_[j * 12];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) row[r * 4 + c] = m(r, c);
  }
}

// Goals are in world space; the pose is in the skeleton's space.
void AnimationController::applyIk() {
  const Skeleton& sk = *skeleton_;
  GameObject* space = space_.get();
  // Without a space object, goals are taken as being in the skeleton's space already.
  Matrix4x4 toSkeleton = space ? space->transform().worldToLocalMatrix() : Matrix4x4::identity();
  Quaternion toSkeletonRotation = space ? Quaternion::inverse(space->transform().rotation()) : Quaternion::identity();
  for (int g = 0; g < kIkGoalCount; ++g) {
    const IkGoalState& goal = ik_[g];
    const int a = ikChains_[g][0], b = ikChains_[g][1], c = ikChains_[g][2];
    if (a < 0 || b < 0 || c < 0 || (!(goal.positionWeight > 0) && !(goal.rotationWeight > 0))) continue;
    JointPose &A = global_[size_t(a)], &B = global_[size_t(b)], &C = global_[size_t(c)];
    const Quaternion endRotation = C.rotation;
    if (goal.positionWeight > 0) {
      // A partial weight moves the target rather than the joints: at 0.5 the limb is solved for
      // the point halfway between the animated end and the goal.
      Vector3 target = Vector3::lerp(C.position, toSkeleton.multiplyPoint3x4(goal.position), goal.positionWeight);
      const float l1 = (B.position - A.position).length(), l2 = (C.position - B.position).length();
      Vector3 toTarget = target - A.position;
      // Keeps the three sides a real triangle, neither fully stretched nor fully folded. With two
      // bones of 0.3 and a target 0.9 away, d becomes 0.5994 and the limb reaches toward the
      // target without getting there.
      float d = std::clamp(toTarget.length(), std::max(1e-4f, std::fabs(l1 - l2) * 1.001f), (l1 + l2) * 0.999f);
      Vector3 dir = toTarget.length() > 1e-6f ? toTarget.normalized() : (C.position - A.position).normalized();
      // Keep the limb bending the way it bends now (elbows back, knees forward when straight).
      Vector3 bend = Vector3::projectOnPlane(B.position - A.position, dir);
      // A straight limb has no bend direction of its own to keep. The test g < 2 relies on the
      // arms being the first two rows of kIkJointNames.
      if (bend.length() < 1e-4f) bend = Vector3::projectOnPlane(g < 2 ? Vector3::back() : Vector3::forward(), dir);
      bend = bend.normalized();
      // Law of cosines for the angle at the upper joint. With l1 = l2 = d = 0.3 it gives 0.5, or
      // 60 degrees, so the middle joint lands 0.15 along the line to the target and about 0.26 to
      // the side.
      float cosA = std::clamp((l1 * l1 + d * d - l2 * l2) / (2 * l1 * d), -1.0f, 1.0f);
      float sinA = std::sqrt(1 - cosA * cosA);
      Vector3 middle = A.position + dir * (cosA * l1) + bend * (sinA * l1);
      Vector3 end = A.position + dir * d;
      Quaternion qa = Quaternion::fromToRotation(B.position - A.position, middle - A.position);
      A.rotation = qa * A.rotation;
      // Turning the upper bone carries the lower one along, so its end is first moved by qa; qb
      // then covers only the turn still missing at the middle joint.
      Vector3 endNow = middle + qa * (C.position - B.position);
      B.rotation = qa * B.rotation;
      Quaternion qb = Quaternion::fromToRotation(endNow - middle, end - middle);
      B.rotation = qb * B.rotation;
      // The solve worked on global rotations, but computeGlobals rebuilds those from local_, so
      // the result must be written back as locals. Each is taken relative to the joint before it
      // in the chain, which requires the middle joint to be a direct child of the upper one.
      int pa = sk.joints[size_t(a)].parent;
      Quaternion parent = pa >= 0 ? global_[size_t(pa)].rotation : Quaternion::identity();
      local_[size_t(a)].rotation = conjugate(parent) * A.rotation;
      local_[size_t(b)].rotation = conjugate(A.rotation) * B.rotation;
    }
    if (goal.rotationWeight > 0) {
      // Blends from the end's rotation before the limb was solved. When rotationWeight is 0 this
      // step is skipped and the hand or foot simply turns with its lower bone.
      Quaternion want = Quaternion::slerp(endRotation, toSkeletonRotation * goal.rotation, goal.rotationWeight);
      local_[size_t(c)].rotation = conjugate(B.rotation) * want;
    }
    // Refreshes the chain and whatever hangs from it, so later goals and the look-at start from
    // the solved pose.
    computeGlobals(sk, local_, global_, size_t(a));
  }
  if (!(lookAtWeight_ > 0) || lookChain_[3] < 0) return;
  const int head = lookChain_[3];
  Vector3 target = toSkeleton.multiplyPoint3x4(lookAtPosition_);
  Vector3 facing = global_[size_t(head)].rotation * Vector3::forward();
  Vector3 wanted = target - global_[size_t(head)].position;
  if (wanted.length() < 1e-4f) return;
  // One turn is worked out for the head and then shared out. At weight 1 a turn of 60 degrees
  // splits into 12, 15, 12 and 21. A missing joint's share is dropped, not passed on, so the head
  // then turns less.
  Quaternion turn = Quaternion::fromToRotation(facing, wanted);
  for (int k = 0; k < 4; ++k) {
    const int j = lookChain_[k];
    if (j < 0) continue;
    Quaternion part = Quaternion::slerp(Quaternion::identity(), turn, kLookShare[k] * lookAtWeight_);
    int p = sk.joints[size_t(j)].parent;
    Quaternion parent = p >= 0 ? global_[size_t(p)].rotation : Quaternion::identity();
    // The partial turn is made in skeleton space, hence the multiplication on the left, and then
    // converted to a local rotation. Globals are refreshed after each joint so the next one adds
    // its share to a pose already turned by those below.
    local_[size_t(j)].rotation = conjugate(parent) * (part * global_[size_t(j)].rotation);
    computeGlobals(sk, local_, global_, size_t(j));
  }
}

// Reads the globals as last computed, so the answer depends on whether IK has run yet. An unbound
// skeleton or an index out of range, including the -1 of a failed lookup, gives zero.
Vector3 AnimationController::jointWorldPosition(int joint) const {
  if (!skeleton_ || joint < 0 || size_t(joint) >= global_.size()) return Vector3::zero();
  GameObject* space = space_.get();
  Vector3 p = global_[size_t(joint)].position;
  return space ? space->transform().localToWorldMatrix().multiplyPoint3x4(p) : p;
}

}  // namespace hc
