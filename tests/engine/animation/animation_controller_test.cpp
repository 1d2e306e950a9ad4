// Animation controllers: transitions, events, damping, play, freezing, the IK pass and the file format.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/animation/animation_system.h"
#include "platform/animation.h"

using namespace hc;

namespace {

// Receives the controller's events and the IK pass.
class AtRecorder : public Script {
  HC_COMPONENT(AtRecorder, Script)
public:
  // One entry per event in the order fired, with the argument appended, as in "Count 5", so tests
  // can compare whole sequences and not just totals.
  std::vector<std::string> calls;
  // The layer index of each IK pass received, one entry per layer and frame.
  std::vector<int> ikLayers;
  void Bang() { calls.push_back("Bang"); }
  void Say(std::string word) { calls.push_back("Say " + word); }
  void Count(int n) { calls.push_back("Count " + std::to_string(n)); }
  // Disables the controller from inside one of its own events, while its update is still running.
  // The call is recorded first so that the test can see it.
  void Stop() {
    calls.push_back("Stop");
    getComponent<AnimationController>()->setEnabled(false);
  }
  // Destroys the object that holds both this script and the controller in the middle of that
  // controller's update, so nothing here may touch a member afterwards.
  void Vanish() { destroyImmediate(&gameObject()); }
  // The goal is set anew in every pass. When no pass runs, the weight of 1 must not linger, which
  // the IK test checks after disabling this script.
  void onIkPass(int layer) override {
    ikLayers.push_back(layer);
    auto* anim = getComponent<AnimationController>();
    anim->setIkPosition(IkGoal::RightHand, Vector3{1, 2, 3});
    anim->setIkPositionWeight(IkGoal::RightHand, 1);
  }
  // Events in the controller text name their operation as a string, and these are the names that
  // can be found on this component. The parameter types given here decide which arguments an event
  // may carry.
  static void reflect(Reflector<AtRecorder>& r) { r.HC_OP(Bang).HC_OP(Say).HC_OP(Count).HC_OP(Stop).HC_OP(Vanish); }
};
HC_REGISTER_COMPONENT(AtRecorder);

// The name "test.json" is part of the log messages that later tests expect. A failed parse is
// recorded without stopping the test.
std::shared_ptr<const AnimationControllerAsset> parsed(const std::string& text) {
  Status s;
  auto a = AnimationControllerAsset::parse(text, "test.json", s);
  EXPECT_TRUE(s.ok) << s.error;
  return a;
}

class AnimationTest : public ::testing::Test {
protected:
  // Members are initialised in the order declared, so the engine exists before the objects below
  // are created. Assets come from the test data folder, and no project is loaded.
  Engine engine{EngineSettings{.assetsDir = HC_TEST_DATA "/assets", .loadProject = false}};
  GameObject* object = GameObject::create("Hero");
  AtRecorder* recorder = object->addComponent<AtRecorder>();
  AnimationController* anim = object->addComponent<AnimationController>();

  // Setting an asset also starts its first state from time 0, which the tests that call this
  // several times rely on.
  void use(const std::string& text) { anim->setControllerAsset(parsed(text)); }
  int count(const std::string& call) const { return int(std::count(recorder->calls.begin(), recorder->calls.end(), call)); }
};

// Idle <-> Run on a bool, with a cross-fade into Run.
const char* kLocomotion = R"({
  "parameters": [{"name": "Run", "type": "bool"}, {"name": "Speed", "type": "float"}],
  "layers": [{"states": [{"name": "Idle", "length": 1, "loop": true}, {"name": "Run", "length": 0.5, "loop": true}],
              "transitions": [{"from": "Idle", "to": "Run", "conditions": [{"parameter": "Run", "is": "true"}], "duration": 0.25},
                              {"from": "Run", "to": "Idle", "conditions": [{"parameter": "Run", "is": "false"}]}]}]
})";

