// Skeletal animation: skinning from the palette, clip sampling, layers with masks, cross-fades,
// 1-D blends, two-bone IK, the refusals of bad skeleton, clip and mesh files, and instanced
// batches of skinned bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/render_system.h"
#include "engine/render/skinning.h"
#include "platform/animation.h"
#include "platform/physics.h"
#include "platform/render.h"

using namespace hc;

namespace {

// Root at 1 m, an arm above it and a hand above that, all 0.5 m apart.
const char* kStick = R"({"joints": [
  {"name": "Root", "position": [0, 1, 0]},
  {"name": "Arm", "parent": "Root", "position": [0, 0.5, 0]},
  {"name": "Hand", "parent": "Arm", "position": [0, 0.5, 0]}]})";

// A parse error is recorded with EXPECT rather than ASSERT, so the test carries on with whatever
// the parser returned. Called without an argument it builds the three-joint stick, whose indices
// are Root 0, Arm 1 and Hand 2.
std::shared_ptr<Skeleton> skeleton(const char* text = kStick) {
  Status s;
  auto k = Skeleton::parse(text, "skeleton.json", s);
  EXPECT_TRUE(s.ok) << s.error;
  return k;
}

// One rotation key of a joint's track, with its time in seconds from the start of the clip.
struct Key {
  float time;
  Quaternion rotation;
};

// Builds a clip directly in memory, without the parser and its checks, so callers must give key
// times in rising order and within the length. With no tracks and a root list, the clip moves just
// the root.
std::shared_ptr<AnimationClip> clip(float length, bool loop, std::vector<std::pair<std::string, std::vector<Key>>> tracks,
                                    std::vector<std::pair<float, Vector3>> root = {}) {
  auto c = std::make_shared<AnimationClip>();
  c->length = length;
  c->loop = loop;
  for (auto& [joint, keys] : tracks) {
    // Times and rotations are parallel arrays: entry i of one belongs to entry i of the other, so
    // both are pushed together for each key.
    AnimationClip::Track t{joint, {}, {}};
    for (const Key& k : keys) {
      t.times.push_back(k.time);
      t.rotations.push_back(k.rotation);
    }
    c->tracks.push_back(std::move(t));
  }
  // Root keys are offsets, added to the root's bind position when sampled: an offset of 0.4 m up
  // puts the stick's root at 1.4 m.
  for (auto& [t, o] : root) {
    c->rootTimes.push_back(t);
    c->rootOffsets.push_back(o);
  }
  return c;
}

// A controller file, then clips put on its states by code (layer, state, clip, threshold).
struct Motion {
  // Indices into the parsed controller, in the order its text lists layers and states.
  int layer, state;
  std::shared_ptr<AnimationClip> clip;
  // The blend parameter's value at which this clip plays unmixed. It matters when a state has
  // several clips to blend.
  float threshold = 0;
};
// Parses the text first, because the motions go into layers and states that must exist already.
// The layer and state indices are used without a range check, so they have to match the text.
std::shared_ptr<AnimationControllerAsset> controller(const std::string& text, std::vector<Motion> motions) {
  Status s;
  auto a = AnimationControllerAsset::parse(text, "controller.json", s);
  EXPECT_TRUE(s.ok) << s.error;
  // The index handed to each motion comes from the controller's running count, so motions are
  // numbered across the whole controller and not per state. They keep the order of the list, which
  // the blend test gives by rising threshold.
  for (Motion& m : motions)
    a->layers[size_t(m.layer)].states[size_t(m.state)].motions.push_back({m.clip, m.threshold, a->motionCount++});
  return a;
}

// The angle is in degrees, as the expectations of 45 and 90 below rely on.
float degreesFrom(Quaternion a, Quaternion b) { return Quaternion::angle(a, b); }

// Gives each test an engine on the test assets and one body with an animation controller. A test
// calls use() to attach a controller asset and a skeleton, advances time with runFrames, then
// reads the pose, joint positions or palette that the frame produced.
class SkeletalTest : public ::testing::Test {
protected:
  // Members are initialised in the order they are declared, so the engine exists before the body
  // and its component are created. Keep it first.
  Engine engine{EngineSettings{.assetsDir = HC_TEST_DATA "/assets", .loadProject = false}};
  GameObject* body = GameObject::create("Body");
  AnimationController* anim = body->addComponent<AnimationController>();

