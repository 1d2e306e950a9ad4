#include "tools/characters/humanoid.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <stb_image_write.h>

namespace gen {

const char* const kJointNames[JointCount] = {
    "Hips", "Spine", "Chest", "Neck", "Head",
    "LeftShoulder", "LeftUpperArm", "LeftLowerArm", "LeftHand",
    "RightShoulder", "RightUpperArm", "RightLowerArm", "RightHand",
    "LeftUpperLeg", "LeftLowerLeg", "LeftFoot", "LeftToes",
    "RightUpperLeg", "RightLowerLeg", "RightFoot", "RightToes",
    "Cape", "CapeTip"};
const int kJointParents[JointCount] = {-1, Hips, Spine, Chest, Neck,
                                       Chest, LShoulder, LUpperArm, LLowerArm,
                                       Chest, RShoulder, RUpperArm, RLowerArm,
                                       Hips, LUpperLeg, LLowerLeg, LFoot,
                                       Hips, RUpperLeg, RLowerLeg, RFoot,
                                       Chest, Cape};

namespace {

// Proportions are authored for a 1.8 m body and scaled; widths follow `build`.
struct Frame {
  float s;                       // height / 1.8
  float b;                       // build
  Vector3 p(float x, float y, float z) const { return {x * s, y * s, z * s}; }
};

float smooth(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Key rows (height, half width, half depth) interpolated smoothly every `step`.
struct Row {
  float y, rx, rz;
};
std::vector<Row> profile(const std::vector<Row>& keys, float step) {
  std::vector<Row> out;
  for (size_t k = 0; k + 1 < keys.size(); ++k) {
    const Row &a = keys[k], &b = keys[k + 1];
    int n = std::max(1, int(std::fabs(b.y - a.y) / step + 0.5f));
    for (int i = 0; i < n; ++i) {
      float t = smooth(float(i) / float(n));
      out.push_back({a.y + (b.y - a.y) * float(i) / float(n), a.rx + (b.rx - a.rx) * t, a.rz + (b.rz - a.rz) * t});
    }
  }
  out.push_back(keys.back());
  return out;
}

// Weighs by height between two joints: all `upper` above `top`, all `lower` below `bottom`.
Weights byHeight(float y, int lower, int upper, float bottom, float top) {
  return Weights::blend(lower, upper, smooth((y - bottom) / (top - bottom)));
}

}  // namespace

SkeletonPose skeletonOf(const Look& look) {
  Frame f{look.height / 1.8f, look.build};
  SkeletonPose s;
  auto& P = s.position;
  P[Hips] = f.p(0, 0.96f, 0);
  P[Spine] = f.p(0, 1.06f, 0);
  P[Chest] = f.p(0, 1.24f, 0);
  P[Neck] = f.p(0, 1.47f, 0);
  P[Head] = f.p(0, 1.57f, 0.0f);
  for (int side = 0; side < 2; ++side) {
    float x = side == 0 ? -1.0f : 1.0f;
    int o = side == 0 ? 0 : 4;
    P[LShoulder + o] = f.p(x * 0.05f * f.b, 1.41f, 0);
    P[LUpperArm + o] = f.p(x * 0.19f * f.b, 1.40f, 0);
    P[LLowerArm + o] = f.p(x * 0.2f * f.b, 1.12f, -0.005f);
    P[LHand + o] = f.p(x * 0.205f * f.b, 0.865f, 0);
    P[LUpperLeg + o] = f.p(x * 0.095f * look.hips, 0.92f, 0);
    P[LLowerLeg + o] = f.p(x * 0.095f * look.hips, 0.51f, 0.005f);
    P[LFoot + o] = f.p(x * 0.095f * look.hips, 0.09f, -0.01f);
    P[LToes + o] = f.p(x * 0.095f * look.hips, 0.03f, 0.12f);
  }
  P[Cape] = f.p(0, 1.40f, -0.13f);
  P[CapeTip] = f.p(0, 0.85f, -0.2f);
  return s;
}

bool writeSkeleton(const std::string& path, const SkeletonPose& s) {
  std::ostringstream o;
  o << "{\"joints\": [\n";
  char buf[160];
  for (int j = 0; j < JointCount; ++j) {
    Vector3 local = kJointParents[j] < 0 ? s.position[j] : s.position[j] - s.position[kJointParents[j]];
    std::snprintf(buf, sizeof buf, "%s{\"name\": \"%s\", %s%s%s\"position\": [%.4g, %.4g, %.4g]}", j ? ",\n" : "",
                  kJointNames[j], kJointParents[j] < 0 ? "" : "\"parent\": \"",
                  kJointParents[j] < 0 ? "" : kJointNames[kJointParents[j]], kJointParents[j] < 0 ? "" : "\", ",
                  double(local.x), double(local.y), double(local.z));
    o << buf;
  }
  o << "\n]}\n";
  std::ofstream out(path, std::ios::binary);
  out << o.str();
  return bool(out);
}

bool writePalette(const std::string& path, const Look& look) {
  const int cell = 16, size = cell * 4;
  std::vector<uint8_t> px(size_t(size * size * 4));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      unsigned c = look.colours[(y / cell) * 4 + x / cell];
      uint8_t* p = &px[size_t((y * size + x) * 4)];
      p[0] = uint8_t(c >> 16);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c);
      p[3] = 255;
    }
  // Cell (cx, cy) at uv ((cx + 0.5) / 4, (cy + 0.5) / 4): rows from the top as the loader reads.
  return stbi_write_png(path.c_str(), size, size, 4, px.data(), size * 4) != 0;
}