TEST_F(AnimationTest, BoolTransitionCrossFadesAndReturns) {
  use(kLocomotion);
  // Three steps of 0.125 s in a state one second long give 0.375. Steps of an eighth are exact in
  // binary, so the times add up without rounding.
  engine.runFrames(3, 0.125);
  EXPECT_EQ(anim->currentState().name, "Idle");
  EXPECT_FLOAT_EQ(anim->currentState().normalizedTime, 0.375f);

  anim->setBool("Run", true);
  // Idle first advances from 0.375 to 0.5 and only then is the transition taken, so the cross-fade
  // begins at the end of this step with a blend of 0.
  engine.step(0.125);   // parameters set before the animation step act in the same frame
  EXPECT_EQ(anim->currentState().id, AnimationController::stateId("Run"));
  ASSERT_TRUE(anim->isInTransition());
  EXPECT_EQ(anim->previousState().name, "Idle");
  EXPECT_FLOAT_EQ(anim->previousState().normalizedTime, 0.5f);
  EXPECT_FLOAT_EQ(anim->transitionBlend(), 0.0f);
  // 0.125 s of a 0.25 s fade is a blend of 0.5, while Idle moves on from 0.5 to 0.625.
  engine.step(0.125);
  EXPECT_FLOAT_EQ(anim->transitionBlend(), 0.5f);
  EXPECT_FLOAT_EQ(anim->layerState(0)->previousTime, 0.625);   // the state being left goes on playing
  // The fade is now complete. Run has played 0.25 s of its 0.5 s length, hence a normalized time
  // of 0.5.
  engine.step(0.125);
  EXPECT_FALSE(anim->isInTransition());
  EXPECT_FALSE(anim->previousState());
  EXPECT_FLOAT_EQ(anim->currentState().normalizedTime, 0.5f);

  anim->setBool(AnimationController::parameterId("Run"), false);
  engine.step(0.125);
  EXPECT_EQ(anim->currentState().name, "Idle");
  EXPECT_FALSE(anim->isInTransition());   // duration 0: at once
}

// Events at the start, inside and at the end of a looping state, however the time is cut up.
TEST_F(AnimationTest, EventsFireOncePerPassOfALoop) {
  // The events are listed out of time order on purpose of the check below: "start" must be heard
  // first and "Bang" second, whatever the order in the file.
  const char* text = R"({"layers": [{"states": [{"name": "Loop", "length": 1, "loop": true, "events": [
      {"time": 1, "operation": "Say", "argument": "end"}, {"time": 0, "operation": "Say", "argument": "start"},
      {"time": 0.25, "operation": "Bang"}]}]}]})";
  struct Case {
    const char* name;
    std::vector<float> steps;   // 3.125 s in all
  };
  const Case cases[] = {
      {"fine steps", std::vector<float>(25, 0.125f)},
      {"one jump over three loops", {3.125f}},
      {"steps that land on the event times", {0.25f, 0.75f, 1.0f, 0.25f, 0.875f}},
      {"uneven steps", {0.1f, 0.3f, 0.9f, 0.05f, 1.7f, 0.075f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting the asset again puts the state back to time 0 for each case, and the record is
    // cleared so the counts cover this case alone.
    use(text);
    recorder->calls.clear();
    // Updating the controller directly lets each case choose its own time steps; no engine frame
    // runs.
    for (float dt : c.steps) anim->update(dt);
    // 3.125 s is three whole passes and an eighth of a fourth. The fourth start is reached, but
    // its event at 0.25 is not, so "Bang" comes at 0.25, 1.25 and 2.25, and the end at 1, 2 and 3.
    EXPECT_EQ(count("Say start"), 4);   // passes starting at 0, 1, 2, 3
    EXPECT_EQ(count("Bang"), 3);
    EXPECT_EQ(count("Say end"), 3);
    ASSERT_GE(recorder->calls.size(), 2u);
    EXPECT_EQ(recorder->calls[0], "Say start");
    EXPECT_EQ(recorder->calls[1], "Bang");
  }
}

TEST_F(AnimationTest, EventsAtTheStartAndEndOfAStateThatEndsFireOnce) {
  const std::string states = R"("states": [{"name": "Once", "length": 0.5, "events": [
      {"time": 0, "operation": "Count", "argument": 0}, {"time": 0.5, "operation": "Count", "argument": 5}]},
      {"name": "Next", "length": 1, "loop": true}])";
  // The first variant stays in the finished state, where the end event must not repeat. The second
  // leaves at exit time 1, the same moment as the end event, which must still fire. The order
  // matters: the check after the loop looks at the state the second variant leaves behind.
  const char* transitions[] = {"", R"(, "transitions": [{"from": "Once", "to": "Next", "exitTime": 1}])"};
  for (const char* t : transitions) {
    SCOPED_TRACE(*t ? "left at its end" : "stays");
    use(std::string(R"({"layers": [{)") + states + t + "}]}");
    recorder->calls.clear();
    // The end is reached in the fourth frame, 4 x 0.125 = 0.5 s; the other sixteen give a repeated
    // event the chance to show up.
    engine.runFrames(20, 0.125);   // the frame that reaches 0.5 lands on the end exactly
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"Count 0", "Count 5"}));
  }
  EXPECT_EQ(anim->currentState().name, "Next");
}