  // Can be called again on the same body: the skinning test does so to swap the clip between
  // cases. The instancing test skips it, because there the mesh renderer supplies the skeleton.
  void use(std::shared_ptr<AnimationControllerAsset> a, std::shared_ptr<Skeleton> k) {
    anim->setControllerAsset(std::move(a));
    anim->useSkeleton(std::move(k), body);
  }
};

// The state names no clip, so controller() can add one by code at layer 0, state 0.
const char* kOneState = R"({"layers": [{"states": [{"name": "Pose", "length": 1, "loop": true}]}]})";

// Turning a joint must carry its children but not its parent: turning Arm moves Hand too, while
// Root stays. The shared vertex has weight on both Arm and Hand, so it moves in either case.
TEST_F(SkeletalTest, AJointRotationMovesOnlyTheVerticesWeightedToIt) {
  // Vertices 0.2 m to the right of each joint, and one shared half and half by arm and hand.
  auto vertex = [](Vector3 p, uint8_t j0, float w0, uint8_t j1 = 0, float w1 = 0) {
    SkinnedVertex v;
    v.position = p;
    v.joints[0] = j0;
    v.joints[1] = j1;
    v.weights[0] = w0;
    v.weights[1] = w1;
    // With the last two weights at zero, just the first two joint slots influence the vertex.
    v.weights[2] = v.weights[3] = 0;
    return v;
  };
  // Positions are in the bind pose, where the joints stand at heights 1, 1.5 and 2 m. The 0.2 m
  // sideways offset matters: a vertex exactly on the turning joint would not move at all.
  const SkinnedVertex onRoot = vertex({0.2f, 1, 0}, 0, 1), onArm = vertex({0.2f, 1.5f, 0}, 1, 1),
                      onHand = vertex({0.2f, 2, 0}, 2, 1), shared = vertex({0.2f, 1.75f, 0}, 1, 0.5f, 2, 0.5f);
  struct Case {
    const char* joint;
    bool rootMoves, armMoves, handMoves;
  };
  for (const Case& c : {Case{"Hand", false, false, true}, Case{"Arm", false, true, true}}) {
    SCOPED_TRACE(c.joint);
    // A single key at time 0 makes the pose constant, so the length of the frame that follows does
    // not affect the result.
    use(controller(kOneState, {{0, 0, clip(1, true, {{c.joint, {{0, Quaternion::euler(0, 0, 90)}}}})}}), skeleton());
    engine.runFrames(1, 0.1);
    const float* palette = anim->skinningPalette().data();
    // Compares the skinned position with the bind position. The 0.1 mm margin absorbs rounding in
    // the palette of joints that did not turn.
    auto moved = [&](const SkinnedVertex& v) { return Vector3::distance(skinnedPosition(v, palette), v.position) > 1e-4f; };
    EXPECT_EQ(moved(onRoot), c.rootMoves);
    EXPECT_EQ(moved(onArm), c.armMoves);
    EXPECT_EQ(moved(onHand), c.handMoves);
    EXPECT_TRUE(moved(shared));
  }
  // The hand's vertex turns a quarter about the hand: from its right side to straight above it.
  Vector3 p = skinnedPosition(onHand, anim->skinningPalette().data());
  // The loop ended with Arm turned by 90 degrees about its place at 1.5 m. That takes Hand from
  // (0, 2, 0) to (-0.5, 1.5, 0) and the vertex from (0.2, 2, 0) to (-0.5, 1.7, 0), so the 0.2 m
  // between them is kept.
  EXPECT_NEAR(Vector3::distance(p, anim->jointWorldPosition(2)), 0.2f, 1e-4f);
}

