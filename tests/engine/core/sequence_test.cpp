// Timed sequences and delayed calls: waits, ownership and the time scale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"

using namespace hc;

namespace {

// Each coroutine and operation but Unlisted leaves a mark in trace or calls, so a test reads how
// far a sequence got from plain data. Sequences start when handed to startSequence; calling
// Timed() only makes the Sequence object to hand over.
class Sequencer : public Script {
  HC_COMPONENT(Sequencer, Script)
public:
  std::vector<std::string> trace;
  bool ready = false;
  int calls = 0;

  Sequence Timed() {
    trace.push_back("start");
    co_await Wait(1.0f);
    trace.push_back("after 1s");
    co_await WaitRealtime(1.0f);
    trace.push_back("after real 1s");
  }
  // Both kinds of wait here cost one frame each, so f0 is logged on starting, f1 one step later
  // and f2 two steps later.
  Sequence Frames() {
    trace.push_back("f0");
    co_await Wait(0);
    trace.push_back("f1");
    co_await NextFrame();
    trace.push_back("f2");
  }
  Sequence Gate() {
    co_await WaitUntil([this] { return ready; });
    trace.push_back("ready");
  }
  Sequence Inner() {
    trace.push_back("inner start");
    co_await Wait(0.5f);
    trace.push_back("inner end");
  }
  Sequence Outer() {
    trace.push_back("outer start");
    co_await Inner();
    trace.push_back("outer end");
  }
  // Has no end of its own: it stops only from outside. The count goes up before the first
  // suspension, so calls is 1 after starting and 1 more for each frame it resumes in.
  Sequence Forever() {
    for (;;) {
      ++calls;
      co_await NextFrame();
    }
  }
  Sequence Repeat(int times) {
    for (int i = 0; i < times; ++i) {
      ++calls;
      co_await NextFrame();
    }
  }
  void Ping() { trace.push_back("ping@" + std::to_string(Time::frameCount())); }
  void Count() { ++calls; }
  void Unlisted() {}

  // Strings such as "Forever" or "Count" are looked up in this list.
  // MemberFormsNameTheSameCallsAsTheNames relies on Unlisted being absent, and the refusal of
  // Repeat by name relies on Repeat being present with its int.
  static void reflect(Reflector<Sequencer>& r) {
    r.HC_OP(Timed).HC_OP(Frames).HC_OP(Ping).HC_OP(Count).HC_OP(Forever).HC_OP(Repeat);
  }
};
HC_REGISTER_COMPONENT(Sequencer);

class SequenceTest : public ::testing::Test {
protected:
  // The engine member is built before this body runs, which GameObject::create needs. One frame
  // passes here, so the tests start on an object that has already been through a step.
  SequenceTest() : engine(EngineSettings{.loadProject = false}) {
    object = GameObject::create("S");
    s = object->addComponent<Sequencer>();
    engine.step(1.0 / 60);
  }
  using Trace = std::vector<std::string>;
  Engine engine;
  // Plain pointers that do not own anything: after a test destroys the object or the component, it
  // must not read through them.
  GameObject* object;
  Sequencer* s;
};

}  // namespace

TEST_F(SequenceTest, RunsAtOnceToTheFirstWaitThenWaitsScaledAndRealTime) {
  ASSERT_TRUE(s->startSequence(s->Timed()));
  EXPECT_EQ(s->trace, (Trace{"start"}));
  engine.advance(0.9);
  EXPECT_EQ(s->trace.size(), 1u);
  Time::setTimeScale(0);
  engine.advance(2.0);   // scaled waits stand still at time scale 0
  EXPECT_EQ(s->trace.size(), 1u);
  Time::setTimeScale(1);
  // Scaled time is now 0.9 + 0.15 = 1.05 s, past the 1 s wait; the 2 s at time scale 0 added
  // nothing. The real-time wait begins only at this resume, so those 2 s do not count for it
  // either.
  engine.advance(0.15);
  EXPECT_EQ(s->trace, (Trace{"start", "after 1s"}));
  Time::setTimeScale(0);
  engine.advance(1.05);  // real-time waits go on at time scale 0
  EXPECT_EQ(s->trace, (Trace{"start", "after 1s", "after real 1s"}));
  EXPECT_EQ(s->runningSequences(), 0);
}