TEST_F(AnimationTest, EventArgumentsMustSuitTheOperation) {
  // Three events share one time: a string where an int is needed, an operation that no component
  // offers, and a valid one. The first two must not keep the third from firing.
  use(R"({"layers": [{"states": [{"name": "S", "length": 1, "loop": true, "events": [
      {"time": 0.5, "operation": "Count", "argument": "three"}, {"time": 0.5, "operation": "Nobody"},
      {"time": 0.5, "operation": "Count", "argument": 2.0}]}]}]})");
  LogCapture log;
  // Each update of one second is a full pass, so every event comes up three times, yet each
  // problem is expected in the log only once.
  for (int i = 0; i < 3; ++i) anim->update(1);
  EXPECT_EQ(recorder->calls, (std::vector<std::string>(3, "Count 2")));   // 2.0 is a whole number
  EXPECT_EQ(log.count("gives a string; AtRecorder.Count takes an int"), 1);
  EXPECT_EQ(log.count("Nobody of state S in test.json: no enabled component"), 1);

  recorder->setEnabled(false);   // disabled components do not hear events
  anim->update(1);
  EXPECT_EQ(recorder->calls.size(), 3u);
}

TEST_F(AnimationTest, EventThatDisablesOrDestroysEndsTheUpdate) {
  use(R"({"layers": [{"states": [{"name": "S", "length": 1, "loop": true, "events": [
      {"time": 0.25, "operation": "Stop"}, {"time": 0.5, "operation": "Bang"}]}]}]})");
  // This single update spans both events. "Stop" at 0.25 disables the controller, so "Bang" at 0.5
  // must not follow although its time lies inside the step.
  anim->update(1);
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"Stop"}));

  auto* system = Engine::system<AnimationSystem>();
  ASSERT_NE(system, nullptr);
  // The count is compared with this starting value, so the test does not depend on whether the
  // controller just disabled is included.
  size_t before = system->controllerCount();
  GameObject* other = GameObject::create("Doomed");
  other->addComponent<AtRecorder>();
  other->addComponent<AnimationController>()->setControllerAsset(parsed(
      R"({"layers": [{"states": [{"name": "S", "length": 1, "loop": true, "events": [
          {"time": 0, "operation": "Vanish"}, {"time": 0, "operation": "Bang"}]}]}]})"));
  EXPECT_EQ(system->controllerCount(), before + 1);
  // Both events are due at time 0. The first destroys the object, so the second must not be called
  // on it, and the controller must be off the system's list by the end of this step.
  engine.step(0.1);
  EXPECT_EQ(system->controllerCount(), before);
  // One more step makes the system go through its controllers again after the removal.
  engine.step(0.1);
}

TEST_F(AnimationTest, DampedFloatApproachesWithoutOvershootAndArrives) {
  use(kLocomotion);
  const int speed = AnimationController::parameterId("Speed");
  const float dt = 1.0f / 60.0f;
  anim->setFloat(speed, 1.0f, 0.1f, dt);
  // One call covers the fraction dt / (damping + dt) of the remaining gap. Here that is (1/60) /
  // (7/60), or 1/7, so the value goes from 0 to about 0.143.
  EXPECT_FLOAT_EQ(anim->getFloat(speed), dt / (0.1f + dt));
  float last = anim->getFloat(speed);
  int calls = 1;
  // A fixed fraction alone only closes in on the target, so reaching exactly 1 needs a final snap.
  // The limit of 1000 calls ends the loop if that does not happen.
  while (anim->getFloat(speed) != 1.0f && calls < 1000) {
    anim->setFloat("Speed", 1.0f, 0.1f, dt);
    ++calls;
    // Strictly greater: a call that leaves the value unchanged short of the target would be a
    // stall.
    ASSERT_GT(anim->getFloat(speed), last);
    ASSERT_LE(anim->getFloat(speed), 1.0f);
    last = anim->getFloat(speed);
  }
  EXPECT_EQ(anim->getFloat(speed), 1.0f);
  EXPECT_LT(calls, 120);   // within about two seconds of frames

  anim->setFloat(speed, -2.0f, 0.5f, 0.0f);   // no time, no move
  EXPECT_EQ(anim->getFloat(speed), 1.0f);
  // The same rule going down: 1/31 of the gap per call would leave about 0.000006 of the 3 units
  // after 400 calls, so the exact comparison below again depends on the snap.
  for (int i = 0; i < 400; ++i) {
    anim->setFloat(speed, -2.0f, 0.5f, dt);
    ASSERT_GE(anim->getFloat(speed), -2.0f);
  }
  EXPECT_EQ(anim->getFloat(speed), -2.0f);
  anim->setFloat(speed, 4.0f, 0.0f, dt);   // no damping time: set at once
  EXPECT_EQ(anim->getFloat(speed), 4.0f);
}