// Samples a clip directly, without running frames, so each time is exact.
TEST_F(SkeletalTest, ClipsInterpolateBetweenKeysAndLoopOrHoldPastTheEnd) {
  auto k = skeleton();
  // A quarter turn about Y by half-time; a looping clip turns back over the rest of its length.
  auto c = clip(1, true, {{"Arm", {{0, Quaternion::identity()}, {0.5f, Quaternion::euler(0, 90, 0)}}}},
                {{0, Vector3::zero()}, {0.5f, Vector3{0, 0.4f, 0}}});
  // Binding matches the clip's tracks to this skeleton's joints by name once. The result belongs
  // to this pair of clip and skeleton and is passed to every sample.
  std::vector<int> binding = c->bind(*k);
  struct Case {
    double time;
    bool loop;
    float degrees;
    float rootUp;
  };
  const Case cases[] = {
      {0, true, 0, 0},         {0.5, true, 90, 0.4f},  // at the keys
      {0.25, true, 45, 0.2f},                          // between them
      {0.75, true, 45, 0.2f},                          // looping: half-way back to the first key
      {1.5, true, 90, 0.4f},  {1.25, true, 45, 0.2f},  // later passes
      {0.75, false, 90, 0.4f}, {7, false, 90, 0.4f},   // one-shot: holds the last key
      {-1, true, 0, 0},
  };
  // The clip is built as looping, yet the one-shot rows hold its last key: the flag passed to
  // sample decides. At 0.75 s a loop is half-way through the 0.5 s between the last key and the
  // end, so 90 degrees has fallen back to 45.
  for (const Case& cs : cases) {
    SCOPED_TRACE(testing::Message() << "t=" << cs.time << (cs.loop ? " looping" : " one-shot"));
    std::vector<JointPose> pose(3);
    // The pose must be filled before sampling, since a joint without a track keeps what is already
    // there. The last check of this loop depends on it.
    for (size_t j = 0; j < 3; ++j) pose[j] = k->joints[j].bind;
    c->sample(cs.time, cs.loop, binding.data(), *k, pose.data());
    EXPECT_NEAR(degreesFrom(Quaternion::identity(), pose[1].rotation), cs.degrees, 0.05f);
    EXPECT_NEAR(pose[0].position.y, 1 + cs.rootUp, 1e-5f);
    // Compared exactly, because an untouched rotation has been through no arithmetic.
    EXPECT_EQ(pose[2].rotation, Quaternion::identity());   // no track: untouched
  }
}

// The mask names Arm alone, yet Hand must follow the upper layer as well: a masked joint brings in
// the joints below it.
TEST_F(SkeletalTest, AMaskedLayerLeavesUnmaskedJointsUntouched) {
  const Quaternion base = Quaternion::euler(30, 0, 0), upper = Quaternion::euler(0, 60, 0);
  auto all = [](Quaternion q) {
    return clip(1, true, {{"Root", {{0, q}}}, {"Arm", {{0, q}}}, {"Hand", {{0, q}}}});
  };
  use(controller(R"({"layers": [
        {"name": "Base", "states": [{"name": "Walk", "length": 1, "loop": true}]},
        {"name": "Upper", "weight": 1, "mask": ["Arm"], "states": [{"name": "Aim", "length": 1, "loop": true}]}]})",
                 {{0, 0, all(base)}, {1, 0, all(upper)}}),
      skeleton());
  engine.runFrames(1, 0.1);
  const auto& pose = anim->localPose();
  // Exact equality shows that the upper layer did no blending at all on Root. The joints it does
  // drive are compared with a small tolerance.
  EXPECT_EQ(pose[0].rotation, base);                                    // outside the mask
  EXPECT_LT(degreesFrom(pose[1].rotation, upper), 0.01f);               // the masked joint
  EXPECT_LT(degreesFrom(pose[2].rotation, upper), 0.01f);               // and the one below it
  anim->setLayerWeight(1, 0.5f);
  engine.runFrames(1, 0.1);
  EXPECT_EQ(anim->localPose()[0].rotation, base);
  // The two rotations are about 66.5 degrees apart, so at half weight the arm should stand about
  // 33.2 degrees from the base layer's pose.
  EXPECT_NEAR(degreesFrom(anim->localPose()[1].rotation, base), degreesFrom(base, upper) / 2, 0.5f);
}

