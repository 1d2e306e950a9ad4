/*
 * Checks how key, button and axis changes from input sources become the per-frame answers that
 * Input gives. A test changes a TestInputSource and then calls InputSystem::beginFrame, the point
 * at which the changes show up as held, down and up, merged over the sources. InputSystem is
 * shared by the whole process, so the fixture resets it around each test and adds its own source.
 * Two tests without the fixture cover the mapping between keys and their names.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/input.h"
#include "platform/log.h"
#include "engine/input/input_system.h"

namespace hc {
namespace {

class InputTest : public ::testing::Test {
protected:
  void SetUp() override {
    InputSystem::reset();
    InputSystem::addSource(&source);
  }
  // reset clears what is held but keeps the sources; the fixture's source stops feeding the system
  // when it is destroyed after this.
  void TearDown() override { InputSystem::reset(); }

  TestInputSource source;
};

// Written in the order held, down, up. The tests expect four combinations: pressed {1,1,0}, held
// on {1,0,0}, released {0,0,1} and at rest {0,0,0}; down comes with held, up comes without it.
struct KeyState { bool held, down, up; };

void expectKey(Key key, KeyState want, const char* when) {
  // The checks below fail on the same lines for every caller, so the trace text is what tells
  // which step went wrong.
  SCOPED_TRACE(when);
  EXPECT_EQ(Input::getKey(key), want.held);
  EXPECT_EQ(Input::getKeyDown(key), want.down);
  EXPECT_EQ(Input::getKeyUp(key), want.up);
}

TEST(KeyNames, ParseIgnoringCaseAndSeparators) {
  // Besides case and spaces, short forms count: a bare digit, "esc" and "Enter". A bare "Shift" is
  // refused because it does not say which side, and "Count", the enum's end marker, must not pass
  // for a key.
  const std::pair<const char*, std::optional<Key>> cases[] = {
      {"A", Key::A},          {"a", Key::A},           {"Space", Key::Space},   {"space", Key::Space},
      {"F11", Key::F11},      {"f1", Key::F1},         {"Alpha1", Key::Alpha1}, {"1", Key::Alpha1},
      {"LeftShift", Key::LeftShift}, {"left shift", Key::LeftShift}, {"Escape", Key::Escape},
      {"esc", Key::Escape},   {"Enter", Key::Return},  {"mouse1", Key::Mouse1},
      {"", std::nullopt},     {"F13", std::nullopt},   {"Shift", std::nullopt}, {"AA", std::nullopt},
      {"Count", std::nullopt},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(keyFromName(name), key) << '"' << name << '"';
}

TEST(KeyNames, EveryKeyRoundTripsThroughItsName) {
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    const Key key = static_cast<Key>(i);
    // Fails for a key without a name of its own: if two keys shared one, it would parse back to
    // only one of them.
    EXPECT_EQ(keyFromName(keyName(key)), key) << keyName(key);
  }
  EXPECT_STREQ(keyName(Key::Count), "Unknown");
}

TEST_F(InputTest, KeyIsDownOnceHeldThenUpOnce) {
  source.holdKey(Key::W);
  expectKey(Key::W, {false, false, false}, "before any frame: changes wait for beginFrame");
  InputSystem::beginFrame();
  expectKey(Key::W, {true, true, false}, "pressed");
  InputSystem::beginFrame();
  expectKey(Key::W, {true, false, false}, "still held");
  source.releaseKey(Key::W);
  expectKey(Key::W, {true, false, false}, "released, frame not begun");
  InputSystem::beginFrame();
  expectKey(Key::W, {false, false, true}, "released");
  InputSystem::beginFrame();
  expectKey(Key::W, {false, false, false}, "at rest");
}

TEST_F(InputTest, PressAndReleaseBetweenFramesIsNotLost) {
  // Both rounds use the same source, so the first must end at rest for the second to start from a
  // clean state.
  for (bool useTap : {false, true}) {
    SCOPED_TRACE(useTap ? "tapKey" : "holdKey then releaseKey");
    if (useTap) {
      source.tapKey(Key::Space);
    } else {
      source.holdKey(Key::Space);
      source.releaseKey(Key::Space);
    }
    InputSystem::beginFrame();
    // Held reads true although the key is already up at the source: the press is stretched over
    // one whole frame and the up is moved to the next.
    expectKey(Key::Space, {true, true, false}, "the frame after the press");
    InputSystem::beginFrame();
    expectKey(Key::Space, {false, false, true}, "the frame after that");
    InputSystem::beginFrame();
    expectKey(Key::Space, {false, false, false}, "at rest");
  }
}

// Two taps in two frames in a row (a double tap of the back key): the second is a new down.
TEST_F(InputTest, ATapInTheFrameAfterATapIsDownAgain) {
  source.tapKey(Key::Escape);
  InputSystem::beginFrame();
  expectKey(Key::Escape, {true, true, false}, "first tap");
  source.tapKey(Key::Escape);
  InputSystem::beginFrame();
  // The up owed to the first tap gives way to the new down, so two taps in neighbouring frames
  // give two downs but a single up.
  expectKey(Key::Escape, {true, true, false}, "second tap");
  InputSystem::beginFrame();
  expectKey(Key::Escape, {false, false, true}, "let go");
}

TEST_F(InputTest, KeyHeldByAnySourceStaysHeld) {
  TestInputSource other;
  InputSystem::addSource(&other);
  source.holdKey(Key::LeftShift);
  other.holdKey(Key::LeftShift);
  InputSystem::beginFrame();
  source.releaseKey(Key::LeftShift);
  InputSystem::beginFrame();
  // The merged state did not change, so the release at one source gives no up.
  expectKey(Key::LeftShift, {true, false, false}, "one of two sources released");
  other.releaseKey(Key::LeftShift);
  InputSystem::beginFrame();
  expectKey(Key::LeftShift, {false, false, true}, "both released");
}

TEST_F(InputTest, AxisTakesLargestMagnitudeOverSources) {
  TestInputSource other;
  InputSystem::addSource(&other);
  source.setAxis("Horizontal", 0.5f);
  other.setAxis("Horizontal", -0.8f);
  other.setAxis("Mouse X", 0.25f);
  InputSystem::beginFrame();
  // The larger magnitude wins with its sign kept: -0.8 over 0.5, and not their sum of -0.3.
  EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), -0.8f);
  EXPECT_FLOAT_EQ(Input::getAxisRaw("Horizontal"), -0.8f);
  EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 0.25f);
  EXPECT_FLOAT_EQ(Input::getAxis("Vertical"), 0.0f);

  other.setAxis("Horizontal", 0.0f);
  InputSystem::beginFrame();
  EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0.5f);

  {
    TestInputSource gone;   // a destroyed source no longer feeds anything
    InputSystem::addSource(&gone);
    gone.setAxis("Horizontal", 1.0f);
  }
  InputSystem::beginFrame();
  // Had the destroyed source still counted, its 1.0 would win over 0.5.
  EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0.5f);
  EXPECT_EQ(InputSystem::sourceCount(), 2u);
}

TEST_F(InputTest, UnknownNamesReadRestAndAreLoggedOncePerName) {
  // Names are reported once per process; fresh names keep the test valid under --gtest_repeat.
  static int run = 0;
  const std::string axis = "Horizontel" + std::to_string(run);
  const std::string otherAxis = "Vertikal" + std::to_string(run);
  // Only this last use raises run, so the three names share one number within a run and get a new
  // one on the next.
  const std::string button = "jump" + std::to_string(run++);
  LogCapture log;
  source.setButton("Jump", true);
  InputSystem::beginFrame();
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_FLOAT_EQ(Input::getAxis(axis), 0.0f);
    EXPECT_FLOAT_EQ(Input::getAxisRaw(axis), 0.0f);
    EXPECT_FALSE(Input::getButton(button));
    EXPECT_FALSE(Input::getButtonDown(button));
  }
  EXPECT_TRUE(Input::getButton("Jump"));
  EXPECT_FALSE(Input::getButton("jump"));   // names are exact
  // The axis was read 6 times through two functions, and the button as often, yet each name is
  // logged once.
  EXPECT_EQ(log.count(axis), 1);
  EXPECT_EQ(log.count(button), 1);
  // A second unknown name still gets its own line: the limit is per name, not one for all.
  Input::getAxis(otherAxis);
  EXPECT_EQ(log.count(otherAxis), 1);
}

TEST_F(InputTest, ButtonIsDownOnceHeldThenUpOnce) {
  auto expectButton = [](bool held, bool down, bool up) {
    EXPECT_EQ(Input::getButton("Fly"), held);
    EXPECT_EQ(Input::getButtonDown("Fly"), down);
    EXPECT_EQ(Input::getButtonUp("Fly"), up);
  };
  source.setButton("Fly", true);
  InputSystem::beginFrame();
  expectButton(true, true, false);
  source.setButton("Fly", true);   // held again: no second down
  InputSystem::beginFrame();
  expectButton(true, false, false);
  source.setButton("Fly", false);
  InputSystem::beginFrame();
  expectButton(false, false, true);
  // Set and cleared before a frame begins, a button acts like a tapped key: down in this frame, up
  // in the next.
  source.setButton("Fly", true);
  source.setButton("Fly", false);
  InputSystem::beginFrame();
  expectButton(true, true, false);
  InputSystem::beginFrame();
  expectButton(false, false, true);
}

TEST_F(InputTest, ResetReleasesWithoutUpAndKeepsSources) {
  source.holdKey(Key::Mouse0);
  source.setAxis("Aim", 1.0f);
  InputSystem::beginFrame();
  // Takes effect on Input at once, without a beginFrame. The key goes to rest with no up, so code
  // waiting for a release does not see one.
  InputSystem::reset();
  expectKey(Key::Mouse0, {false, false, false}, "after reset");
  EXPECT_FLOAT_EQ(Input::getAxis("Aim"), 0.0f);
  InputSystem::beginFrame();   // the source still holds it
  // Having forgotten the earlier press, the system reports a key that is still held as newly
  // pressed.
  expectKey(Key::Mouse0, {true, true, false}, "next frame");
  EXPECT_FLOAT_EQ(Input::getAxis("Aim"), 1.0f);
}

}  // namespace
}  // namespace hc