TEST_F(AnimationTest, PlayingIdentifierZeroRestartsTheCurrentState) {
  use(R"({"layers": [
      {"states": [{"name": "Hint", "length": 2, "events": [{"time": 0, "operation": "Bang"}]}, {"name": "Other", "length": 1}]},
      {"name": "Upper", "weight": 1, "states": [{"name": "Wave", "length": 1, "loop": true}, {"name": "Hint", "length": 1}]}]})");
  // "Hint" is the first state of layer 0, but it is left before any update runs, so its event at
  // time 0 is not counted here.
  anim->play("Other", 0);
  anim->play(AnimationController::stateId("Wave"), 1, 0.75f);
  anim->update(0.125f);
  anim->play("Hint", 0);
  // Hint is two seconds long, so half a second brings it to 0.25. Playing a state in layer 0 has
  // not disturbed Wave in layer 1.
  anim->update(0.5f);
  EXPECT_EQ(count("Bang"), 1);
  EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, 0.25f);
  EXPECT_FLOAT_EQ(anim->currentState(1).normalizedTime, 1.375f);   // 0.75 + 0.625: passes are counted

  anim->play(0);   // every layer restarts the state it is in
  EXPECT_EQ(anim->currentState(0).name, "Hint");
  EXPECT_EQ(anim->currentState(1).name, "Wave");
  EXPECT_EQ(anim->currentState(0).normalizedTime, 0.0f);
  EXPECT_EQ(anim->currentState(1).normalizedTime, 0.0f);
  // Restarting makes the event at time 0 due again, and this update fires it. It also takes Hint
  // to 0.125 / 2 = 0.0625, the value expected further down.
  anim->update(0.125f);
  EXPECT_EQ(count("Bang"), 2);   // a new pass

  anim->play(0, 1, 0.5f);   // one layer only
  EXPECT_FLOAT_EQ(anim->currentState(1).normalizedTime, 0.5f);
  EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, 0.0625f);
  // Without a layer argument the state is started in each layer that has one of that name, so
  // layer 1 leaves Wave for its own Hint.
  anim->play("Hint");   // both layers have it
  EXPECT_EQ(anim->currentState(1).name, "Hint");

  LogCapture log;
  anim->play("Nowhere");
  anim->play("Nowhere");
  EXPECT_EQ(log.count("no animation state \"Nowhere\""), 1);
}

TEST_F(AnimationTest, DisabledControllerIsFrozen) {
  use(R"({"parameters": [{"name": "Go", "type": "bool"}],
          "layers": [{"states": [{"name": "A", "length": 1, "loop": true, "events": [{"time": 0.5, "operation": "Bang"}]},
                                 {"name": "B", "length": 1}],
                      "transitions": [{"from": "A", "to": "B", "conditions": [{"parameter": "Go", "is": "true"}]}]}]})");
  // Stops at 0.375, one step short of the event at 0.5, so time leaking through while the
  // controller is disabled would show up as a recorded call.
  engine.runFrames(3, 0.125);
  anim->setEnabled(false);
  anim->setBool("Go", true);   // parameters may still be set
  engine.runFrames(10, 0.125);
  anim->update(1);   // a direct update does nothing either
  EXPECT_EQ(anim->currentState().name, "A");
  EXPECT_FLOAT_EQ(anim->currentState().normalizedTime, 0.375f);
  EXPECT_TRUE(recorder->calls.empty());

  anim->setEnabled(true);
  engine.step(0.125);   // picks up where it stood: reaches 0.5, fires, then takes the transition
  EXPECT_EQ(count("Bang"), 1);
  EXPECT_EQ(anim->currentState().name, "B");
}