TEST_F(SkeletalTest, ACrossFadesWeightsSumToOne) {
  // State A holds the root 1 m to the right, B 1 m up: a fade's position shows both weights.
  use(controller(R"({"parameters": [{"name": "Go", "type": "trigger"}],
        "layers": [{"states": [{"name": "A", "length": 1, "loop": true}, {"name": "B", "length": 1, "loop": true}],
                    "transitions": [{"from": "A", "to": "B", "conditions": [{"parameter": "Go", "is": "set"}], "duration": 0.4}]}]})",
                 {{0, 0, clip(1, true, {}, {{0, Vector3{1, 0, 0}}})}, {0, 1, clip(1, true, {}, {{0, Vector3{0, 1, 0}}})}}),
      skeleton());
  // One frame before the trigger lets state A play, so the fade has a pose to start from.
  engine.runFrames(1, 0.1);
  anim->setTrigger("Go");
  // Starts above the largest possible offset of 1 m, so the first comparison passes and later ones
  // check that A's share does not grow.
  float lastRight = 2;
  // The fade lasts 0.4 s, or four frames of 0.1 s. Six frames also cover the time after it has
  // ended.
  for (int frame = 0; frame < 6; ++frame) {
    engine.runFrames(1, 0.1);
    Vector3 offset = anim->localPose()[0].position - Vector3{0, 1, 0};
    SCOPED_TRACE(testing::Message() << "frame " << frame << " blend " << anim->transitionBlend());
    EXPECT_NEAR(offset.x + offset.y, 1, 1e-5f);
    // Outside a transition B must have full weight. This also requires the fade to begin in the
    // first frame after the trigger: if A were still playing alone, the offset up would be 0 and
    // not 1.
    EXPECT_NEAR(offset.y, anim->isInTransition() ? anim->transitionBlend() : 1, 1e-5f);
    EXPECT_LE(offset.x, lastRight);
    lastRight = offset.x;
  }
  EXPECT_FALSE(anim->isInTransition());
}

TEST_F(SkeletalTest, ABlendMixesItsTwoNearestClipsAndRunsAtTheirPace) {
  // Idle at speed 0 (root still, 1 s), run at speed 2 (root 2 m right, 0.5 s).
  use(controller(R"({"parameters": [{"name": "Speed", "type": "float"}],
        "layers": [{"states": [{"name": "Move", "loop": true, "length": 1}]}]})",
                 {{0, 0, clip(1, true, {}, {{0, Vector3::zero()}}), 0}, {0, 0, clip(0.5f, true, {}, {{0, Vector3{2, 0, 0}}}), 2}}),
      skeleton());
  // The asset is exposed as const, so the cast is needed to turn the state into a blend by code.
  // This asset was made for this test alone, so no other body sees the change.
  auto& state = const_cast<AnimationStateDef&>(anim->asset()->layers[0].states[0]);
  // Index of Speed in the controller's parameter list.
  state.blendParameter = 0;
  struct Case {
    float speed, rootX;
  };
  // Between the thresholds 0 and 2 the share of the run clip is speed / 2: at 0.5 it is a quarter,
  // and a quarter of 2 m is 0.5 m. Speeds of -1 and 5 lie outside and take the nearest clip alone.
  for (Case c : {Case{-1, 0}, Case{0, 0}, Case{0.5f, 0.5f}, Case{1, 1}, Case{2, 2}, Case{5, 2}}) {
    anim->setFloat("Speed", c.speed);
    engine.runFrames(1, 0.01);
    EXPECT_NEAR(anim->localPose()[0].position.x, c.rootX, 1e-5f) << "speed " << c.speed;
  }
  // Half way, a cycle lasts 0.75 s: the state's normalised time follows.
  anim->setFloat("Speed", 1);
  // Restarts the state, so the time spent in the loop above does not count.
  anim->play("Move");
  // Three frames of 0.125 s make 0.375 s, which is half of the 0.75 s cycle. With the length of 1
  // s from the text the result would be 0.375.
  engine.runFrames(3, 0.125);
  EXPECT_NEAR(anim->currentState().normalizedTime, 0.5f, 1e-4f);
}

// Reaches for a world point with the right hand during the IK pass.
class Reacher : public Script {
  HC_COMPONENT(Reacher, Script)
public:
  // In world space. The test sets it before running each frame.
  Vector3 target;
  // Needs an AnimationController on the same object. Goal and weight are both set on each pass,
  // the weight at 1 so that the hand goes all the way to the target.
  void onIkPass(int) override {
    auto* a = getComponent<AnimationController>();
    a->setIkPosition(IkGoal::RightHand, target);
    a->setIkPositionWeight(IkGoal::RightHand, 1);
  }
  static void reflect(Reflector<Reacher>&) {}
};
HC_REGISTER_COMPONENT(Reacher);

