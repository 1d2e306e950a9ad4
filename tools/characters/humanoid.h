// The humanoid generator: a skeleton scaled to the body's proportions and a smooth skinned body
// dressed by simple shapes (suit or clothes, mask, cape, belt, jacket, cap, hair), coloured from
// a 4 x 4 palette texture of its own.
#pragma once

#include <string>
#include <vector>

#include "tools/characters/builder.h"

namespace gen {

enum Joint {
  Hips, Spine, Chest, Neck, Head,
  LShoulder, LUpperArm, LLowerArm, LHand,
  RShoulder, RUpperArm, RLowerArm, RHand,
  LUpperLeg, LLowerLeg, LFoot, LToes,
  RUpperLeg, RLowerLeg, RFoot, RToes,
  Cape, CapeTip,
  JointCount
};
extern const char* const kJointNames[JointCount];
extern const int kJointParents[JointCount];

// Palette cells.
enum Cell { Skin, Top, Trousers, Shoes, Gloves, Belt, CapeCell, Mask, Hair, Emblem, EyeWhite, Pupil, Jacket, CapCell, Mouth, Metal };

enum class HairStyle { None, Short, Long, Bun, Spiky };
enum class MaskStyle { None, Eyes, Hood, Bandana, Glasses };

struct Look {
  std::string name;
  float height = 1.8f;           // metres
  float build = 1;               // shoulder and chest width
  float waist = 1;               // belly
  float hips = 1;
  float head = 1;
  HairStyle hair = HairStyle::Short;
  MaskStyle mask = MaskStyle::None;
  bool cape = false, belt = false, jacket = false, cap = false, gloves = false, boots = false;
  bool shortSleeves = false, shorts = false;
  int emblem = 0;                // 0 none, 1 chest diamond, 2 badge, 3 tie
  unsigned colours[16] = {};     // by Cell, 0xRRGGBB
};

struct SkeletonPose {
  Vector3 position[JointCount];  // absolute bind positions
};

SkeletonPose skeletonOf(const Look& look);
Model buildHumanoid(const Look& look, const SkeletonPose& s);
bool writeSkeleton(const std::string& path, const SkeletonPose& s);
bool writePalette(const std::string& path, const Look& look);
std::vector<Look> looks();   // every look the game uses

}  // namespace gen
