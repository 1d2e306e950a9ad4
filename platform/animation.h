// Animation controllers: parameters, layered state machines with cross-fades, timed events
// that call operations by name, the skeletal pose they produce from clips, and the IK pass.
//
//   auto* anim = getComponent<AnimationController>();
//   static const int kSpeed = AnimationController::parameterId("Speed");
//   anim->setFloat(kSpeed, speed, 0.1f, Time::deltaTime());   // damped towards `speed`
//   anim->setBool("Grounded", grounded);
//   anim->play(0);                                             // restart the current state
//
// Sections: skeletons and clips / controller assets / the controller component / what
// renderers read / holding a gun and planting the feet (IK helpers).
//
// A controller asset is a JSON file assets/animation/<name>.json (docs/animation-format.md).
// The engine updates every active, enabled controller once per frame, after timed sequences,
// with the scaled frame time: states and events, the layered pose, then the IK pass for the
// layers that ask for it, then the IK goals and the skinning palette.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace hc {

class AnimationSystem;   // engine side

// ---------------------------------------------------------------- skeletons and clips

// A joint's placement relative to its parent (the skeleton's space for the first joint).
struct JointPose {
  Vector3 position;
  Quaternion rotation;
};

// A joint hierarchy with its bind pose: assets/skeletons/<name>.json (docs/character-formats.md).
// Parents come before their children; joint 0 is the root (the hips of a humanoid).
class Skeleton {
public:
  struct Joint {
    std::string name;
    int parent = -1;                 // index of an earlier joint; -1 for the root only
    JointPose bind;                  // local bind pose
  };
  std::string source;                // file, for messages
  std::vector<Joint> joints;         // at most kMaxJoints
  std::vector<Matrix4x4> inverseBind;   // skeleton space to each joint's bind space
  static constexpr int kMaxJoints = 64;

  int jointIndex(std::string_view name) const;   // -1 when absent
  // Whether joint `j` is `ancestor` or below it.
  bool isUnder(int j, int ancestor) const;
  // Fills inverseBind from the joints' bind poses.
  void computeInverseBind();

  static const AssetKind& assetKind();
  static std::shared_ptr<Skeleton> loadAsset(const std::string& path, Status& status);
  static std::shared_ptr<Skeleton> parse(const std::string& text, const std::string& file, Status& status);
};

// Keyframed joint rotations and a root translation: assets/clips/<name>.json. Keys are
// interpolated (spherically for rotations); a looping clip runs from its last key back to its
// first over the rest of its length, a one-shot clip holds its ends.
class AnimationClip {
public:
  struct Track {
    std::string joint;
    std::vector<float> times;        // ascending, 0..length
    std::vector<Quaternion> rotations;   // local rotation of the joint at each time
  };
  std::string source;
  float length = 1;                  // seconds, > 0
  bool loop = true;                  // the file's suggestion; states say how they play it
  std::vector<Track> tracks;
  std::vector<float> rootTimes;      // root translation keys: offsets from the root's bind position
  std::vector<Vector3> rootOffsets;

  // The time inside the clip for a state's time: wrapped when looping, else clamped.
  float localTime(double time, bool looping) const;
  // Writes the sampled rotations of the tracks into `pose`, track k into pose[binding[k]]
  // (skipped when -1), and the root offset onto pose[0]'s bind position. Allocates nothing.
  void sample(double time, bool looping, const int* binding, const Skeleton& skeleton, JointPose* pose) const;
  // Each track's joint index in the skeleton, -1 for joints it does not have.
  std::vector<int> bind(const Skeleton& skeleton) const;

  static const AssetKind& assetKind();
  static std::shared_ptr<AnimationClip> loadAsset(const std::string& path, Status& status);
  static std::shared_ptr<AnimationClip> parse(const std::string& text, const std::string& file, Status& status);
};

// ---------------------------------------------------------------- controller assets

enum class AnimationParameterType : uint8_t { Bool, Float, Int, Trigger };