// The joint indices used below are 1 for the shoulder, 2 for the elbow and 3 for the hand. The
// state has no clip, so what moves the arm is the IK.
TEST_F(SkeletalTest, TwoBoneIkPutsTheHandOnTheTargetAndKeepsTheBones) {
  auto arm = skeleton(R"({"joints": [
    {"name": "Hips", "position": [0, 1, 0]},
    {"name": "RightUpperArm", "parent": "Hips", "position": [0.2, 0.4, 0]},
    {"name": "RightLowerArm", "parent": "RightUpperArm", "position": [0, -0.3, 0]},
    {"name": "RightHand", "parent": "RightLowerArm", "position": [0, -0.3, 0]}]})");
  auto* reach = body->addComponent<Reacher>();
  body->transform().setPosition({5, 0, 2});   // goals are in world space
  use(controller(R"({"layers": [{"ikPass": true, "states": [{"name": "Hold", "length": 1, "loop": true}]}]})", {}), arm);
  // The body's position plus the hips and the upper arm: 5 + 0.2, 1 + 0.4 and 2.
  const Vector3 shoulder = Vector3{5.2f, 1.4f, 2};
  struct Case {
    Vector3 target;
    bool reachable;
  };
  // Two bones of 0.3 m reach 0.6 m at most. The first two targets are about 0.47 m and 0.41 m from
  // the shoulder, while the third is 1.8 m away.
  for (Case c : {Case{{5.5f, 1.3f, 2.35f}, true}, Case{{5.25f, 1.45f, 2.4f}, true}, Case{{7, 1.4f, 2}, false}}) {
    reach->target = c.target;
    engine.runFrames(1, 0.02);
    Vector3 elbow = anim->jointWorldPosition(2), hand = anim->jointWorldPosition(3);
    EXPECT_NEAR(Vector3::distance(anim->jointWorldPosition(1), shoulder), 0, 1e-4f);
    EXPECT_NEAR(Vector3::distance(shoulder, elbow), 0.3f, 1e-4f);
    EXPECT_NEAR(Vector3::distance(elbow, hand), 0.3f, 1e-4f);
    if (c.reachable) {
      EXPECT_NEAR(Vector3::distance(hand, c.target), 0, 1e-3f);
    } else {   // stretched towards it
      // Out of reach, the arm may not lengthen, so just its direction is checked, to within half a
      // degree.
      EXPECT_NEAR(Vector3::angle(hand - shoulder, c.target - shoulder), 0, 0.5f);
    }
  }
}