TEST_F(SequenceTest, ARealTimeWaitIsRealAfterAHitch) {
  // The component comes in as a parameter because parameters are copied into the coroutine's
  // frame. A capture would live in the lambda object, which is gone at the end of this statement,
  // long before the sequence resumes.
  s->startSequence([](Sequencer* self) -> Sequence {
    co_await WaitRealtime(4.0f);   // the splash's wait
    self->trace.push_back("done");
  }(s));
  engine.step(2.0);      // a hitch of 2 s: the game's time counts 1/3 s of it, real time all of it
  // Real time stands at 2.0 + 1.9 = 3.9 s, just short of 4, and the next 0.15 s takes it to 4.05.
  // Counted in game time it would be only about 2.4 s by then, and "done" would be missing.
  engine.advance(1.9);
  EXPECT_TRUE(s->trace.empty());
  engine.advance(0.15);
  EXPECT_EQ(s->trace, (Trace{"done"}));
}

TEST_F(SequenceTest, ZeroWaitAndNextFrameResumeInTheFollowingFrames) {
  s->startSequence(s->Frames());
  EXPECT_EQ(s->trace, (Trace{"f0"}));
  engine.step(1.0 / 60);
  EXPECT_EQ(s->trace, (Trace{"f0", "f1"}));
  engine.step(1.0 / 60);
  EXPECT_EQ(s->trace, (Trace{"f0", "f1", "f2"}));
}

TEST_F(SequenceTest, ConditionAndAwaitedSequences) {
  s->startSequence(s->Gate());
  engine.runFrames(3);
  EXPECT_TRUE(s->trace.empty());
  s->ready = true;
  engine.step(1.0 / 60);
  EXPECT_EQ(s->trace, (Trace{"ready"}));
  s->trace.clear();
  s->startSequence(s->Outer());
  // Awaiting Inner runs it at once up to its own wait, inside the startSequence call, so both
  // starts are logged before any frame. Outer goes on once Inner has ended.
  EXPECT_EQ(s->trace, (Trace{"outer start", "inner start"}));
  engine.advance(0.6);
  EXPECT_EQ(s->trace, (Trace{"outer start", "inner start", "inner end", "outer end"}));
}

TEST_F(SequenceTest, StopsForGoodWhenItsObjectIsDeactivatedButNotWhenDisabled) {
  s->startSequence(s->Forever());
  engine.runFrames(2);
  // One count on starting and one for each of the 2 frames.
  EXPECT_EQ(s->calls, 3);
  s->setEnabled(false);
  engine.runFrames(2);
  EXPECT_EQ(s->calls, 5);   // disabling does not stop it
  // No frame runs between the two calls, so the deactivation itself has to end the sequence; a
  // check made once per frame would see an active object again.
  object->setActive(false);
  object->setActive(true);
  engine.runFrames(3);
  EXPECT_EQ(s->calls, 5);   // deactivation did, for good
  EXPECT_EQ(s->runningSequences(), 0);
}

TEST_F(SequenceTest, StartingOnAnInactiveObjectDoesNothingAndLogs) {
  object->setActive(false);
  LogCapture log;
  EXPECT_FALSE(s->startSequence(s->Frames()));
  EXPECT_TRUE(s->trace.empty());
  EXPECT_TRUE(log.contains("inactive"));
}