struct AnimationParameterDef {
  std::string name;
  int id = 0;                        // AnimationController::parameterId(name)
  AnimationParameterType type = AnimationParameterType::Bool;
  bool defaultBool = false;          // Bool
  float defaultFloat = 0;            // Float
  int defaultInt = 0;                // Int
};

// A timed call: the operation of that name on every enabled component of the controller's
// object that has one, with the fixed argument (kind None: argumentless).
struct AnimationEventDef {
  float time = 0;                    // seconds into the state, 0..length
  std::string operation;
  OpArg arg;                         // numbers fill both arg.i and arg.f
};

// A clip a state plays; in a blend state, one point of the blend line.
struct AnimationMotionDef {
  std::shared_ptr<const AnimationClip> clip;
  float threshold = 0;               // blend states: the parameter's value where it plays alone
  int slot = 0;                      // index among the asset's motions (bindings per skeleton)
};

struct AnimationStateDef {
  std::string name;
  int id = 0;                        // AnimationController::stateId(name)
  float length = 1;                  // seconds, > 0 (a clip's length when the file gives none)
  bool loop = false;
  float speed = 1;                   // >= 0
  std::vector<AnimationEventDef> events;   // sorted by time
  // What it shows: nothing, one clip, or a 1-D blend of clips by a float parameter (thresholds
  // ascending). Clips of a blend run in step: each at the same fraction of its length.
  std::vector<AnimationMotionDef> motions;
  int blendParameter = -1;           // parameter index; -1: not a blend
};

enum class AnimationConditionMode : uint8_t { True, False, Set, Greater, Less, Equals, NotEquals };

struct AnimationConditionDef {
  int parameter = 0;                 // index into the asset's parameters
  AnimationConditionMode mode = AnimationConditionMode::True;
  double threshold = 0;              // Greater .. NotEquals
};

struct AnimationTransitionDef {
  int from = -1;                     // state index; -1: from any state
  int to = 0;
  std::vector<AnimationConditionDef> conditions;   // all must hold
  bool hasExitTime = false;
  float exitTime = 0;                // normalised time of `from` at which it may fire
  float duration = 0;                // cross-fade, seconds
  bool toSelf = false;               // from any state: may also fire while already in `to`
};

struct AnimationLayerDef {
  std::string name;
  float weight = 0;                  // default weight, 0..1
  bool ikPass = false;               // run the IK pass for this layer while its weight is above 0
  int defaultState = 0;
  std::vector<std::string> mask;     // joints (each with the joints below it) the layer poses; empty: all
  std::vector<AnimationStateDef> states;
  std::vector<AnimationTransitionDef> transitions;   // from-any ones first, then in file order
};

struct AnimationControllerAsset {
  std::string source;                // file the asset came from, for messages
  std::vector<AnimationParameterDef> parameters;
  std::vector<AnimationLayerDef> layers;   // at least one
  int motionCount = 0;               // motions of every state, numbered by their slot

  int parameterIndex(int id) const;              // -1 when absent
  int stateIndex(int layer, int stateId) const;  // -1 when absent

  // Asset kind "animation controller": assets/animation/<name>.json.
  static const AssetKind& assetKind();
  // Reads and checks the file; a bad one is refused (nullptr) with one error naming the file,
  // the place in it and the problem, also written to the log.
  static std::shared_ptr<AnimationControllerAsset> loadAsset(const std::string& path, Status& status);
  // The same from text; `file` names the source in messages. Logs nothing.
  static std::shared_ptr<AnimationControllerAsset> parse(const std::string& text, const std::string& file,
                                                         Status& status);
};

// ---------------------------------------------------------------- the controller component

enum class IkGoal : uint8_t { LeftHand, RightHand, LeftFoot, RightFoot };
inline constexpr int kIkGoalCount = 4;

struct IkGoalState {
  Vector3 position;
  Quaternion rotation;
  float positionWeight = 0;          // 0..1
  float rotationWeight = 0;          // 0..1
};