TEST_F(AnimationTest, IkPassRunsOnlyForLayersThatAskAndWeighMoreThanZero) {
  // Base has weight but does not ask for the pass; Hands asks but has weight 0. Neither may
  // trigger it.
  use(R"({"layers": [{"name": "Base", "states": [{"name": "S", "length": 1}]},
                     {"name": "Hands", "weight": 0, "ikPass": true, "states": [{"name": "S", "length": 1}]}]})");
  engine.runFrames(2, 0.1);
  EXPECT_TRUE(recorder->ikLayers.empty());
  EXPECT_EQ(anim->ikGoal(IkGoal::RightHand).positionWeight, 0.0f);

  anim->setLayerWeight(anim->layerIndex("Hands"), 0.5f);
  engine.runFrames(2, 0.1);
  // Layer 1 once for each of the two frames, and no entry for Base.
  EXPECT_EQ(recorder->ikLayers, (std::vector<int>{1, 1}));
  EXPECT_EQ(anim->ikGoal(IkGoal::RightHand).position, (Vector3{1, 2, 3}));
  EXPECT_EQ(anim->ikGoal(IkGoal::RightHand).positionWeight, 1.0f);

  recorder->setEnabled(false);   // only active scripts take the pass; goals left over are cleared
  engine.step(0.1);
  EXPECT_EQ(recorder->ikLayers.size(), 2u);
  EXPECT_EQ(anim->ikGoal(IkGoal::RightHand).positionWeight, 0.0f);
}

TEST_F(AnimationTest, TriggerIsConsumedByTheTransitionThatFires) {
  use(R"({"parameters": [{"name": "Fire", "type": "trigger"}],
          "layers": [{"states": [{"name": "Idle", "length": 1, "loop": true}, {"name": "Shoot", "length": 0.5}],
                      "transitions": [{"from": "*", "to": "Shoot", "conditions": [{"parameter": "Fire", "is": "set"}], "duration": 0.25},
                                      {"from": "Shoot", "to": "Idle", "exitTime": 1}]}]})");
  engine.step(0.125);
  anim->setTrigger("Fire");
  EXPECT_TRUE(anim->getBool("Fire"));
  // The transition clears the trigger as it fires, in the same step that enters Shoot.
  engine.step(0.125);
  EXPECT_EQ(anim->currentState().name, "Shoot");
  EXPECT_FALSE(anim->getBool("Fire"));

  anim->setTrigger("Fire");   // during the cross-fade it waits; afterwards "*" does not re-enter Shoot itself
  // Three steps bring Shoot to 0.375 of 0.5 s, or 0.75, past the 0.25 s fade but short of the exit
  // at 1. A fourth step would reach that exit and leave the state.
  engine.runFrames(3, 0.125);
  EXPECT_EQ(anim->currentState().name, "Shoot");
  EXPECT_TRUE(anim->getBool("Fire"));
  // A trigger that no transition has used stays set until it is reset by hand.
  anim->resetTrigger("Fire");
  EXPECT_FALSE(anim->getBool("Fire"));
}