TEST_F(SequenceTest, StartsByOperationNameAndEndsWithItsOwner) {
  LogCapture log;
  EXPECT_FALSE(s->startSequence("Repeat"));   // by name it would run with 0: refused
  EXPECT_TRUE(log.contains("Repeat on Sequencer not started by name: it takes an int"));
  EXPECT_EQ(s->runningSequences(), 0);
  EXPECT_TRUE(s->startSequence("Forever"));
  EXPECT_FALSE(s->startSequence("Ping"));   // not a sequence
  engine.step(1.0 / 60);
  // Copied while s is alive, since destroying the object takes the component with it. It is at
  // most 2: one count on starting, one in the step above.
  int before = s->calls;
  destroy(object);
  engine.step(1.0 / 60);   // the sequence resumed once more in this frame, then its owner went
  engine.runFrames(3);
  EXPECT_LE(before, 2);
  EXPECT_EQ(engine.objectCount(), 0u);
}

TEST_F(SequenceTest, DelayedCallsFireInScaledTimeAlsoWhenInactiveButNotAtTimeScaleZero) {
  s->callLater("Count", 0.5f);
  EXPECT_TRUE(s->isCallPending("Count"));
  object->setActive(false);
  s->setEnabled(false);
  engine.advance(0.4);
  EXPECT_EQ(s->calls, 0);
  Time::setTimeScale(0);
  engine.advance(1.0);
  EXPECT_EQ(s->calls, 0);
  Time::setTimeScale(1);
  // Scaled time reaches 0.4 + 0.2 = 0.6 s, past the delay of 0.5; the second spent at time scale 0
  // did not count.
  engine.advance(0.2);
  EXPECT_EQ(s->calls, 1);
  EXPECT_FALSE(s->isCallPending("Count"));
}

TEST_F(SequenceTest, DelayedCallsCanRepeatBeCancelledAndNameUnknownOperations) {
  s->callRepeating("Count", 0.1f, 0.1f);
  // Calls fall due at 0.1, 0.2, 0.3, 0.4 and 0.5 s. Ending half a period after the fifth keeps
  // frame rounding from changing the count.
  engine.advance(0.55);
  EXPECT_EQ(s->calls, 5);
  s->cancelCalls("Count");
  engine.advance(0.5);
  EXPECT_EQ(s->calls, 5);
  LogCapture log;
  s->callLater("NoSuchOperation", 0.1f);
  EXPECT_TRUE(log.contains("NoSuchOperation"));
  s->callLater("Ping", 0);
  engine.step(1.0 / 60);   // a zero delay fires in the next frame, not in the asking one
  EXPECT_EQ(s->trace.size(), 1u);
}

TEST_F(SequenceTest, MemberFormsNameTheSameCallsAsTheNames) {
  s->callLater(&Sequencer::Count, 0.1f);
  EXPECT_TRUE(s->isCallPending("Count"));   // the same call as by name
  s->callLater("Ping", 1.0f);
  s->cancelCalls(&Sequencer::Count);        // only that one
  EXPECT_FALSE(s->isCallPending(&Sequencer::Count));
  EXPECT_TRUE(s->isCallPending("Ping"));
  s->callRepeating(&Sequencer::Count, 0.1f, 0.1f);
  // Due at 0.1, 0.2 and 0.3 s, hence 3 calls. Had the cancelled callLater survived, it would have
  // made a fourth.
  engine.advance(0.35);
  EXPECT_EQ(s->calls, 3);
  EXPECT_TRUE(s->startSequence(&Sequencer::Forever));
  EXPECT_EQ(s->runningSequences(), 1);
  LogCapture log;
  s->cancelCalls(&Sequencer::Unlisted);     // compiles, but is not reflected: said, cancels nothing
  EXPECT_TRUE(log.contains("does not reflect"));
  EXPECT_TRUE(s->isCallPending("Ping"));
  // s->callLater(&Sequencer::Repeat, 1);   // does not compile: Repeat takes an argument
}

TEST_F(SequenceTest, DestroyedOwnerCancelsItsCalls) {
  s->callLater("Count", 0.1f);
  // Only the component goes; its object stays. The call was due at 0.1 s, well inside the time
  // advanced next.
  destroyImmediate(s);
  engine.advance(0.5);   // must not call into freed memory (the sanitizer build checks)
  SUCCEED();
}