// One layer as a renderer reads it.
struct AnimationLayerState {
  int state = -1;                    // index into the layer's states
  double time = 0;                   // seconds into the state, counting loops
  int previousState = -1;            // during a cross-fade: the state being left; else -1
  double previousTime = 0;
  float transitionElapsed = 0;       // seconds into the cross-fade
  float transitionDuration = 0;
  float weight = 0;                  // 0..1
  float blend() const { return previousState < 0 || transitionDuration <= 0 ? 1.0f : transitionElapsed / transitionDuration; }
};

struct AnimationStateInfo {
  int id = 0;                        // 0 when there is no such state
  std::string_view name;             // valid while the controller keeps its asset
  float normalizedTime = 0;          // loops counted (1.5: half-way through the second pass); past 1 once a
                                     // non-looping state has ended
  float length = 0;                  // seconds
  bool loop = false;
  explicit operator bool() const { return id != 0; }
};

// Parameters are reached by name or by identifier (parameterId of the name, the same for every
// controller). Calls on a controller with no asset log once and do nothing (getters give
// false / 0); unknown names and type mismatches log once per name.
class AnimationController final : public Component {
  HC_COMPONENT(AnimationController, Component)
public:
  Asset<AnimationControllerAsset> controller;
  static void reflect(Reflector<AnimationController>& r) { r.HC_FIELD(controller); }

  // FNV-1a (32 bits) of the name: stable across runs and controllers.
  static constexpr int parameterId(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
    return int(h);
  }
  static constexpr int stateId(std::string_view name) { return parameterId(name); }

  // Parameters.
  void setBool(std::string_view name, bool value) { setBool(parameterId(name), value, name); }
  void setBool(int id, bool value) { setBool(id, value, {}); }
  bool getBool(std::string_view name) const { return getBool(parameterId(name), name); }   // triggers too
  bool getBool(int id) const { return getBool(id, {}); }
  void setFloat(std::string_view name, float value) { setFloat(parameterId(name), value, name); }
  void setFloat(int id, float value) { setFloat(id, value, {}); }
  // Damped: moves by (value - current) * deltaTime / (dampTime + deltaTime) per call; lands
  // exactly on the value once within a hair of it.
  void setFloat(std::string_view name, float value, float dampTime, float deltaTime) {
    setFloatDamped(parameterId(name), value, dampTime, deltaTime, name);
  }
  void setFloat(int id, float value, float dampTime, float deltaTime) {
    setFloatDamped(id, value, dampTime, deltaTime, {});
  }
  float getFloat(std::string_view name) const { return getFloat(parameterId(name), name); }
  float getFloat(int id) const { return getFloat(id, {}); }
  void setInteger(std::string_view name, int value) { setInteger(parameterId(name), value, name); }
  void setInteger(int id, int value) { setInteger(id, value, {}); }
  int getInteger(std::string_view name) const { return getInteger(parameterId(name), name); }
  int getInteger(int id) const { return getInteger(id, {}); }
  // A trigger stays set until a transition that tests it fires (or it is reset).
  void setTrigger(std::string_view name) { setTriggerValue(parameterId(name), true, name); }
  void setTrigger(int id) { setTriggerValue(id, true, {}); }
  void resetTrigger(std::string_view name) { setTriggerValue(parameterId(name), false, name); }
  void resetTrigger(int id) { setTriggerValue(id, false, {}); }
  bool hasParameter(int id) const;

  // Layers.
  int layerCount() const;
  int layerIndex(std::string_view name) const;   // -1 when absent
  float layerWeight(int layer) const;            // 0 for an unknown layer
  void setLayerWeight(int layer, float weight);  // clamped to 0..1; an unknown layer logs once

  // Switches at once (no cross-fade, any transition in progress is dropped) to the state at
  // normalizedTime (wrapped for looping states). layer -1: every layer that has the state.
  // State identifier 0 restarts each such layer's current state.
  void play(std::string_view stateName, int layer = -1, float normalizedTime = 0) {
    play(stateId(stateName), layer, normalizedTime, stateName);
  }
  void play(int stateId, int layer = -1, float normalizedTime = 0) { play(stateId, layer, normalizedTime, {}); }
  AnimationStateInfo currentState(int layer = 0) const;
  AnimationStateInfo previousState(int layer = 0) const;   // during a cross-fade; else empty
  bool isInTransition(int layer = 0) const;
  float transitionBlend(int layer = 0) const;               // 0..1; 1 outside a cross-fade