// Every bad text must yield a null result and an error. The parsers take the file name as an
// argument to put in the message, so no file is needed on disk.
TEST(SkeletalFiles, BadFilesAreRefusedNamingTheFileThePlaceAndTheProblem) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case skeletons[] = {
      {R"({"joints": []})", "s.json: joints: a skeleton needs at least one joint"},
      {R"({"joints": [{"name": "A"}, {"name": "B", "parent": "C"}]})", "s.json: joints[1].parent: no earlier joint named \"C\""},
      {R"({"joints": [{"name": "A"}, {"name": "B"}]})", "s.json: joints[1]: only the first joint is the root"},
      {R"({"joints": [{"name": "A"}, {"name": "A", "parent": "A"}]})", "joints[1].name: a joint named \"A\" is declared already"},
      {R"({"joints": [{"name": "A", "position": [0, 1]}]})", "joints[0].position: expected [x, y, z]"},
      {R"({"joints": [{"name": "A", "bone": 1}]})", "joints[0]: unknown key \"bone\""},
      {R"({"joints": [)", "s.json: parse error"},
  };
  for (const Case& c : skeletons) {
    Status s;
    EXPECT_EQ(Skeleton::parse(c.text, "s.json", s), nullptr) << c.text;
    // Searches for a part of the message, as several rows leave out the file name or the parser's
    // details.
    EXPECT_NE(s.error.find(c.message), std::string::npos) << s.error;
  }
  const Case clips[] = {
      {R"({"tracks": []})", "c.json: missing \"length\""},
      {R"({"length": 0, "tracks": []})", "c.json: length: must be above 0 seconds"},
      {R"({"length": 1, "tracks": [{"joint": "A", "times": [0.5, 0.2], "rotations": [0,0,0,1, 0,0,0,1]}]})",
       "tracks[0].times[1]: key times must rise"},
      {R"({"length": 1, "tracks": [{"joint": "A", "times": [0, 2], "rotations": [0,0,0,1, 0,0,0,1]}]})",
       "tracks[0].times[1]: must be from 0 to the clip's length 1"},
      {R"({"length": 1, "tracks": [{"joint": "A", "times": [0], "rotations": [0,0,0]}]})",
       "tracks[0].rotations: expected 4 numbers"},
      {R"({"length": 1, "tracks": [{"joint": "A", "times": [0], "rotations": [0,0,0,0]}]})", "is not a rotation"},
      {R"({"length": 1, "tracks": [{"joint": "A", "times": [0], "rotations": [0,0,0,1]}, {"joint": "A", "times": [0], "rotations": [0,0,0,1]}]})",
       "tracks[1].joint: joint \"A\" has a track already"},
      {R"({"length": 1, "tracks": [], "root": {"times": [0], "offsets": [1, 2]}})", "root.offsets: expected 3 numbers"},
  };
  for (const Case& c : clips) {
    Status s;
    EXPECT_EQ(AnimationClip::parse(c.text, "c.json", s), nullptr) << c.text;
    EXPECT_NE(s.error.find(c.message), std::string::npos) << s.error;
  }
  auto stick = skeleton();
  // Three vertices, spliced into the mesh texts. The trailing comma and space are needed because
  // another key follows directly.
  const std::string tri = R"("positions": [0,0,0, 1,0,0, 0,1,0], "normals": [0,0,1, 0,0,1, 0,0,1], )";
  struct MeshCase {
    std::string text;
    const char* message;
  };
  // Joints and weights are flat lists with four entries per vertex, and errors give the flat
  // index: joints[8] is the first slot of vertex 2, and weights[4] is the first of vertex 1. Joint
  // 3 is refused because the stick's indices end at 2.
  const MeshCase meshes[] = {
      {R"({"positions": [0,0,0]})", "m.json: missing \"skeleton\""},
      {(R"({"skeleton": "Stick", )" + tri + R"("joints": [0,0,0,0, 1,0,0,0, 3,0,0,0], "weights": [1,0,0,0, 1,0,0,0, 1,0,0,0], "parts": [{"indices": [0,1,2]}]})"),
       "joints[8]: expected a joint index below 3 (skeleton \"Stick\")"},
      {(R"({"skeleton": "Stick", )" + tri + R"("joints": [0,0,0,0, 1,0,0,0, 2,0,0,0], "weights": [1,0,0,0, 0,0,0,0, 1,0,0,0], "parts": [{"indices": [0,1,2]}]})"),
       "weights[4]: vertex 1 has no weight on any joint"},
      {(R"({"skeleton": "Stick", )" + tri + R"("joints": [0,0,0,0, 1,0,0,0, 2,0,0,0], "weights": [1,0,0,0, 1,0,0,0, 1,0,0,0], "parts": [{"indices": [0,1,5]}]})"),
       "parts[0].indices[2]: expected a vertex index below 3"},
      {(R"({"skeleton": "Stick", )" + tri + R"("joints": [0,0,0,0], "weights": [1,0,0,0, 1,0,0,0, 1,0,0,0], "parts": [{"indices": [0,1,2]}]})"),
       "joints: expected 4 joint indices per vertex (12), found 4"},
      {(R"({"skeleton": "Stick", )" + tri + R"("joints": [0,0,0,0, 1,0,0,0, 2,0,0,0], "weights": [1,0,0,0, 1,0,0,0, 1,0,0,0], "parts": [{"indices": [0,1]}]})"),
       "parts[0].indices: expected whole triangles"},
  };
  for (const MeshCase& c : meshes) {
    Status s;
    EXPECT_EQ(SkinnedMesh::parse(c.text, "m.json", s, stick), nullptr) << c.text;
    EXPECT_NE(s.error.find(c.message), std::string::npos) << s.error;
  }
}