TEST_F(AnimationTest, ExitTimeGatesTheTransition) {
  use(R"({"parameters": [{"name": "Ammo", "type": "int", "default": 3}],
          "layers": [{"states": [{"name": "Once", "length": 1}, {"name": "Loop", "length": 1, "loop": true}, {"name": "Done", "length": 1}],
                      "transitions": [{"from": "Once", "to": "Loop", "exitTime": 0.75},
                                      {"from": "Loop", "to": "Done", "exitTime": 0.5,
                                       "conditions": [{"parameter": "Ammo", "is": "equals", "value": 0}]}]}]})");
  // Exit times are fractions of the state's length. Five steps reach 0.625, below 0.75; the sixth
  // lands on it exactly, and being equal is enough to leave.
  engine.runFrames(5, 0.125);
  EXPECT_EQ(anim->currentState().name, "Once");
  engine.step(0.125);
  EXPECT_EQ(anim->currentState().name, "Loop");

  engine.runFrames(3, 0.125);   // Loop at 0.375
  // At 0.375 the condition holds but the exit time is not reached, so both are needed for the step
  // that follows.
  anim->setInteger("Ammo", 0);
  engine.step(0.125);           // 0.5: open
  EXPECT_EQ(anim->currentState().name, "Done");

  // Entering at 0.25 and running seven steps gives 0.25 + 0.875 = 1.125. Ammo is 3 throughout, so
  // the exit point at 0.5 goes by unused. Once the condition holds, the wait is for 1.5, since the
  // exit time counts within each pass.
  anim->play("Loop", 0, 0.25f);
  anim->setInteger("Ammo", 3);
  engine.runFrames(7, 0.125);   // 1.125: past the exit point of the first pass
  anim->setInteger("Ammo", 0);
  engine.runFrames(2, 0.125);   // 1.375: shut until the second pass reaches 0.5
  EXPECT_EQ(anim->currentState().name, "Loop");
  engine.step(0.125);
  EXPECT_EQ(anim->currentState().name, "Done");
}

TEST_F(AnimationTest, NoAssetAndUnknownNamesLogOnce) {
  LogCapture log;
  // Without an asset there are no parameters, so the value is dropped and reads back as false.
  // Setting, reading and three frames together give a single log message.
  anim->setBool("Run", true);
  EXPECT_FALSE(anim->getBool("Run"));
  engine.runFrames(3);
  EXPECT_EQ(anim->layerCount(), 0);
  EXPECT_EQ(log.count("Hero: animation controller has no controller asset"), 1);

  use(kLocomotion);
  anim->setBool("Jump", true);
  anim->setBool("Jump", false);
  // A lookup by identifier still reports the parameter's name, and it shares the one message with
  // the two lookups by name above.
  anim->setTrigger(AnimationController::parameterId("Jump"));
  anim->setFloat("Run", 1);   // wrong type
  anim->setFloat("Run", 2);
  anim->setLayerWeight(12, 1);
  anim->setLayerWeight(12, 0);
  EXPECT_EQ(log.count("no animation parameter \"Jump\" in test.json"), 1);
  EXPECT_EQ(log.count("animation parameter \"Run\" is a bool, not a float"), 1);
  EXPECT_EQ(log.count("no animation layer 12"), 1);
  // The refused calls for layer 12 have left the weight of layer 0 alone.
  EXPECT_EQ(anim->layerWeight(0), 1.0f);
}

TEST_F(AnimationTest, ControllerFromAScenePlaysAndFiresItsEvents) {
  ASSERT_TRUE(SceneManager::loadSceneFromText("at", R"({"objects": [{"name": "Gangster", "components": [
      {"type": "AtRecorder"}, {"type": "AnimationController", "controller": "at_gangster"}]}]})"));
  engine.step(0.1);   // the new scene takes over at the end of the frame
  GameObject* g = GameObject::find("Gangster");
  ASSERT_NE(g, nullptr);
  auto* a = g->getComponent<AnimationController>();
  auto* r = g->getComponent<AtRecorder>();
  EXPECT_EQ(a->currentState().name, "Idle");
  // "Idle" and "Shoot" are names of parameters here as well as of states; these two calls set the
  // bools and play nothing directly.
  a->setBool("Idle", false);
  a->setBool("Shoot", true);
  engine.advance(1.0, 0.05);
  EXPECT_EQ(a->currentState().name, "Shoot");
  EXPECT_EQ(int(r->calls.size()), 2);   // at 0.2 and 0.7 of the state
  EXPECT_FALSE(r->ikLayers.empty());

  // A controller that cannot be found makes the scene load itself fail, with the full path that
  // was tried in the message.
  Status bad = SceneManager::loadSceneFromText("at2", R"({"objects": [{"name": "G", "components": [
      {"type": "AnimationController", "controller": "at_missing"}]}]})");
  EXPECT_NE(bad.error.find("no animation controller named \"at_missing\" (" HC_TEST_DATA "/assets/animation/at_missing.json)"), std::string::npos)
      << bad.error;
}