  // IK goals: set during the IK pass (Script::onIkPass); cleared to zero weights at every update.
  void setIkPosition(IkGoal goal, const Vector3& position) { ik_[int(goal)].position = position; }
  void setIkRotation(IkGoal goal, const Quaternion& rotation) { ik_[int(goal)].rotation = rotation; }
  void setIkPositionWeight(IkGoal goal, float weight);
  void setIkRotationWeight(IkGoal goal, float weight);
  const IkGoalState& ikGoal(IkGoal goal) const { return ik_[int(goal)]; }
  void setLookAtPosition(const Vector3& position) { lookAtPosition_ = position; }
  void setLookAtWeight(float weight);
  Vector3 lookAtPosition() const { return lookAtPosition_; }
  float lookAtWeight() const { return lookAtWeight_; }

  // ---- what renderers read (valid until the next update)
  const AnimationControllerAsset* asset() const;      // nullptr when there is none
  const AnimationLayerState* layerState(int layer) const;   // nullptr for an unknown layer

  // The pose, once a skeleton is bound (a skinned mesh renderer on the object or below it binds
  // its mesh's skeleton). Layers apply in order, each over the ones before within its mask and by
  // its weight, cross-fades blending the state left with the one entered; then the IK goals and
  // the look-at set in the IK pass bend the limbs. Valid until the next update.
  const Skeleton* skeleton() const { return skeleton_.get(); }
  const std::vector<JointPose>& localPose() const { return local_; }        // per joint, local
  const std::vector<JointPose>& skeletonPose() const { return global_; }    // per joint, skeleton space
  // 12 floats per joint: the first three rows of (joint * inverse bind), row by row.
  const std::vector<float>& skinningPalette() const { return palette_; }
  // World position of a joint (the skeleton's space is its renderer's object); zero without one.
  // During the IK pass: this frame's pose before the IK goals bend it.
  Vector3 jointWorldPosition(int joint) const;
  // Binds a skeleton whose space is `space`'s object (the renderer's); the same one again
  // changes nothing. Allocates the pose buffers.
  void useSkeleton(std::shared_ptr<const Skeleton> skeleton, const GameObject* space);
  // Evaluates the pose from the layers' current states (update() does it after the IK pass).
  void evaluatePose();

  // ---- engine side
  // Uses this asset instead of the `controller` field (tests, tools, generated controllers).
  void setControllerAsset(std::shared_ptr<const AnimationControllerAsset> asset);
  // One update: parameters and states, events, then the IK pass. The engine calls it for every
  // active, enabled controller; it does nothing on a disabled one.
  void update(float deltaTime);

  void onCreated() override;
  void onDestroyed() override;

private:
  struct Param {
    AnimationParameterType type;
    bool b;
    float f;
    int i;
  };
  struct Firing {
    int layer;
    int state;
    int event;
  };

  bool bind() const;   // takes up the asset named by `controller` when it changed; false: none
  void reset() const;
  bool firstWarning(int64_t key) const;   // true once per key
  Param* param(int id, AnimationParameterType type, std::string_view name) const;
  void setBool(int id, bool value, std::string_view name);
  bool getBool(int id, std::string_view name) const;
  void setFloat(int id, float value, std::string_view name);
  void setFloatDamped(int id, float value, float dampTime, float deltaTime, std::string_view name);
  float getFloat(int id, std::string_view name) const;
  void setInteger(int id, int value, std::string_view name);
  int getInteger(int id, std::string_view name) const;
  void setTriggerValue(int id, bool value, std::string_view name);
  void play(int stateId, int layer, float normalizedTime, std::string_view name);
  void enter(int layer, int state, float normalizedTime);
  bool conditionsHold(const AnimationTransitionDef& t) const;
  bool exitTimeReached(const AnimationTransitionDef& t, int layer, double before) const;
  void advanceLayer(int layer, float dt);
  double blendRate(const AnimationStateDef& state) const;
  void collectEvents(const AnimationStateDef& state, int layer, double from, double to, bool leaving);
  void fireEvents();
  void fire(const AnimationControllerAsset& asset, const Firing& firing);
  void runIkPass();
  const AnimationLayerState* layerOrWarn(int layer) const;