// Loading by name needs the fixture's engine, which points at the test assets.
TEST_F(SkeletalTest, FilesLoadByNameAndAMissingSkeletonIsNamed) {
  auto mesh = Assets::load<SkinnedMesh>("Stick");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->skeleton->joints.size(), 3u);
  EXPECT_EQ(mesh->vertices.size(), 3u);
  Status s;
  EXPECT_EQ(SkinnedMesh::loadAsset(HC_TEST_DATA "/assets/skinned/BadSkeleton.json", s), nullptr);
  // Compared in full: the path in the message begins at assets, although the file was opened by
  // its longer path.
  EXPECT_EQ(s.error, "assets/skinned/BadSkeleton.json: skeleton: no skeleton named \"Nowhere\"");
  // A controller names its clips; a clip that is not there is refused at its place.
  Status c;
  // The state gives neither length nor loop, so both have to come from the clip it names.
  auto ok = AnimationControllerAsset::parse(R"({"layers": [{"states": [{"name": "Wave", "clip": "Wave"}]}]})", "w.json", c);
  ASSERT_NE(ok, nullptr) << c.error;
  EXPECT_FLOAT_EQ(ok->layers[0].states[0].length, 1);   // the clip's
  EXPECT_TRUE(ok->layers[0].states[0].loop);
  EXPECT_EQ(AnimationControllerAsset::parse(R"({"layers": [{"states": [{"name": "Wave", "clip": "Nope"}]}]})", "w.json", c), nullptr);
  EXPECT_EQ(c.error, "w.json: layers[0].states[0].clip: no clip named \"Nope\"");
}

// The body made by the fixture has no renderer, so it adds nothing to the counts. The three sticks
// share a mesh but each has its own controller asset and pose.
TEST_F(SkeletalTest, BodiesSharingAMeshDrawAsOneInstancedBatchWithTheirOwnPalettes) {
  GameObject* cam = GameObject::create("Camera");
  cam->addComponent<Camera>();
  cam->transform().setPosition({0, 1, -5});
  std::vector<AnimationController*> bodies;
  for (int i = 0; i < 3; ++i) {
    GameObject* o = GameObject::create("Stick " + std::to_string(i));
    auto* a = o->addComponent<AnimationController>();
    // Arm angles of 0, 30 and 60 degrees make the palettes differ, so a palette given to the wrong
    // instance would be noticed.
    a->setControllerAsset(controller(kOneState, {{0, 0, clip(1, true, {{"Arm", {{0, Quaternion::euler(0, 0, 30.0f * float(i))}}}})}}));
    o->addComponent<SkinnedMeshRenderer>()->mesh.name = "Stick";
    o->transform().setPosition({float(i), 0, 0});
    bodies.push_back(a);
  }
  GameObject* broken = GameObject::create("Broken");   // a refused mesh falls back to its shape
  auto* fallback = broken->addComponent<SkinnedMeshRenderer>();
  fallback->mesh.name = "BadSkeleton";
  engine.runFrames(1, 0.1);
  RenderSystem& rs = *RenderSystem::current();
  // Runs after the frame, which has already posed the bodies.
  ASSERT_TRUE(rs.buildFrame(640, 360));
  const SkinnedFrame& f = rs.skinned();
  ASSERT_EQ(f.batches().size(), 1u);
  EXPECT_EQ(f.batches()[0].instanceCount, 3u);
  // The broken object is not counted among the skinned bodies, though it still has a mesh to draw.
  EXPECT_EQ(f.bodies(), 3);
  EXPECT_NE(fallback->drawnMesh(), nullptr);
  for (size_t i = 0; i < 3; ++i) {
    // Comparing pointers works because the renderer and this load get the same shared mesh, and
    // with it the same skeleton.
    ASSERT_EQ(bodies[i]->skeleton(), Assets::load<SkinnedMesh>("Stick")->skeleton.get());   // bound by its renderer
    // The instance stores where its palette starts, counted in groups of four floats, hence the
    // factor of 4. The 36 floats compared are three joints of 12 floats each.
    int base = int(f.instances()[i].palette[0]);
    for (int k = 0; k < 36; ++k) ASSERT_FLOAT_EQ(f.palettes()[size_t(base * 4 + k)], bodies[i]->skinningPalette()[size_t(k)]);
  }
}

}  // namespace

