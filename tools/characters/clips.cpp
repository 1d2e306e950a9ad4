// The humanoid clips: cycles written as functions of their phase, one-shot moves as hand-tuned
// key poses eased into each other. Angles in degrees on the humanoid skeleton (bind: standing,
// arms down): +X pitch swings a hanging limb backwards and bends the spine forward, so a thigh
// raised in front is negative, a bent knee positive, a bent elbow negative; arms lift sideways by
// roll (left arm negative, right positive).
#include "tools/characters/clips.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace gen {
namespace {

// One moment of the whole body: a pitch, yaw and roll in degrees for each joint, indexed by the
// joint constants, and an offset of the root. Poses stay in this form while they are set, added
// and blended; writeClips turns them into quaternions at the very end.
struct Pose {
  Vector3 e[JointCount];
  Vector3 root;
  // Replaces all three angles, so an omitted y or z goes to 0 and wipes out what an earlier call
  // put there. Use add to keep the joint's other angles.
  Pose& set(int j, float x, float y = 0, float z = 0) {
    e[j] = {x, y, z};
    return *this;
  }
  Pose& add(int j, float x, float y = 0, float z = 0) {
    e[j] += Vector3{x, y, z};
    return *this;
  }
};

// Blends the angles as plain numbers, not along the shortest rotation: from -155 to -120 the
// halfway value is -137.5. Key poses should therefore keep an angle's numbers close to each other
// and not jump by a full turn. t is not clamped here; ease already keeps it within 0 to 1.
Pose lerpPose(const Pose& a, const Pose& b, float t) {
  Pose p;
  for (int j = 0; j < JointCount; ++j) p.e[j] = Vector3::lerpUnclamped(a.e[j], b.e[j], t);
  p.root = Vector3::lerpUnclamped(a.root, b.root, t);
  return p;
}

// Smoothstep: the slope is 0 at both ends, so a move starts and stops softly at each key. A
// quarter of the way in time gives 0.0625 * 2.5 = 0.156 of the way in pose.
float ease(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Arms relaxed at the sides, the base of most poses.
Pose relaxed() {
  // Sets the arms and hands alone; poses built on this one inherit the slight elbow bend of -12
  // unless they set the lower arms themselves.
  Pose p;
  p.set(LUpperArm, 2, 0, -7).set(RUpperArm, 2, 0, 7);
  p.set(LLowerArm, -12).set(RLowerArm, -12);
  p.set(LHand, 0, 0, 4).set(RHand, 0, 0, -4);
  return p;
}

// Legs and arms of a gait cycle: `stride` thigh swing, `knee` swing-knee lift, `arm` swing.
Pose gait(float phase, float stride, float knee, float arm, float elbow, float lean, float bob, float lift) {
  // One phase from 0 to 1 is a full cycle of two steps. The right leg and arm use s and c with the
  // opposite sign, which puts them half a cycle behind the left.
  const float p = phase * 2 * kPi, s = std::sin(p), c = std::cos(p);
  Pose q = relaxed();
  // Negative pitch is forward, so the left thigh is furthest in front at phase 0.25 and furthest
  // back at 0.75.
  const float tl = -stride * s, tr = stride * s;
  // The knee term peaks at phase 0, where the left thigh swings forward through the vertical and
  // the foot has to clear the ground: 6 + 42 = 48 degrees in Walk. At phase 0.5 the leg moves back
  // under the body and only the 6 remain. The lift term raises the heel while the thigh is behind,
  // up to 25 degrees in Sprint.
  const float kl = 6 + knee * std::pow(std::max(0.0f, c), 2.0f) + lift * std::max(0.0f, -s);
  const float kr = 6 + knee * std::pow(std::max(0.0f, -c), 2.0f) + lift * std::max(0.0f, s);
  // Takes back part of the forward lean that the hips pass on to the legs.
  q.set(LUpperLeg, tl - lean * 0.6f, -4, -2).set(RUpperLeg, tr - lean * 0.6f, 4, 2);
  q.set(LLowerLeg, kl).set(RLowerLeg, kr);
  // The foot turns against 55% of the combined thigh and knee pitch, which keeps the sole nearer
  // to level. In Walk at phase 0 that is -(0 + 48) * 0.55 = -26.4 for the left foot.
  q.set(LFoot, -(tl + kl) * 0.55f + 4 * s).set(RFoot, -(tr + kr) * 0.55f - 4 * s);
  // Toes bend only while their thigh is behind the body, as the foot pushes off.
  q.set(LToes, std::max(0.0f, tl) * -0.3f).set(RToes, std::max(0.0f, tr) * -0.3f);
  // Hips, spine and chest take 0.4, 0.35 and 0.25 of the lean, which add up to the whole; neck and
  // head give back 0.7 of it so the gaze stays up. The yaws work the same way: 7 - 9 - 5 = -7
  // turns the shoulders as far one way as the hips turn the other.
  q.set(Hips, lean * 0.4f, 7 * s, 2.5f * std::cos(2 * p));
  q.set(Spine, lean * 0.35f, -9 * s).set(Chest, lean * 0.25f, -5 * s).set(Neck, -lean * 0.4f, 3 * s).set(Head, -lean * 0.3f, 2 * s);
  // The sign is opposite to that of the thigh on the same side, so each arm swings with the other
  // leg.
  q.set(LUpperArm, arm * s, 0, -8).set(RUpperArm, -arm * s, 0, 8);
  // The elbow closes by up to half as much again while its arm is in front: 70 becomes 105 in Run.
  q.set(LLowerArm, -(elbow + elbow * 0.5f * std::max(0.0f, -s))).set(RLowerArm, -(elbow + elbow * 0.5f * std::max(0.0f, s)));
  // Two dips per cycle, one for each step, lowest when the legs are widest apart. The height runs
  // from -0.2 to -1.2 times bob, so Walk moves between -0.007 and -0.042 and never rises above the
  // standing height.
  q.root = {0, -bob * 0.5f + bob * std::cos(2 * p) * 0.5f - bob * 0.2f, 0};
  q.set(Cape, lean * 1.8f + 4 * std::fabs(std::sin(2 * p))).set(CapeTip, lean * 0.8f + 5 * std::sin(2 * p));
  return q;
}

// Slow sway at one cycle per clip and breathing at two. Each sine has a whole number of cycles in
// `length`, which makes the loop close; a phase shift such as p + 1 does not disturb that. Callers
// must pass their own clip's length.
Pose idle(float t, float length) {
  const float p = t / length * 2 * kPi;
  Pose q = relaxed();
  q.set(Hips, 0, 2 * std::sin(p), 1.5f * std::sin(p));
  q.set(Spine, 1 + std::sin(2 * p) * 0.8f).set(Chest, -2 + std::sin(2 * p) * 1.2f);
  q.set(Neck, 1).set(Head, 2 * std::sin(p + 1), 8 * std::sin(p), 0);
  q.set(LUpperArm, 3 + std::sin(2 * p), 0, -9 - std::sin(2 * p)).set(RUpperArm, 3 + std::sin(2 * p), 0, 9 + std::sin(2 * p));
  // Both legs roll by -1.5 * sin(p), against the hips' +1.5, so the legs stay put while the pelvis
  // tilts.
  q.set(LUpperLeg, -2, -6, -3 - 1.5f * std::sin(p)).set(RUpperLeg, 1, 6, 3 - 1.5f * std::sin(p));
  q.set(LLowerLeg, 4 + 2 * std::max(0.0f, std::sin(p))).set(RLowerLeg, 2 + 2 * std::max(0.0f, -std::sin(p)));
  q.set(LFoot, -2, 6).set(RFoot, -2, -6);
  q.root = {0.008f * std::sin(p), -0.008f + 0.004f * std::sin(2 * p), 0};
  q.set(Cape, 3 + 2 * std::sin(p)).set(CapeTip, 2 * std::sin(p + 2));
  return q;
}

// A seated body (bike, car): thighs forward, shins down.
Pose seated(float lean) {
  // Thigh and knee nearly cancel: -85 + 88 leaves the shin 3 degrees from vertical. The spine and
  // chest share the lean, and neck and head take back 0.9 of it. The arms are still the relaxed
  // ones and the root is not lowered; BikeRide and CarSit do both to fit their seats.
  Pose q = relaxed();
  q.set(LUpperLeg, -85, -6, -6).set(RUpperLeg, -85, 6, 6);
  q.set(LLowerLeg, 88).set(RLowerLeg, 88).set(LFoot, -4).set(RFoot, -4);
  q.set(Spine, lean * 0.5f).set(Chest, lean * 0.5f).set(Neck, -lean * 0.5f).set(Head, -lean * 0.4f);
  q.set(Cape, 30).set(CapeTip, 10);
  return q;
}

// The right arm held out along the aim, the left supporting it.
Pose pistolAim() {
  // Spine and chest turn the body by 18 degrees, and neck and head turn back by 16 so that the
  // face stays on the target. At -86 the right arm is almost level. The zeros for the right hand
  // clear the roll it has in relaxed.
  Pose q = relaxed();
  q.set(Spine, 2, 8).set(Chest, 0, 10).set(Neck, 0, -8).set(Head, 0, -8);
  q.set(RUpperArm, -86, 10, 0).set(RLowerArm, -4).set(RHand, 0, 0, 0);
  q.set(LUpperArm, -72, -28, 18).set(LLowerArm, -42).set(LHand, 0, 0, 10);
  return q;
}

// Turned further side-on than the pistol pose: 18 + 14 = 32 degrees of body yaw, with 30 taken
// back by neck and head.
Pose rifleAim() {
  Pose q = relaxed();
  q.set(Spine, 4, 18).set(Chest, 2, 14).set(Neck, 0, -14).set(Head, 2, -16);
  q.set(RUpperArm, -42, 40, 38).set(RLowerArm, -95).set(RHand, 0, 0, -10);
  q.set(LUpperArm, -70, -30, 24).set(LLowerArm, -30).set(LHand, 0, 0, 12);
  return q;
}

// Starts from relaxed, and each listed joint loses its relaxed angles entirely. A straight elbow
// must therefore be listed as zeros, as WebShot does, or it keeps the relaxed bend. If a joint is
// listed twice, the last entry counts.
Pose pose(std::initializer_list<std::pair<int, Vector3>> joints, Vector3 root = {}) {
  Pose q = relaxed();
  for (auto& [j, e] : joints) q.e[j] = e;
  q.root = root;
  return q;
}

// Key poses at times, eased into each other.
struct Keyed {
  // Needs at least one key, in ascending order of time. Times before the first key or after the
  // last hold that key's pose.
  std::vector<std::pair<float, Pose>> keys;
  Pose operator()(float t) const {
    if (t <= keys.front().first) return keys.front().second;
    for (size_t k = 0; k + 1 < keys.size(); ++k)
      if (t <= keys[k + 1].first)
        return lerpPose(keys[k].second, keys[k + 1].second, ease((t - keys[k].first) / (keys[k + 1].first - keys[k].first)));
    return keys.back().second;
  }
};

// `at` takes seconds from 0 to length, not a phase. For a looping clip at(length) has to equal
// at(0), because writeClips leaves out the final sample.
struct ClipRecipe {
  std::string name;
  float length;
  bool loop;
  std::function<Pose(float)> at;
};

// Thigh, knee and foot sum to -55 + 95 - 40 = 0 at any depth, so the soles stay flat, and the root
// sinks to match the folded legs: 0.182 at depth 0.7. Change these numbers together, or the feet
// leave the ground or sink into it.
Pose crouch(float depth) {
  Pose q = relaxed();
  q.set(LUpperLeg, -55 * depth, -4, -3).set(RUpperLeg, -55 * depth, 4, 3);
  q.set(LLowerLeg, 95 * depth).set(RLowerLeg, 95 * depth);
  q.set(LFoot, -40 * depth).set(RFoot, -40 * depth);
  q.set(Spine, 20 * depth).set(Chest, 10 * depth).set(Head, -15 * depth);
  q.set(LUpperArm, 35 * depth, 0, -12).set(RUpperArm, 35 * depth, 0, 12);
  q.root = {0, -0.26f * depth, -0.02f * depth};
  return q;
}

// Builds the whole list anew on each call. Its order is that of both clipNames and the files
// written. The length stands in each entry and again inside most of the looping functions; the two
// must agree, or the loop jumps where it restarts.
std::vector<ClipRecipe> recipes() {
  std::vector<ClipRecipe> s;
  s.push_back({"Idle", 3.0f, true, [](float t) { return idle(t, 3.0f); }});
  // The heroes' showroom stance: fists on the hips, chest out, feet apart.
  s.push_back({"HeroStance", 3.2f, true, [](float t) {
                 const float p = t / 3.2f * 2 * kPi, b = std::sin(2 * p);
                 // Hips, spine, lower legs and cape keep the idle motion, as only the joints set
                 // below are replaced. The elbows bend by roll instead of pitch, which brings the
                 // fists in to the hips.
                 Pose q = idle(t, 3.2f);
                 q.set(LUpperArm, 8, 0, -50 - b).set(LLowerArm, 0, 0, 100).set(LHand, 0, 0, 20);
                 q.set(RUpperArm, 8, 0, 50 + b).set(RLowerArm, 0, 0, -100).set(RHand, 0, 0, -20);
                 q.set(Chest, -5 + 1.2f * b).set(Neck, -2).set(Head, -4 + std::sin(p), 10 * std::sin(p));
                 q.set(LUpperLeg, -1, -6, -6).set(RUpperLeg, 1, 6, 6).set(LFoot, 0, 8, 6).set(RFoot, 0, -8, -6);
                 return q;
               }});
  // Cadence comes from the length, with two steps per clip: 2 / 1.05 s is about 114 steps a minute
  // here, 171 in Run and 214 in Sprint.
  s.push_back({"Walk", 1.05f, true, [](float t) { return gait(t / 1.05f, 26, 42, 22, 14, 3, 0.035f, 0); }});
  s.push_back({"Run", 0.7f, true, [](float t) {
                 Pose q = gait(t / 0.7f, 42, 80, 42, 70, 12, 0.07f, 12);
                 return q;
               }});
  s.push_back({"Sprint", 0.56f, true, [](float t) {
                 Pose q = gait(t / 0.56f, 56, 105, 62, 88, 22, 0.09f, 25);
                 return q;
               }});
  // Jump: take-off, in the air, landing.
  s.push_back({"JumpTakeOff", 0.3f, false, Keyed{{{0.0f, relaxed()}, {0.14f, crouch(0.7f)},
                                                  {0.3f, pose({{LUpperArm, {-150, 0, -20}}, {RUpperArm, {-150, 0, 20}},
                                                               {LUpperLeg, {-8, 0, -3}}, {RUpperLeg, {6, 0, 3}},
                                                               {LLowerLeg, {10, 0, 0}}, {RLowerLeg, {30, 0, 0}},
                                                               {LFoot, {30, 0, 0}}, {RFoot, {35, 0, 0}},
                                                               {Spine, {-6, 0, 0}}, {Head, {-8, 0, 0}}, {Cape, {20, 0, 0}}},
                                                              {0, 0.04f, 0})}}}});
  // The legs hold a fixed split while the arms rock by 10 degrees in opposite directions, so the
  // clip can repeat for as long as the jump lasts.
  s.push_back({"JumpAir", 0.8f, true, [](float t) {
                 float w = std::sin(t / 0.8f * 2 * kPi);
                 Pose q = pose({{LUpperArm, {-110 + 10 * w, 0, -55}}, {RUpperArm, {-110 - 10 * w, 0, 55}},
                                {LLowerArm, {-25, 0, 0}}, {RLowerArm, {-25, 0, 0}},
                                {LUpperLeg, {-48, 0, -4}}, {LLowerLeg, {75, 0, 0}}, {LFoot, {20, 0, 0}},
                                {RUpperLeg, {-14, 0, 4}}, {RLowerLeg, {55, 0, 0}}, {RFoot, {25, 0, 0}},
                                {Spine, {8, 0, 0}}, {Head, {-10, 0, 0}}, {Cape, {35 + 5 * w, 0, 0}}, {CapeTip, {15, 0, 0}}});
                 return q;
               }});
  // The legs are already bent at contact, sink quickly to the crouch within 0.1 s and take the
  // other 0.35 s to stand up.
  s.push_back({"JumpLand", 0.45f, false, Keyed{{{0.0f, pose({{LUpperLeg, {-30, 0, -3}}, {RUpperLeg, {-25, 0, 3}},
                                                             {LLowerLeg, {35, 0, 0}}, {RLowerLeg, {30, 0, 0}},
                                                             {LUpperArm, {-60, 0, -30}}, {RUpperArm, {-60, 0, 30}}})},
                                                 {0.1f, crouch(0.85f)}, {0.45f, relaxed()}}}});
  s.push_back({"Fall", 0.9f, true, [](float t) {
                 // w and v are a quarter cycle apart, so forearms and shins trail the upper limbs
                 // and the limbs circle rather than just swing.
                 float w = std::sin(t / 0.9f * 2 * kPi), v = std::cos(t / 0.9f * 2 * kPi);
                 return pose({{LUpperArm, {-130 + 25 * w, 0, -70}}, {RUpperArm, {-130 - 25 * w, 0, 70}},
                              {LLowerArm, {-30 - 10 * v, 0, 0}}, {RLowerArm, {-30 + 10 * v, 0, 0}},
                              {LUpperLeg, {-30 + 25 * w, 0, -8}}, {RUpperLeg, {-30 - 25 * w, 0, 8}},
                              {LLowerLeg, {50 + 20 * v, 0, 0}}, {RLowerLeg, {50 - 20 * v, 0, 0}},
                              {Spine, {-14, 0, 0}}, {Chest, {-6, 0, 0}}, {Head, {-12, 0, 0}},
                              {Cape, {60 + 8 * w, 0, 0}}, {CapeTip, {20 * v, 0, 0}}});
               }});
  // Wall climbing: hands up on the wall, knees bent; moving alternates the reach. The climber's
  // object lies against the wall with its forward pointing up and its origin on the wall's
  // surface, so the hips tip forward by 90 degrees and come down to 0.34 m off the surface:
  // chest, knees and hands to the wall, head up.
  auto climb = [](float reach) {
    // reach runs from -1 to 1, and 0 is symmetric. At 1 the left arm stretches up (-175, elbow
    // -10) and the right one pulls (-125, elbow -60), while the right knee is drawn up to 110 and
    // the left leg extends. At -1 the sides are exchanged.
    const float r = reach;
    return pose({{LUpperArm, {-150 - 25 * r, 0, -14}}, {RUpperArm, {-150 + 25 * r, 0, 14}},
                 {LLowerArm, {-35 + 25 * r, 0, 0}}, {RLowerArm, {-35 - 25 * r, 0, 0}},
                 {LUpperLeg, {-45 + 30 * r, 0, -14}}, {RUpperLeg, {-45 - 30 * r, 0, 14}},
                 {LLowerLeg, {80 - 30 * r, 0, 0}}, {RLowerLeg, {80 + 30 * r, 0, 0}},
                 {LFoot, {-30, 0, 0}}, {RFoot, {-30, 0, 0}},
                 {Hips, {90, 0, 0}}, {Spine, {-4, 0, 0}}, {Head, {-22, 0, 0}}, {Cape, {-6, 0, 0}}},
                {0, -0.62f, 0});
  };
  // climb is captured by copy because these functions run after recipes() has returned. In this
  // pose y is the distance from the wall, so the body breathes 1 cm towards and away from it.
  s.push_back({"WallClimbIdle", 1.6f, true, [climb](float t) {
                 Pose q = climb(0);
                 q.root.y += 0.01f * std::sin(t / 1.6f * 2 * kPi);
                 q.add(Chest, 2 * std::sin(t / 1.6f * 2 * kPi));
                 return q;
               }});
  s.push_back({"WallClimb", 0.9f, true, [climb](float t) {
                 float p = t / 0.9f * 2 * kPi;
                 Pose q = climb(std::sin(p));
                 // Twice per cycle: the body is 3 cm further out as the hands change over, at
                 // reach 0, and 3 cm closer at full stretch.
                 q.root.y += 0.03f * std::cos(2 * p);
                 // Must be add, since set would drop the 90 degree pitch that lays the climber
                 // along the wall.
                 q.add(Hips, 0, 6 * std::sin(p), 0);
                 return q;
               }});
  // Throwing the rope: the right arm winds back, swings up and forward, follows through.
  s.push_back({"RopeThrow", 0.9f, false, Keyed{{{0.0f, relaxed()},
                                               {0.28f, pose({{RUpperArm, {55, 0, 40}}, {RLowerArm, {-70, 0, 0}}, {Spine, {-4, -25, 0}},
                                                             {Chest, {0, -15, 0}}, {LUpperArm, {-40, 0, -30}}, {Head, {0, 15, 0}},
                                                             {LUpperLeg, {-15, 0, -4}}, {RUpperLeg, {12, 0, 4}}})},
                                               {0.42f, pose({{RUpperArm, {-155, 0, 15}}, {RLowerArm, {-10, 0, 0}}, {Spine, {6, 20, 0}},
                                                             {Chest, {4, 15, 0}}, {LUpperArm, {20, 0, -25}}, {Head, {-15, -10, 0}},
                                                             {LUpperLeg, {-20, 0, -4}}, {RUpperLeg, {15, 0, 4}}})},
                                               {0.9f, pose({{RUpperArm, {-120, 0, 12}}, {RLowerArm, {-15, 0, 0}}, {Spine, {4, 10, 0}},
                                                            {Head, {-10, 0, 0}}})}}}});
  // Web shot: a snap of the right arm straight at the target, wrist bent back.
  s.push_back({"WebShot", 0.55f, false, Keyed{{{0.0f, relaxed()},
                                              {0.1f, pose({{RUpperArm, {-50, 0, 25}}, {RLowerArm, {-90, 0, 0}}, {Spine, {0, -15, 0}}})},
                                              {0.18f, pose({{RUpperArm, {-92, 0, 4}}, {RLowerArm, {0, 0, 0}}, {RHand, {-50, 0, 0}},
                                                            {Spine, {2, 14, 0}}, {Chest, {0, 8, 0}}, {LUpperArm, {-30, 0, -35}},
                                                            {LLowerArm, {-70, 0, 0}}, {Head, {0, -12, 0}}})},
                                              {0.55f, pose({{RUpperArm, {-80, 0, 6}}, {RLowerArm, {-10, 0, 0}}, {RHand, {-30, 0, 0}},
                                                            {Spine, {2, 10, 0}}, {Head, {0, -8, 0}}})}}}});
  s.push_back({"PistolAim", 1.2f, true, [](float t) {
                 Pose q = pistolAim();
                 // The sine is 0 at t = 0, so the loop begins exactly on pistolAim(), the pose
                 // PistolFire starts from and returns to.
                 q.add(Chest, 0.8f * std::sin(t / 1.2f * 2 * kPi));
                 return q;
               }});
  s.push_back({"PistolFire", 0.3f, false, Keyed{{{0.0f, pistolAim()},
                                                 {0.05f, [] {
                                                    // Called at once while the list is built, so the key
                                                    // holds a finished pose. The kick lifts the arm from
                                                    // -86 to -102 and bends the elbow from -4 to -22, in
                                                    // 0.05 s up and 0.25 s back.
                                                    Pose q = pistolAim();
                                                    q.add(RUpperArm, -16).add(RLowerArm, -18).add(RHand, -12).add(Chest, -4);
                                                    q.add(LUpperArm, -10);
                                                    return q;
                                                  }()},
                                                 {0.3f, pistolAim()}}}});
  s.push_back({"RifleAim", 1.2f, true, [](float t) {
                 Pose q = rifleAim();
                 q.add(Chest, 0.8f * std::sin(t / 1.2f * 2 * kPi));
                 return q;
               }});
  s.push_back({"RifleFire", 0.16f, false, Keyed{{{0.0f, rifleAim()},
                                                 {0.04f, [] {
                                                    // Positive pitch moves both upper arms back towards
                                                    // the body (the right from -42 to -34), while the
                                                    // chest and spine tip backwards with the push.
                                                    Pose q = rifleAim();
                                                    q.add(Chest, -4).add(Spine, -2).add(RUpperArm, 8).add(LUpperArm, 6).add(Head, -2);
                                                    return q;
                                                  }()},
                                                 {0.16f, rifleAim()}}}});
  // Thrown back within 0.08 s, then 0.42 s to recover. The root moves 6 cm back and 3 cm down with
  // the blow and returns to zero with the last key.
  s.push_back({"HitReaction", 0.5f, false, Keyed{{{0.0f, relaxed()},
                                                  {0.08f, pose({{Spine, {-18, 8, 4}}, {Chest, {-12, 6, 0}}, {Head, {-25, 10, 0}},
                                                                {LUpperArm, {-30, 0, -45}}, {RUpperArm, {-20, 0, 40}},
                                                                {LLowerArm, {-40, 0, 0}}, {RLowerArm, {-50, 0, 0}},
                                                                {LUpperLeg, {-15, 0, -4}}, {LLowerLeg, {25, 0, 0}}},
                                                               {0, -0.03f, -0.06f})},
                                                  {0.5f, relaxed()}}}});
  // Staggers back, buckles at the knees, then lies on the back from 1.0 s and settles. The root
  // has to sink as the hips tip to -90, or the body would lie in the air at hip height. It does
  // not loop, and the last key is the pose it stays in.
  s.push_back({"Death", 1.5f, false, Keyed{{{0.0f, relaxed()},
                                            {0.15f, pose({{Spine, {-20, 10, 0}}, {Chest, {-10, 0, 0}}, {Head, {-30, 0, 0}},
                                                          {LUpperArm, {-40, 0, -50}}, {RUpperArm, {-30, 0, 50}}},
                                                         {0, -0.02f, -0.08f})},
                                            {0.55f, pose({{Hips, {-20, 0, 0}}, {Spine, {-10, 0, 0}}, {Head, {-20, 0, 0}},
                                                          {LUpperLeg, {-60, 0, -6}}, {RUpperLeg, {-40, 0, 6}},
                                                          {LLowerLeg, {110, 0, 0}}, {RLowerLeg, {90, 0, 0}},
                                                          {LUpperArm, {-60, 0, -60}}, {RUpperArm, {-50, 0, 60}}},
                                                         {0, -0.45f, -0.2f})},
                                            {1.0f, pose({{Hips, {-88, 0, 0}}, {Spine, {4, 0, 0}}, {Head, {10, 30, 0}},
                                                         {LUpperLeg, {-10, 0, -12}}, {RUpperLeg, {-35, 0, 10}},
                                                         {LLowerLeg, {10, 0, 0}}, {RLowerLeg, {50, 0, 0}},
                                                         {LUpperArm, {-20, 0, -80}}, {RUpperArm, {-10, 0, 70}},
                                                         {LLowerArm, {-20, 0, 0}}, {RLowerArm, {-40, 0, 0}}, {Cape, {0, 0, 0}}},
                                                        {0, -0.84f, -0.55f})},
                                            {1.5f, pose({{Hips, {-90, 0, 0}}, {Spine, {2, 0, 0}}, {Head, {8, 35, 0}},
                                                         {LUpperLeg, {-8, 0, -12}}, {RUpperLeg, {-30, 0, 10}},
                                                         {LLowerLeg, {8, 0, 0}}, {RLowerLeg, {45, 0, 0}},
                                                         {LUpperArm, {-15, 0, -85}}, {RUpperArm, {-5, 0, 75}},
                                                         {LLowerArm, {-15, 0, 0}}, {RLowerArm, {-35, 0, 0}}, {Cape, {0, 0, 0}}},
                                                        {0, -0.86f, -0.58f})}}}});
  s.push_back({"FlyHover", 2.0f, true, [](float t) {
                 float p = t / 2.0f * 2 * kPi, w = std::sin(p);
                 Pose q = pose({{LUpperArm, {-10 + 6 * w, 0, -28}}, {RUpperArm, {-10 - 6 * w, 0, 28}},
                                {LLowerArm, {-25, 0, 0}}, {RLowerArm, {-25, 0, 0}},
                                {LUpperLeg, {-12 + 4 * w, 0, -4}}, {RUpperLeg, {2 - 4 * w, 0, 4}},
                                {LLowerLeg, {28, 0, 0}}, {RLowerLeg, {12, 0, 0}}, {LFoot, {30, 0, 0}}, {RFoot, {30, 0, 0}},
                                {Spine, {-3, 0, 0}}, {Head, {0, 5 * std::sin(p * 0.5f * 2), 0}},
                                {Cape, {8 + 6 * std::sin(2 * p), 0, 0}}, {CapeTip, {6 * std::sin(2 * p + 1), 0, 0}}},
                               {0, 0.04f * w, 0});
                 return q;
               }});
  s.push_back({"FlyForward", 1.2f, true, [](float t) {
                 float p = t / 1.2f * 2 * kPi, w = std::sin(p), f2 = std::sin(4 * p);
                 // The hips lay the body forward by 78 degrees, and neck and head lift the face by
                 // 70 of them to look ahead. f2 flutters the cape four times per loop, every 0.3
                 // s, with the tip one radian out of step.
                 return pose({{Hips, {78, 0, 2 * w}}, {Spine, {4, 0, 0}}, {Neck, {-40, 0, 0}}, {Head, {-30, 0, 0}},
                              {RUpperArm, {-172, 0, 6}}, {RLowerArm, {-2, 0, 0}}, {RHand, {-10, 0, 0}},
                              {LUpperArm, {12, 0, -12}}, {LLowerArm, {-8, 0, 0}},
                              {LUpperLeg, {4 + 3 * w, 0, -3}}, {RUpperLeg, {8 - 3 * w, 0, 3}},
                              {LLowerLeg, {8, 0, 0}}, {RLowerLeg, {22, 0, 0}}, {LFoot, {40, 0, 0}}, {RFoot, {40, 0, 0}},
                              {Cape, {12 + 4 * f2, 0, 0}}, {CapeTip, {8 + 10 * std::sin(4 * p + 1), 0, 0}}},
                             {0, 0.02f * w, 0});
               }});
  // Aiming in flight: the right arm points along the view, palm out, the left fist held at the chest.
  s.push_back({"FlyAim", 1.2f, true, [](float t) {
                 float w = std::sin(t / 1.2f * 2 * kPi);
                 // The 18 degrees of yaw in spine and chest are cancelled by neck and head, so the
                 // face looks straight along the aim.
                 return pose({{Spine, {0, 10, 0}}, {Chest, {0, 8, 0}}, {Neck, {0, -8, 0}}, {Head, {0, -10, 0}},
                              {RUpperArm, {-88 + 1.5f * w, 8, 0}}, {RLowerArm, {-2, 0, 0}}, {RHand, {-55, 0, 0}},
                              {LUpperArm, {-35, -20, -30}}, {LLowerArm, {-105, 0, 0}}, {LHand, {0, 0, 10}}},
                             {0, 0, 0});
               }});
  s.push_back({"BikeRide", 1.0f, true, [](float t) {
                 float w = std::sin(t / 1.0f * 2 * kPi);
                 Pose q = seated(28);
                 q.set(LUpperArm, -58, -10, -16).set(RUpperArm, -58, 10, 16).set(LLowerArm, -32).set(RLowerArm, -32);
                 // The head undoes the nod of the spine, which keeps the rider's view steady.
                 // Using add preserves the lean that seated put there.
                 q.add(Spine, 1.5f * w).add(Head, -1.5f * w);
                 q.root = {0, -0.16f, -0.05f};
                 return q;
               }});
  s.push_back({"WindFlail", 0.7f, true, [](float t) {
                 float p = t / 0.7f * 2 * kPi, w = std::sin(p), v = std::cos(p), f = std::sin(2 * p);
                 // The terms run at one or two cycles per loop, so the flailing looks irregular
                 // and still closes after 0.7 s.
                 return pose({{Hips, {-20 + 15 * f, 25 * w, 15 * v}}, {Spine, {-10, 10 * v, 0}}, {Head, {-20 + 10 * w, 20 * v, 0}},
                              {LUpperArm, {-150 + 50 * w, 0, -60 + 20 * v}}, {RUpperArm, {-150 - 50 * w, 0, 60 - 20 * v}},
                              {LLowerArm, {-40 + 30 * v, 0, 0}}, {RLowerArm, {-40 - 30 * v, 0, 0}},
                              {LUpperLeg, {-40 + 45 * w, 0, -20}}, {RUpperLeg, {-40 - 45 * w, 0, 20}},
                              {LLowerLeg, {60 + 30 * v, 0, 0}}, {RLowerLeg, {60 - 30 * v, 0, 0}},
                              {Cape, {70 + 20 * f, 0, 0}}, {CapeTip, {30 * w, 0, 0}}},
                             {0, 0.05f * f, 0});
               }});
  s.push_back({"CarSit", 2.0f, true, [](float t) {
                 float w = std::sin(t / 2.0f * 2 * kPi);
                 Pose q = seated(-4);
                 // The roll gets +4 * w on both arms, not mirrored signs, so the hands move to the
                 // same side together as if steering; the head turns along with them.
                 q.set(LUpperArm, -48, -8, -12 + 4 * w).set(RUpperArm, -48, 8, 12 + 4 * w).set(LLowerArm, -48).set(RLowerArm, -48);
                 q.add(Head, 0, 6 * w, 0);
                 q.root = {0, -0.47f, -0.12f};
                 return q;
               }});
  s.push_back({"Talk", 2.4f, true, [](float t) {
                 // h cuts off the negative half of a threefold sine, which leaves three separate
                 // nods 0.8 s apart with pauses between them.
                 float p = t / 2.4f * 2 * kPi, w = std::sin(p), g = std::sin(2 * p), h = std::max(0.0f, std::sin(3 * p));
                 Pose q = idle(t, 2.4f);
                 q.set(RUpperArm, -28 - 14 * g, 0, 18).set(RLowerArm, -70 - 20 * h).set(RHand, 0, -30 + 20 * w, -10);
                 q.set(LUpperArm, -12 + 8 * w, 0, -14).set(LLowerArm, -45 - 15 * g).set(LHand, 0, 20, 10);
                 // Added on top of idle's own head and chest motion, so the body keeps breathing
                 // while it talks.
                 q.add(Head, 5 * h, 6 * w).add(Chest, 0, 4 * w);
                 return q;
               }});
  return s;
}

Quaternion rotationOf(Vector3 euler) {
  // Same convention as the engine: roll, then pitch, then yaw.
  return Quaternion::euler(euler.x, euler.y, euler.z);
}

}  // namespace

std::vector<std::string> clipNames() {
  std::vector<std::string> out;
  for (const ClipRecipe& s : recipes()) out.push_back(s.name);
  return out;
}

// Samples each recipe about 30 times a second and writes one JSON file per clip. Only the root
// offsets depend on the height: the poses are made for 1.8 m, so at 0.9 m the final drop of Death
// shrinks from 0.86 to 0.43. The rotations fit a body of any size.
bool writeClips(const std::string& dir, float height, std::vector<std::string>& made) {
  const float scale = height / 1.8f;
  for (const ClipRecipe& s : recipes()) {
    const int frames = std::max(4, int(std::round(s.length * 30)));
    // Idle has 90 frames and 90 keys, the last at 2.967 s, because a key at 3 s would repeat the
    // first. JumpTakeOff has 9 frames but 10 keys, so that its final pose at 0.3 s is included.
    const int keys = s.loop ? frames : frames + 1;   // loops come back to the first key by themselves
    std::vector<float> times;
    std::vector<Pose> poses;
    for (int k = 0; k < keys; ++k) {
      float t = s.length * float(k) / float(frames);
      times.push_back(t);
      // The whole pose is evaluated once per key and kept, since the file is ordered by joint and
      // not by time.
      poses.push_back(s.at(t));
    }
    std::ostringstream o;
    char buf[64];
    o << "{\"length\": " << s.length << ", \"loop\": " << (s.loop ? "true" : "false") << ",\n\"tracks\": [\n";
    // Every joint's track and the root carry their own copy of the same times, so the list is
    // written again for each.
    auto timeList = [&] {
      o << "\"times\": [";
      for (size_t k = 0; k < times.size(); ++k) {
        std::snprintf(buf, sizeof buf, k ? ",%.5g" : "%.5g", double(times[k]));
        o << buf;
      }
      o << "]";
    };
    // A joint that does not move still gets a track. The name and the angles are looked up with
    // the same j, so kJointNames must follow the order of the joint constants.
    for (int j = 0; j < JointCount; ++j) {
      o << (j ? ",\n" : "") << "{\"joint\": \"" << kJointNames[j] << "\", ";
      timeList();
      o << ", \"rotations\": [";
      for (size_t k = 0; k < poses.size(); ++k) {
        Quaternion q = rotationOf(poses[k].e[j]);
        std::snprintf(buf, sizeof buf, "%s%.5g,%.5g,%.5g,%.5g", k ? "," : "", double(q.x), double(q.y), double(q.z), double(q.w));
        o << buf;
      }
      o << "]}";
    }
    o << "],\n\"root\": {";
    timeList();
    o << ", \"offsets\": [";
    for (size_t k = 0; k < poses.size(); ++k) {
      Vector3 r = poses[k].root * scale;
      std::snprintf(buf, sizeof buf, "%s%.4g,%.4g,%.4g", k ? "," : "", double(r.x), double(r.y), double(r.z));
      o << buf;
    }
    o << "]}}\n";
    // The directory has to exist already, as opening the stream does not create it.
    std::ofstream out(dir + "/" + s.name + ".json", std::ios::binary);
    out << o.str();
    // Stops at the first clip that fails; the earlier files stay on disk and are already listed in
    // `made`.
    if (!out) return false;
    // Listed under a fixed clips/ prefix, whatever `dir` is.
    made.push_back("clips/" + s.name + ".json");
  }
  return true;
}

}  // namespace gen