Model buildHumanoid(const Look& L, const SkeletonPose& sk) {
  Model m;
  Frame f{L.height / 1.8f, L.build};
  const float s = f.s, b = f.b;
  auto S = [s](float v) { return v * s; };
  const Vector3 X = Vector3::right(), Y = Vector3::up(), Z = Vector3::forward();

  // ---- torso: hips to shoulders, one smooth tube
  const float hem = L.jacket ? 0.84f : 0.86f;
  std::vector<Row> keys = {
      {hem - 0.035f, 0.11f * L.hips, 0.075f},
      {hem, 0.166f * L.hips + (L.jacket ? 0.015f : 0), 0.104f + (L.jacket ? 0.012f : 0)},
      {0.92f, 0.158f * L.hips, 0.108f},
      {1.0f, 0.142f * L.waist, 0.1f * L.waist},
      {1.1f, 0.145f * b * L.waist, 0.108f * L.waist},
      {1.22f, 0.168f * b, 0.118f},
      {1.32f, 0.185f * b, 0.118f},
      {1.39f, 0.18f * b, 0.105f},
      {1.45f, 0.1f * b, 0.075f},
      {1.47f, 0.06f, 0.05f},
  };
  std::vector<Model::Ring> rings;
  for (const Row& r : profile(keys, 0.034f)) {
    Weights w = r.y < 1.1f ? byHeight(r.y, Hips, Spine, 0.96f, 1.1f) : byHeight(r.y, Spine, Chest, 1.1f, 1.26f);
    rings.push_back({f.p(0, r.y, 0), S(r.rx), S(r.rz), w});
  }
  auto torsoCell = [&](Vector3 c, float, float) {
    float y = c.y / s, x = c.x / s, z = c.z / s;
    if (y < 0.95f && (!L.jacket || y < hem - 0.005f)) return int(Trousers);
    if (L.jacket && z > 0.03f && std::fabs(x) < 0.05f + (y - 1.0f) * 0.08f && y > 0.95f) {
      if (L.emblem == 3 && std::fabs(x) < 0.018f && y > 1.05f) return int(Emblem);   // tie
      return int(Top);
    }
    return int(L.jacket ? Jacket : Top);
  };
  m.tube(rings, X, Z, 20, torsoCell, true, true, 0.12f);
  // Chest emblem: a rounded diamond standing off the suit; a police badge: a small shield.
  auto chestDepth = [&](float y) {
    float best = 0;
    for (const Model::Ring& r : rings)
      if (std::fabs(r.centre.y - y * s) < 0.02f * s) best = std::max(best, r.rz);
    return best;
  };
  if (L.emblem == 1) {
    m.ellipsoid(f.p(0, 1.275f, 0) + Vector3{0, 0, chestDepth(1.275f) * 0.97f}, {S(0.062f), S(0.062f), S(0.014f)},
                Weights::one(Chest), [](Vector3, float, float) { return int(Emblem); }, 4, 4, Quaternion::euler(-8, 0, 0), 0.0f);
    m.ellipsoid(f.p(0, 1.275f, 0) + Vector3{0, 0, chestDepth(1.275f) * 0.99f}, {S(0.034f), S(0.034f), S(0.012f)},
                Weights::one(Chest), [](Vector3, float, float) { return int(Belt); }, 4, 4, Quaternion::euler(-8, 0, 0), 0.0f);
  } else if (L.emblem == 2) {
    m.ellipsoid(f.p(-0.075f, 1.31f, 0) + Vector3{0, 0, chestDepth(1.31f) * 0.93f}, {S(0.022f), S(0.027f), S(0.01f)},
                Weights::one(Chest), [](Vector3, float, float) { return int(Emblem); }, 8, 6, Quaternion::euler(-10, -15, 0), 0.4f);
  }

  // ---- belt and buckle
  if (L.belt) {
    std::vector<Model::Ring> belt;
    for (float y : {0.935f, 0.955f, 0.975f, 0.995f})
      belt.push_back({f.p(0, y, 0), S(0.158f * L.hips * 1.06f), S(0.108f * 1.09f), byHeight(y, Hips, Spine, 0.96f, 1.1f)});
    m.tube(belt, X, Z, 20, [](Vector3, float, float) { return int(Belt); }, false, false, 0.12f);
    m.ellipsoid(f.p(0, 0.965f, 0.118f), {S(0.03f), S(0.024f), S(0.012f)}, Weights::one(Hips),
                [](Vector3, float, float) { return int(Metal); }, 10, 6, Quaternion::identity(), 0.6f);
  }

  // ---- neck and head
  std::vector<Model::Ring> neck;
  for (float y : {1.42f, 1.5f, 1.58f, 1.62f})
    neck.push_back({f.p(0, y, 0.0f), S(0.052f), S(0.055f), byHeight(y, Chest, Neck, 1.44f, 1.5f)});
  bool hood = L.mask == MaskStyle::Hood;
  m.tube(neck, X, Z, 14, [&](Vector3, float, float) { return int(hood ? Mask : Skin); }, false, false);
  const float hs = L.head;
  const Vector3 headC = f.p(0, 1.675f, 0.012f);
  const Vector3 headR{S(0.112f * hs), S(0.132f * hs), S(0.122f * hs)};
  auto headCell = [&, hs](Vector3 c, float, float) {
    Vector3 d = c - headC;
    float ny = d.y / headR.y, nz = d.z / headR.z, nx = d.x / headR.x;
    switch (L.mask) {
      case MaskStyle::Eyes:
        if (ny > -0.05f && ny < 0.38f && nz > 0.05f) return int(Mask);
        break;
      case MaskStyle::Glasses:
        if (ny > 0.02f && ny < 0.26f && nz > 0.45f) return int(Mask);
        break;
      case MaskStyle::Bandana:
        if (ny < -0.08f && nz > -0.35f) return int(Mask);
        break;
      case MaskStyle::Hood:
        if (!(nz > 0.35f && ny < 0.5f && ny > -0.75f && std::fabs(nx) < 0.8f)) return int(Mask);
        if (ny > 0.0f && ny < 0.38f) return int(Mask);   // the eye band of a full cowl
        break;
      case MaskStyle::None: break;
    }
    (void)hs;
    return int(Skin);
  };
  {
    // An egg: full cranium, the lower half narrowing to a chin set a little forward.
    std::vector<Model::Ring> skull;
    const int n = 14;
    for (int i = 1; i < n; ++i) {
      float lat = -kPi / 2 + kPi * float(i) / float(n);
      float k = std::cos(lat), low = std::max(0.0f, -std::sin(lat));
      float narrow = 1 - 0.3f * low * low;
      skull.push_back({headC + Vector3{0, std::sin(lat) * headR.y * (lat < 0 ? 1.08f : 1.0f), headR.z * 0.22f * low},
                       k * headR.x * narrow, k * headR.z * (1 - 0.18f * low), Weights::one(Head)});
    }
    m.tube(skull, X, Z, 20, headCell, true, true);
  }
  // Ears, nose, mouth, eyes.
  for (float x : {-1.0f, 1.0f})
    m.ellipsoid(headC + Vector3{x * headR.x * 0.97f, S(-0.005f), S(-0.005f)}, {S(0.018f), S(0.03f), S(0.022f)}, Weights::one(Head),
                [&](Vector3, float, float) { return int(hood ? Mask : Skin); }, 8, 6);
  if (L.mask != MaskStyle::Bandana) {
    m.ellipsoid(headC + Vector3{0, S(-0.02f), headR.z * 0.98f}, {S(0.016f), S(0.024f), S(0.02f)}, Weights::one(Head),
                [&](Vector3, float, float) { return int(Skin); }, 8, 6, Quaternion::euler(-15, 0, 0));
    for (float x : {-1.0f, 0.0f, 1.0f})   // three beads in a shallow smile
      m.ellipsoid(headC + Vector3{x * S(0.014f), S(-0.064f + 0.004f * std::fabs(x)), headR.z * (0.86f - 0.03f * std::fabs(x))},
                  {S(0.012f), S(0.0045f), S(0.008f)}, Weights::one(Head), [](Vector3, float, float) { return int(Mouth); }, 8, 4,
                  Quaternion::euler(0, x * 20, x * 14));
  }
  for (float x : {-1.0f, 1.0f}) {
    if (L.mask == MaskStyle::Glasses) break;   // dark glasses hide them
    Vector3 eye = headC + Vector3{x * S(0.041f * hs), S(0.026f * hs), headR.z * 0.86f};
    bool lens = L.mask == MaskStyle::Eyes || L.mask == MaskStyle::Hood;
    m.ellipsoid(eye, {S(0.021f), S(lens ? 0.013f : 0.017f), S(0.014f)}, Weights::one(Head),
                [](Vector3, float, float) { return int(EyeWhite); }, 10, 6, Quaternion::euler(0, x * 20, x * (lens ? -14.0f : -4.0f)));
    if (!lens)
      m.ellipsoid(eye + Vector3{x * S(0.002f), 0, S(0.009f)}, {S(0.011f), S(0.013f), S(0.007f)}, Weights::one(Head),
                  [](Vector3, float, float) { return int(Pupil); }, 8, 6, Quaternion::euler(0, x * 20, 0));
    // Brow.
    m.ellipsoid(eye + Vector3{x * S(0.002f), S(0.024f), S(0.004f)}, {S(0.022f), S(0.005f), S(0.008f)}, Weights::one(Head),
                [&](Vector3, float, float) { return int(lens ? Mask : Hair); }, 8, 4, Quaternion::euler(0, x * 20, x * -6.0f));
  }
  // Hair (or a cap): a shell over the skull whose front drops inside the head below the line.
  auto shell = [&](float grow, float lineFront, float lineBack, int cell, bool spiky) {
    int first = int(m.vertices.size());
    m.ellipsoid(headC + Vector3{0, S(0.01f), S(-0.006f)}, headR * grow, Weights::one(Head),
                [cell](Vector3, float, float) { return cell; }, 18, 11, Quaternion::euler(-6, 0, 0));
    for (size_t i = size_t(first); i < m.vertices.size(); ++i) {
      Vertex& v = m.vertices[i];
      Vector3 d = v.position - headC;
      float ny = d.y / headR.y, nz = d.z / headR.z;
      float line = lineBack + (lineFront - lineBack) * smooth((nz + 0.2f) / 1.0f);
      if (ny < line) v.position = headC + d * 0.86f;   // tucked inside
      else if (spiky) {
        int k = int(i * 2654435761u % 7u);
        if (k < 2 && ny > line + 0.25f) v.position = headC + d * 1.13f;
      }
    }
  };
  if (L.cap) {
    shell(1.08f, 0.42f, 0.15f, CapCell, false);
    m.ellipsoid(headC + Vector3{0, S(0.062f), S(0.105f)}, {S(0.11f), S(0.012f), S(0.085f)}, Weights::one(Head),
                [](Vector3, float, float) { return int(CapCell); }, 16, 6, Quaternion::euler(-8, 0, 0));
    if (L.hair != HairStyle::None) shell(1.04f, 0.9f, -0.5f, Hair, false);
  } else if (!hood) {
    switch (L.hair) {
      case HairStyle::Short: shell(1.07f, 0.45f, -0.35f, Hair, false); break;
      case HairStyle::Spiky: shell(1.09f, 0.5f, -0.3f, Hair, true); break;
      case HairStyle::Long: {
        shell(1.08f, 0.42f, -0.8f, Hair, false);
        std::vector<Model::Ring> fall;
        for (int k = 0; k <= 6; ++k) {
          float y = 1.69f - 0.055f * float(k);
          fall.push_back({f.p(0, y, -0.055f), S(0.11f - 0.004f * float(k)), S(0.07f - 0.004f * float(k)),
                          y > 1.5f ? Weights::one(Head) : Weights::blend(Head, Neck, 0.5f)});
        }
        m.tube(fall, X, Z, 16, [](Vector3, float, float) { return int(Hair); });
        break;
      }
      case HairStyle::Bun:
        shell(1.06f, 0.45f, -0.45f, Hair, false);
        m.ellipsoid(headC + Vector3{0, S(0.1f), S(-0.09f)}, {S(0.055f), S(0.05f), S(0.05f)}, Weights::one(Head),
                    [](Vector3, float, float) { return int(Hair); }, 12, 8);
        break;
      case HairStyle::None: break;
    }
  }

  // ---- arms and hands
  for (int side = 0; side < 2; ++side) {
    const float x = side == 0 ? -1.0f : 1.0f;
    const int o = side == 0 ? 0 : 4;
    const int upper = LUpperArm + o, lower = LLowerArm + o, hand = LHand + o;
    Vector3 top = sk.position[upper], elbow = sk.position[lower], wrist = sk.position[hand];
    std::vector<Row> arm = {{1.45f, 0.048f, 0.05f}, {1.40f, 0.058f, 0.058f}, {1.3f, 0.053f, 0.052f}, {1.19f, 0.045f, 0.046f},
                            {1.12f, 0.039f, 0.04f}, {1.04f, 0.042f, 0.041f}, {0.94f, 0.034f, 0.033f}, {0.88f, 0.029f, 0.027f}};
    std::vector<Model::Ring> ar;
    for (const Row& r : profile(arm, 0.045f)) {
      float y = r.y * s;
      // Along the bones: shoulder to elbow, elbow to wrist.
      Vector3 c = y > elbow.y ? Vector3::lerp(elbow, top, (y - elbow.y) / (top.y - elbow.y))
                              : Vector3::lerp(wrist, elbow, (y - wrist.y) / (elbow.y - wrist.y));
      if (y > top.y) c = top + Vector3{0, y - top.y, 0};
      Weights w = r.y > 1.36f ? Weights::blend(Chest, upper, 0.35f + 0.65f * smooth((1.45f - r.y) / 0.09f))
                              : byHeight(r.y, lower, upper, 1.08f, 1.17f);
      if (r.y < 0.91f) w = Weights::blend(lower, hand, 0.25f);
      ar.push_back({c, S(r.rx * (L.jacket ? 1.12f : 1)), S(r.rz * (L.jacket ? 1.12f : 1)), w});
    }
    auto armCell = [&](Vector3 c, float, float) {
      float y = c.y / s;
      if (L.gloves && y < 0.99f) return int(Gloves);
      if (L.shortSleeves && y < 1.24f) return int(Skin);
      if (!L.jacket && L.shortSleeves) return int(Top);
      return int(L.jacket ? Jacket : Top);
    };
    m.tube(ar, X, Z, 10, armCell, true, true);
    // Shoulder: rounds the joint of arm and chest.
    m.ellipsoid(top + Vector3{x * S(-0.015f), S(0.0f), 0}, {S(0.052f * (L.jacket ? 1.08f : 1) * b), S(0.05f), S(0.054f)},
                Weights::blend(Chest, upper, 0.6f), [&](Vector3, float, float) { return int(L.jacket ? Jacket : Top); }, 14, 8);
    // Mitten hand with a thumb.
    int handCell = L.gloves ? Gloves : Skin;
    m.ellipsoid(wrist + Vector3{0, S(-0.055f), S(0.006f)}, {S(0.032f), S(0.05f), S(0.04f)}, Weights::one(hand),
                [handCell](Vector3, float, float) { return handCell; }, 12, 8, Quaternion::euler(0, 0, 0), 0.35f);
    m.ellipsoid(wrist + Vector3{0, S(-0.09f), S(0.012f)}, {S(0.028f), S(0.022f), S(0.034f)}, Weights::one(hand),
                [handCell](Vector3, float, float) { return handCell; }, 10, 6, Quaternion::euler(20, 0, 0), 0.3f);
    m.ellipsoid(wrist + Vector3{-x * S(0.006f), S(-0.045f), S(0.03f)}, {S(0.011f), S(0.03f), S(0.012f)}, Weights::one(hand),
                [handCell](Vector3, float, float) { return handCell; }, 8, 6, Quaternion::euler(20, 0, 0));
  }

  // ---- legs and shoes
  for (int side = 0; side < 2; ++side) {
    const int o = side == 0 ? 0 : 4;
    const int upper = LUpperLeg + o, lower = LLowerLeg + o, foot = LFoot + o, toes = LToes + o;
    Vector3 hip = sk.position[upper], knee = sk.position[lower], ankle = sk.position[foot];
    std::vector<Row> leg = {{0.97f, 0.07f, 0.075f}, {0.86f, 0.08f, 0.085f}, {0.7f, 0.07f, 0.073f}, {0.55f, 0.056f, 0.058f},
                            {0.46f, 0.058f, 0.062f}, {0.33f, 0.051f, 0.054f}, {0.19f, 0.04f, 0.042f}, {0.1f, 0.036f, 0.04f}};
    std::vector<Model::Ring> lr;
    for (const Row& r : profile(leg, 0.045f)) {
      float y = r.y * s;
      Vector3 c = y > knee.y ? Vector3::lerp(knee, hip, (y - knee.y) / (hip.y - knee.y))
                             : Vector3::lerp(ankle, knee, (y - ankle.y) / (knee.y - ankle.y));
      if (y > hip.y) c = hip + Vector3{0, y - hip.y, 0};
      c.x *= 1.0f;
      Weights w = r.y > 0.88f ? Weights::blend(Hips, upper, 0.3f + 0.7f * smooth((0.97f - r.y) / 0.09f))
                              : byHeight(r.y, lower, upper, 0.47f, 0.57f);
      if (r.y < 0.14f) w = Weights::blend(lower, foot, 0.35f);
      float wide = L.jacket ? 1.0f : 1.0f;
      lr.push_back({c, S(r.rx * wide), S(r.rz * wide), w});
    }
    auto legCell = [&](Vector3 c, float, float) {
      float y = c.y / s;
      if (y < (L.boots ? 0.32f : 0.13f)) return int(Shoes);
      if (L.shorts && y < 0.62f) return int(Skin);
      return int(Trousers);
    };
    m.tube(lr, X, Z, 12, legCell, false, true);
    // Shoe along the foot.
    std::vector<Model::Ring> shoe;
    struct ShoeRow {
      float z, y, rx, ry;
    };
    for (ShoeRow r : {ShoeRow{-0.07f, 0.055f, 0.03f, 0.035f}, ShoeRow{-0.045f, 0.058f, 0.046f, 0.056f},
                      ShoeRow{0.0f, 0.055f, 0.05f, 0.055f}, ShoeRow{0.05f, 0.045f, 0.05f, 0.043f},
                      ShoeRow{0.1f, 0.04f, 0.047f, 0.035f}, ShoeRow{0.145f, 0.037f, 0.038f, 0.028f},
                      ShoeRow{0.165f, 0.036f, 0.022f, 0.018f}}) {
      Vector3 c{ankle.x, S(r.y), ankle.z + S(r.z)};
      shoe.push_back({c, S(r.rx), S(r.ry), r.z < 0.06f ? Weights::one(foot) : Weights::blend(foot, toes, smooth((r.z - 0.06f) / 0.06f))});
    }
    m.tube(shoe, X, Y, 10, [](Vector3, float, float) { return int(Shoes); }, true, true, 0.2f);
  }

  // ---- cape: a sheet from the shoulders, swinging on the cape joints
  if (L.cape) {
    const int rows = 8, cols = 13;
    std::vector<std::vector<Vector3>> grid(rows, std::vector<Vector3>(cols));
    std::vector<std::vector<Weights>> w(rows, std::vector<Weights>(cols));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        float v = float(r) / float(rows - 1), u = float(c) / float(cols - 1) * 2 - 1;
        float half = 0.16f + 0.14f * v;
        float y = 1.43f - 0.95f * v;
        float z = -0.118f - 0.02f - 0.1f * v - 0.05f * (1 - u * u) * (0.3f + v);
        z += 0.06f * u * u * (1 - v);   // wraps round the shoulders at the top
        z -= 0.02f * (0.2f + v) * std::sin((u + 1) * kPi * 2.5f);   // folds, widening downwards
        grid[size_t(r)][size_t(c)] = f.p(u * half * b, y, z);
        w[size_t(r)][size_t(c)] = v < 0.15f ? Weights::blend(Chest, Cape, v / 0.15f) : Weights::blend(Cape, CapeTip, smooth((v - 0.15f) / 0.85f));
      }
    m.sheet(grid, w, Vector3::back(), [](Vector3, float, float) { return int(CapeCell); });
    // A collar clasp where it meets the shoulders.
    for (float xx : {-0.11f, 0.11f})
      m.ellipsoid(f.p(xx * b, 1.4f, 0.08f), {S(0.02f), S(0.02f), S(0.01f)}, Weights::one(Chest),
                  [](Vector3, float, float) { return int(Emblem); }, 8, 6);
  }
  // Jacket collar.
  if (L.jacket) {
    std::vector<Model::Ring> collar;
    for (float y : {1.43f, 1.47f, 1.5f})
      collar.push_back({f.p(0, y, -0.005f), S(0.07f + (1.5f - y) * 0.4f), S(0.068f + (1.5f - y) * 0.3f), Weights::one(Chest)});
    m.tube(collar, X, Z, 18, [](Vector3, float, float) { return int(Jacket); }, false, false);
  }
  m.smoothNormals();
  return m;
}