namespace {

// LeftHand is joint 3 and RightHand is joint 6. With the right hand at its bind place, the support
// point is about 0.57 m from the left shoulder, just inside the arm's reach of 0.6 m.
TEST_F(SkeletalTest, GunGripPutsTheSupportHandOnTheGunInTheRightHand) {
  auto arms = skeleton(R"({"joints": [
    {"name": "Hips", "position": [0, 1, 0]},
    {"name": "LeftUpperArm", "parent": "Hips", "position": [-0.2, 0.4, 0]},
    {"name": "LeftLowerArm", "parent": "LeftUpperArm", "position": [0, -0.3, 0]},
    {"name": "LeftHand", "parent": "LeftLowerArm", "position": [0, -0.3, 0]},
    {"name": "RightUpperArm", "parent": "Hips", "position": [0.2, 0.4, 0]},
    {"name": "RightLowerArm", "parent": "RightUpperArm", "position": [0, 0, 0.2]},
    {"name": "RightHand", "parent": "RightLowerArm", "position": [0, 0, 0.2]}]})");
  auto* grip = body->addComponent<GunGrip>();
  grip->supportOffset = {-0.05f, 0, 0.05f};
  // Turning the body shows that the offset follows it: (-0.05, 0, 0.05) becomes (0.05, 0, 0.05) in
  // world space.
  body->transform().setEulerAngles({0, 90, 0});
  use(controller(R"({"layers": [{"ikPass": true, "states": [{"name": "Hold", "length": 1, "loop": true}]}]})", {}), arms);
  engine.runFrames(1, 0.02);
  // Uses the right hand's position after the frame, so the expected point includes any movement of
  // that hand.
  Vector3 want = anim->jointWorldPosition(6) + body->transform().rotation() * grip->supportOffset;
  EXPECT_NEAR(Vector3::distance(anim->jointWorldPosition(3), want), 0, 1e-3f);
  EXPECT_GT(anim->lookAtWeight(), 0);
}

}  // namespace

namespace {

TEST_F(SkeletalTest, FootPlantingStandsTheFeetOnAStepAndLeavesARaisedFootFree) {
  // Adding up the heights puts both ankles at 0.1 m in the bind pose: 0.95 - 0.05 - 0.4 - 0.4. The
  // knees sit 2 cm forward, so the legs are slightly bent from the start.
  auto legs = skeleton(R"({"joints": [
    {"name": "Hips", "position": [0, 0.95, 0]},
    {"name": "LeftUpperLeg", "parent": "Hips", "position": [-0.1, -0.05, 0]},
    {"name": "LeftLowerLeg", "parent": "LeftUpperLeg", "position": [0, -0.4, 0.02]},
    {"name": "LeftFoot", "parent": "LeftLowerLeg", "position": [0, -0.4, -0.02]},
    {"name": "RightUpperLeg", "parent": "Hips", "position": [0.1, -0.05, 0]},
    {"name": "RightLowerLeg", "parent": "RightUpperLeg", "position": [0, -0.4, 0.02]},
    {"name": "RightFoot", "parent": "RightLowerLeg", "position": [0, -0.4, -0.02]}]})");
  // A 15 cm step under the left foot only; flat ground at 0 under the right.
  GameObject* step = GameObject::create("Step");
  // The box spans x from -0.45 to -0.05 with its top at 0.15 m, so it lies under the left foot at
  // -0.1 and not under the right one at 0.1.
  step->transform().setPosition({-0.25f, 0.075f, 0});
  step->addComponent<BoxCollider>()->setSize({0.4f, 0.15f, 1});
  GameObject* ground = GameObject::create("Ground");
  // Half of its 1 m height below zero puts the top of the ground at exactly 0.
  ground->transform().setPosition({0, -0.5f, 0});
  ground->addComponent<BoxCollider>()->setSize({10, 1, 10});
  body->addComponent<FootPlanting>();
  use(controller(R"({"layers": [{"ikPass": true, "states": [{"name": "Stand", "length": 1, "loop": true}]}]})", {}), legs);
  engine.runFrames(2, 0.02);
  EXPECT_NEAR(anim->jointWorldPosition(3).y, 0.15f + 0.1f, 2e-3f);   // ankle 10 cm over the step
  EXPECT_NEAR(anim->jointWorldPosition(6).y, 0.1f, 2e-3f);            // on the ground already
  // Lifted well above the ground, the foot is left to its clip.
  body->transform().setPosition({0, 0.6f, 0});
  engine.runFrames(1, 0.02);
  // The body's 0.6 m plus the ankle's own 0.1 m: planting must not pull the foot down to the
  // ground, and must let go within this one frame.
  EXPECT_NEAR(anim->jointWorldPosition(6).y, 0.7f, 2e-3f);
}

}  // namespace