TEST_F(AnimationTest, BadFileIsRefusedWithPlaceAndProblem) {
  LogCapture log;
  // Only the name is set, with no asset given, so the controller has to load the file itself. Two
  // calls need the asset, but each message may appear only once.
  anim->controller.name = "at_bad";
  anim->setBool("Any", true);
  anim->setBool("Any", true);
  EXPECT_EQ(log.count("assets/animation/at_bad.json: layers[0].states[0].length: must be above 0 seconds"), 1);
  EXPECT_EQ(log.count("Hero: animation controller \"at_bad\" could not be loaded"), 1);
  EXPECT_EQ(anim->asset(), nullptr);
}

TEST(AnimationFormat, BadControllersNameThePlaceAndTheProblem) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Some texts hold a second fault, an empty list of layers, and so fix the order of the checks:
  // unknown keys at the top and faults in the parameters are reported before the layers are looked
  // at.
  const Case cases[] = {
      {"{\"layers\": [", "f.json: parse error at line 1, column 13"},
      {R"({"layers": [], "speed": 1})", "f.json: unknown key \"speed\" at the top"},
      {R"({"layers": []})", "f.json: layers: a controller needs at least one layer"},
      {R"({"parameters": [{"name": "P", "type": "string"}], "layers": []})",
       "f.json: parameters[0].type: expected \"bool\", \"float\", \"int\" or \"trigger\", found \"string\""},
      {R"({"parameters": [{"name": "T", "type": "trigger", "default": true}], "layers": []})",
       "f.json: parameters[0].default: a trigger has no default"},
      {R"({"parameters": [{"name": "P", "type": "int"}, {"name": "P", "type": "bool"}], "layers": []})",
       "f.json: parameters[1].name: a parameter named \"P\" is declared already"},
      {R"({"layers": [{"states": []}]})", "f.json: layers[0].states: a layer needs at least one state"},
      {R"({"layers": [{"weight": 2, "states": [{"name": "A", "length": 1}]}]})",
       "f.json: layers[0].weight: must be from 0 to 1, found 2"},
      {R"({"layers": [{"states": [{"name": "A", "length": 1, "events": [{"time": 1.5, "operation": "X"}]}]}]})",
       "f.json: layers[0].states[0].events[0].time: must be from 0 to 1, found 1.5"},
      {R"({"layers": [{"states": [{"name": "A", "length": 1, "events": [{"time": 0.5}]}]}]})",
       "f.json: layers[0].states[0].events[0]: missing \"operation\""},
      {R"({"layers": [{"states": [{"name": "A", "length": 1, "lenght": 2}]}]})",
       "f.json: layers[0].states[0]: unknown key \"lenght\""},
      {R"({"layers": [{"defaultState": "B", "states": [{"name": "A", "length": 1}]}]})",
       "f.json: layers[0].defaultState: no state named \"B\" in this layer"},
      {R"({"layers": [{"states": [{"name": "A", "length": 1}], "transitions": [{"from": "A", "to": "A"}]}]})",
       "f.json: layers[0].transitions[0]: a transition needs conditions or an exit time"},
      {R"({"parameters": [{"name": "On", "type": "bool"}], "layers": [{"states": [{"name": "A", "length": 1}],
          "transitions": [{"from": "*", "to": "A", "conditions": [{"parameter": "On", "is": "greater", "value": 1}]}]}]})",
       "f.json: layers[0].transitions[0].conditions[0].is: bool parameter \"On\" can be \"true\" or \"false\", not \"greater\""},
      {R"({"parameters": [{"name": "N", "type": "float"}], "layers": [{"states": [{"name": "A", "length": 1}],
          "transitions": [{"from": "*", "to": "A", "conditions": [{"parameter": "N", "is": "less"}]}]}]})",
       "f.json: layers[0].transitions[0].conditions[0]: missing \"value\" to compare \"N\" with"},
      {R"({"layers": [{"states": [{"name": "A", "length": 1}],
          "transitions": [{"from": "A", "to": "A", "exitTime": 1, "conditions": [{"parameter": "Gone", "is": "true"}]}]}]})",
       "f.json: layers[0].transitions[0].conditions[0].parameter: no parameter named \"Gone\""},
  };
  for (const Case& c : cases) {
    // A fresh status for each case, so an error from the one before cannot satisfy the check.
    Status s;
    EXPECT_EQ(AnimationControllerAsset::parse(c.text, "f.json", s), nullptr) << c.text;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test: the message may go on with further detail, such as the parser's own wording after the
    // column.
    EXPECT_EQ(s.error.rfind(c.message, 0), 0u) << "got: " << s.error;
  }
}

}  // namespace