namespace {

Look base(std::string name) {
  Look l;
  l.name = std::move(name);
  unsigned defaults[16] = {0xe0ac88, 0x4a7bd0, 0x2e3a55, 0x2a2a2e, 0x333333, 0x3a2a1e, 0xaa2222, 0x1a1a22,
                           0x3b2a1f, 0xf5d04a, 0xf4f4f0, 0x1c1c24, 0x555555, 0x2a3a6a, 0x7a3a3a, 0xc8c8d0};
  std::copy(std::begin(defaults), std::end(defaults), l.colours);
  return l;
}

}  // namespace

std::vector<Look> looks() {
  std::vector<Look> out;
  // ---- the four heroes: suits by colour, cape, belt, gloves and boots
  {
    Look l = base("SkylineWarden");
    l.cape = l.belt = l.gloves = l.boots = true;
    l.emblem = 1;
    l.build = 1.12f;
    l.colours[Top] = l.colours[Trousers] = 0xc8322e;
    l.colours[Gloves] = l.colours[Shoes] = l.colours[Belt] = l.colours[CapeCell] = 0xf5c53a;
    l.colours[Emblem] = 0xf5d04a;
    l.colours[Metal] = 0xfff0b0;
    l.colours[Hair] = 0x2a1c14;
    out.push_back(l);
  }
  {
    Look l = base("EmberVale");
    l.cape = l.belt = l.gloves = l.boots = true;
    l.hair = HairStyle::Long;
    l.mask = MaskStyle::Eyes;
    l.emblem = 1;
    l.build = 0.94f;
    l.waist = 0.9f;
    l.hips = 1.05f;
    l.height = 1.74f;
    l.colours[Top] = l.colours[Trousers] = 0xe07a1f;
    l.colours[Gloves] = l.colours[Shoes] = l.colours[Mask] = 0x2c1e18;
    l.colours[CapeCell] = 0x3a2a20;
    l.colours[Belt] = 0xffd27a;
    l.colours[Emblem] = 0xffe08a;
    l.colours[Hair] = 0x9a2a10;
    l.colours[Skin] = 0xd8a07c;
    out.push_back(l);
  }
  {
    Look l = base("IronSparrow");
    l.cape = l.belt = l.gloves = l.boots = true;
    l.mask = MaskStyle::Hood;
    l.emblem = 1;
    l.build = 1.08f;
    l.colours[Top] = l.colours[Trousers] = l.colours[Mask] = 0x7d8a99;
    l.colours[Gloves] = l.colours[Shoes] = 0x2e3a48;
    l.colours[CapeCell] = 0x2bb3c0;
    l.colours[Belt] = 0x2e3a48;
    l.colours[Emblem] = 0x2bd3e0;
    l.colours[EyeWhite] = 0xd8fbff;
    l.colours[Skin] = 0xc28d6a;
    out.push_back(l);
  }
  {
    Look l = base("NightCurrent");
    l.cape = l.belt = l.gloves = l.boots = true;
    l.mask = MaskStyle::Eyes;
    l.hair = HairStyle::Spiky;
    l.emblem = 1;
    l.build = 1.04f;
    l.colours[Top] = l.colours[Trousers] = 0x4b3fa8;
    l.colours[Gloves] = l.colours[Shoes] = l.colours[Mask] = 0x1e1a40;
    l.colours[CapeCell] = 0x9de0ff;
    l.colours[Belt] = 0x9de0ff;
    l.colours[Emblem] = 0x9de0ff;
    l.colours[Hair] = 0x101018;
    l.colours[Skin] = 0x8d5a3c;
    out.push_back(l);
  }
  // ---- eight civilians
  struct Civ {
    const char* name;
    unsigned skin, top, trousers, shoes, hair, jacket;
    HairStyle hair_;
    bool jacket_, cap, shortSleeves, shorts;
    float height, build, waist;
  };
  const Civ civs[] = {
      {"Civilian1", 0xe8b894, 0x3f8fd2, 0x2f3f5f, 0xf0f0f0, 0x4a3020, 0, HairStyle::Short, false, false, true, false, 1.78f, 1.0f, 1.0f},
      {"Civilian2", 0x9a6444, 0xf2c14e, 0x3a3a44, 0x6a4a3a, 0x15100c, 0, HairStyle::Bun, false, false, true, false, 1.68f, 0.92f, 0.92f},
      {"Civilian3", 0xd9a47e, 0xffffff, 0x4a4f5a, 0x222222, 0x6b6b6b, 0x7a5a3a, HairStyle::Short, true, false, false, false, 1.82f, 1.05f, 1.12f},
      {"Civilian4", 0x6e4630, 0xd8453e, 0x2b4a7a, 0xe8e8e8, 0x0f0c0a, 0, HairStyle::None, false, true, true, false, 1.8f, 1.06f, 1.0f},
      {"Civilian5", 0xf0c8a8, 0x8fd19e, 0xd8c8a0, 0x8a5a3a, 0xd8b060, 0, HairStyle::Long, false, false, true, false, 1.7f, 0.9f, 0.9f},
      {"Civilian6", 0xc08860, 0x9a9aa0, 0x26262c, 0x1a1a1a, 0x2a1a10, 0x2f4f6f, HairStyle::Short, true, false, false, false, 1.76f, 1.0f, 1.05f},
      {"Civilian7", 0xe2b48e, 0xff8a3a, 0x5a6a3a, 0x3a3a3a, 0x7a4a20, 0, HairStyle::Spiky, false, false, true, true, 1.74f, 0.98f, 1.0f},
      {"Civilian8", 0xa87450, 0xb04a8a, 0x3a2a4a, 0x2a2a2a, 0x1a1010, 0xe0d0b0, HairStyle::Long, true, false, false, false, 1.69f, 0.92f, 0.92f},
  };
  for (const Civ& c : civs) {
    Look l = base(c.name);
    l.colours[Skin] = c.skin;
    l.colours[Top] = c.top;
    l.colours[Trousers] = c.trousers;
    l.colours[Shoes] = c.shoes;
    l.colours[Hair] = c.hair;
    l.colours[Jacket] = c.jacket;
    l.colours[CapCell] = 0x2a5aa0;
    l.hair = c.hair_;
    l.jacket = c.jacket_;
    l.cap = c.cap;
    l.shortSleeves = c.shortSleeves;
    l.shorts = c.shorts;
    l.height = c.height;
    l.build = c.build;
    l.waist = c.waist;
    l.hips = c.build < 0.95f ? 1.05f : 1.0f;
    out.push_back(l);
  }
  // ---- three gangsters: dark jackets, a cap or a bandana
  const struct {
    const char* name;
    unsigned jacket, top, trousers, skin;
    bool cap;
    MaskStyle mask;
  } gangs[] = {
      {"Gangster1", 0x1e1e22, 0xa02020, 0x22242a, 0xd0a080, true, MaskStyle::None},
      {"Gangster2", 0x3a2a1e, 0x202020, 0x303a4a, 0x8a5a3a, false, MaskStyle::Bandana},
      {"Gangster3", 0x2a3a2a, 0x6a6a6a, 0x1a1a1a, 0xe0b090, true, MaskStyle::Glasses},
  };
  for (const auto& g : gangs) {
    Look l = base(g.name);
    l.jacket = true;
    l.cap = g.cap;
    l.mask = g.mask;
    l.build = 1.1f;
    l.colours[Jacket] = g.jacket;
    l.colours[Top] = g.top;
    l.colours[Trousers] = g.trousers;
    l.colours[Skin] = g.skin;
    l.colours[Shoes] = 0x151515;
    l.colours[CapCell] = 0x151518;
    l.colours[Mask] = g.mask == MaskStyle::Bandana ? 0xb02a2a : 0x0c0c10;
    l.colours[Hair] = 0x151010;
    out.push_back(l);
  }
  {
    Look l = base("PoliceOfficer");
    l.cap = l.belt = true;
    l.emblem = 2;
    l.build = 1.06f;
    l.colours[Top] = 0x3d5f9a;
    l.colours[Trousers] = 0x1c2640;
    l.colours[CapCell] = 0x1c2640;
    l.colours[Belt] = 0x141414;
    l.colours[Shoes] = 0x101010;
    l.colours[Emblem] = 0xf0c040;
    l.colours[Metal] = 0xd0d0d8;
    out.push_back(l);
  }
  {
    Look l = base("MissionAgent");
    l.jacket = true;
    l.emblem = 3;
    l.mask = MaskStyle::Glasses;
    l.hair = HairStyle::Short;
    l.build = 1.04f;
    l.colours[Jacket] = 0x18181c;
    l.colours[Trousers] = 0x18181c;
    l.colours[Top] = 0xf4f4f4;
    l.colours[Emblem] = 0x1a2a6a;
    l.colours[Mask] = 0x08080a;
    l.colours[Shoes] = 0x0a0a0a;
    l.colours[Skin] = 0xb07a58;
    l.colours[Hair] = 0x0c0a08;
    out.push_back(l);
  }
  return out;
}

}  // namespace gen