  // Bound lazily: the `controller` field may be written after creation.
  mutable std::shared_ptr<const AnimationControllerAsset> asset_;
  mutable std::string boundName_;
  mutable bool bound_ = false;
  mutable std::vector<Param> params_;
  mutable std::vector<AnimationLayerState> layers_;
  mutable std::vector<int64_t> warned_;
  mutable bool warnedNoAsset_ = false;
  mutable std::vector<Firing> firings_;   // reused every update
  void poseLayers();                       // clips, blends, fades and layers
  void finishPose();                       // IK goals, then the palette
  void bindMotions();
  void sampleState(int layer, int state, double time, JointPose* out);
  void applyIk();

  std::shared_ptr<const Skeleton> skeleton_;
  ObjectRef space_;                        // the object whose space the skeleton is in
  bool lookedForSkeleton_ = false;
  std::vector<JointPose> local_, global_, scratchA_, scratchB_, scratchC_;
  std::vector<float> palette_;
  std::vector<int> bindings_;              // per motion slot: offset into motionJoints_
  std::vector<int> motionJoints_;          // per motion slot, per track: the joint index or -1
  std::vector<std::vector<uint8_t>> masks_;   // per layer, per joint: posed by the layer
  mutable const AnimationControllerAsset* boundMotions_ = nullptr;
  int ikChains_[kIkGoalCount][3] = {};     // upper, middle, end joint of each goal's limb (-1: none)
  int lookChain_[4] = {-1, -1, -1, -1};    // spine, chest, neck, head
  IkGoalState ik_[kIkGoalCount];
  Vector3 lookAtPosition_;
  float lookAtWeight_ = 0;
  AnimationSystem* system_ = nullptr;
};

// ---------------------------------------------------------------- holding a gun and planting the feet

// Holds a gun in both hands during the IK pass (put it next to the controller, whose layer needs
// "ikPass"): the support hand grips the gun at `supportOffset` from the right hand (in the body's
// space), and the spine and head turn towards `aimTarget` (straight ahead when empty).
class GunGrip final : public Script {
  HC_COMPONENT(GunGrip, Script)
public:
  Vector3 supportOffset{-0.06f, 0.0f, 0.09f};
  float gripWeight = 1;          // 0..1
  ObjectRef aimTarget;
  float lookWeight = 0.7f;       // 0..1
  void onIkPass(int layer) override;
  static void reflect(Reflector<GunGrip>& r) {
    r.HC_FIELD(supportOffset).HC_FIELD(gripWeight).HC_FIELD(aimTarget).HC_FIELD(lookWeight);
  }

private:
  int rightHand_ = -2;           // -2: not looked up yet
};

// Keeps the feet on the ground during the IK pass: each foot that comes within `reach` of the
// ground under it (a ray down through `groundLayers`, triggers ignored) is put on it, so a body
// stands on steps and slopes without sinking or floating. A swinging foot higher up is left free.
class FootPlanting final : public Script {
  HC_COMPONENT(FootPlanting, Script)
public:
  LayerMask groundLayers{~(1u << 2)};   // every layer but "Ignore Raycast"
  float reach = 0.3f;                   // metres above or below the ground a foot is planted from
  float weight = 1;                     // 0..1
  void onIkPass(int layer) override;
  static void reflect(Reflector<FootPlanting>& r) { r.HC_FIELD(groundLayers).HC_FIELD(reach).HC_FIELD(weight); }

private:
  int feet_[2] = {-2, -2};              // joints; -2: not looked up yet
  float ankle_[2] = {0, 0};             // bind height of each ankle above the soles
};

}  // namespace hc
