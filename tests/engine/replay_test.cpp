/*
 * Checks the replay text format and the tap that records and plays back input. One helper turns a
 * replay into text through the writer functions, and the parser's result is compared with the
 * original field by field. A table of damaged texts then pins the message for each refusal. The
 * last test goes through a real file: a recorder captures two input frames, the file is read back,
 * and a player drives the same frames while a different live key is held. That test works on the
 * static InputSystem, so it resets it before recording, before playback and at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/input/input_system.h"
#include "engine/replay/replay_file.h"
#include "engine/replay/replay_tap.h"
#include "platform/input.h"

namespace hc {
namespace {

// Calls the writers in file order: header, frames, then the end line. The end line carries the
// frame count, which the parser compares with the frames it has read.
std::string written(const Replay& r) {
  std::ostringstream out;
  writeReplayHeader(out, r.header);
  for (const ReplayFrame& f : r.frames) writeReplayFrame(out, f);
  writeReplayEnd(out, r.frames.size());
  return out.str();
}

// Everything a frame can hold survives the text exactly: times, awkward floats, a raw axis
// that differs from the smoothed one, a press without a hold (a tap within one frame).
TEST(ReplayFile, EveryKindOfInputReadsBackExactly) {
  Replay r;
  // This seed is above 2147483647, so reading it as a signed 32-bit number would not give it back.
  r.header = {"GamePlay", 4000000000u, 1280, 720};
  ReplayFrame a;
  a.seconds = 1.0 / 60.0;
  a.pointers = {{PointerAction::Down, 0, {640.5f, 0.1f}}, {PointerAction::Move, 3, {-1e-7f, 719}},
                {PointerAction::Up, 0, {640.5f, 0.1f}}};
  a.input.keysHeld.set(size_t(Key::W));
  a.input.keysPressed.set(size_t(Key::Alpha1));
  // Both this name and "Mouse X" contain a space, which is also what separates the fields of a
  // frame line, so each must still come back as one name.
  a.input.buttonsHeld.set(size_t(buttonIndex("Aim Shoulder")));
  a.input.buttonsPressed.set(size_t(buttonIndex("Fire")));
  a.input.axes[size_t(axisIndex("Mouse X"))] = 0.1f;
  a.input.axesRaw[size_t(axisIndex("Mouse X"))] = 0.30000001f;
  a.input.axes[size_t(axisIndex("Vertical"))] = -1;
  a.input.axesRaw[size_t(axisIndex("Vertical"))] = -1;
  // The smoothed value is left unset here, so a writer that decided from it alone whether to store
  // an axis would lose this one.
  a.input.axesRaw[size_t(axisIndex("Horizontal"))] = 0.25f;   // raw only
  ReplayFrame b;
  // Needs double precision: a float keeps only about seven significant digits, and the check below
  // is for exact equality.
  b.seconds = 0.0123456789012345;
  r.frames = {a, b};

  Result<Replay> back = parseReplay(written(r), "t.replay");
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->header.scene, "GamePlay");
  EXPECT_EQ(back->header.seed, 4000000000u);
  ASSERT_EQ(back->frames.size(), 2u);
  const ReplayFrame& x = back->frames[0];
  EXPECT_EQ(x.seconds, a.seconds);
  ASSERT_EQ(x.pointers.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(x.pointers[i].action, a.pointers[i].action);
    EXPECT_EQ(x.pointers[i].pointer, a.pointers[i].pointer);
    EXPECT_EQ(x.pointers[i].at.x, a.pointers[i].at.x);
    EXPECT_EQ(x.pointers[i].at.y, a.pointers[i].at.y);
  }
  EXPECT_EQ(x.input.keysHeld, a.input.keysHeld);
  EXPECT_EQ(x.input.keysPressed, a.input.keysPressed);
  EXPECT_EQ(x.input.buttonsHeld, a.input.buttonsHeld);
  EXPECT_EQ(x.input.buttonsPressed, a.input.buttonsPressed);
  EXPECT_EQ(x.input.axes, a.input.axes);
  EXPECT_EQ(x.input.axesRaw, a.input.axesRaw);
  EXPECT_EQ(back->frames[1].seconds, b.seconds);
  // Pointer events belong to one frame, so the three from the first must not carry over into the
  // second.
  EXPECT_TRUE(back->frames[1].pointers.empty());
}

TEST(ReplayFile, DamagedFilesAreRefusedWithThePlaceAndTheProblem) {
  const std::string head = "herocity replay 1\nscene Sandbox\nseed 7\nscreen 1280 720\n";
  struct Case {
    std::string text, message;
  } cases[] = {
      {"", "t.replay: empty file: not a replay"},
      {"PNG\n", "t.replay:1: not a replay file"},
      {"herocity replay 2\n", "t.replay:1: version 2 is not read by this game (it reads version 1)"},
      {"herocity replay 1\nseed 7\n", "t.replay:2: expected \"scene NAME\""},
      {"herocity replay 1\nscene S\nseed -1\n", "t.replay:3: expected \"seed N\""},
      {"herocity replay 1\nscene S\nseed 1\nscreen 0 720\n", "t.replay:4: expected \"screen WIDTH HEIGHT\""},
      {head + "f 0.016 k=Banana\nend 1\n", "t.replay:5: unknown key \"Banana\""},
      {head + "f 0.016 b=Teleport\nend 1\n", "t.replay:5: unknown button \"Teleport\""},
      {head + "f 0.016 a=Mouse_X:nan\nend 1\n", "t.replay:5: bad axis value in \"a=Mouse_X:nan\""},
      {head + "f 0.016 a=Wheel:1\nend 1\n", "t.replay:5: unknown axis in \"a=Wheel:1\""},
      {head + "f -1\nend 1\n", "t.replay:5: bad frame time \"-1\""},
      {head + "p d 12 1 1\nf 0.016\nend 1\n", "t.replay:5: pointer must be 0 to 9"},
      {head + "p x 0 1 1\n", "t.replay:5: unknown pointer action \"x\""},
      {head + "f 0.016\nend 2\n", "t.replay:6: the end line counts 2 frames, the file holds 1"},
      {head + "f 0.016\nend 1\nf 0.016\n", "t.replay:7: nothing may follow the end line"},
      {head + "f 0.016\np u 0 1 1\nend 1\n", "t.replay:7: pointer events after the last frame"},
      {head + "f 0.016\n", "t.replay: cut off after 1 frames (no end line)"},
      {head + "f 0.01", "t.replay:5: the last line has no line end: the file was cut off"},
      {head + "\nend 0\n", "t.replay:5: empty line"},
  };
  // The expected message only has to occur within the error, so the reported text may be longer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Replay> r = parseReplay(c.text, "t.replay");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
  }
  EXPECT_FALSE(readReplayFile("/no/such/run.replay"));
}

// What the recorder saw comes back from the player in the same frames, and the live sources
// cannot change a replayed run.
TEST(ReplayTap, APlayedRecordingFeedsTheRecordedInputInsteadOfTheLiveOne) {
  InputSystem::reset();
  TestInputSource live;
  InputSystem::addSource(&live);
  const std::string path = (std::filesystem::temp_directory_path() / "hc_replay_tap_test.replay").string();
  {
    // The block ends the recorder's life before the check that no tap is left installed.
    ReplayRecorder recorder;
    ASSERT_TRUE(recorder.start(path, {"Sandbox", 1, 1280, 720}));
    live.holdKey(Key::W);
    live.setAxis("Horizontal", 0.5f);
    // Input is sampled here, so the live source has to be changed before each call. The first
    // frame holds W with the axis at 0.5; the second has W released, the axis at 0 and a tap of
    // Alpha2.
    InputSystem::beginFrame(0.02);
    live.releaseKey(Key::W);
    live.setAxis("Horizontal", 0);
    live.tapKey(Key::Alpha2);
    InputSystem::beginFrame(0.03);
    ASSERT_TRUE(recorder.finish());
  }
  EXPECT_EQ(InputSystem::tap(), nullptr);

  Result<Replay> replay = readReplayFile(path);
  ASSERT_TRUE(replay) << replay.error();
  InputSystem::reset();
  live.holdKey(Key::S);   // someone at the keyboard during the replay
  std::vector<double> steps;
  std::vector<bool> held, down;
  std::vector<float> horizontal;
  ReplayPlayer player(*replay);
  // The player passes each recorded frame time to this callback, which must begin the input frame
  // itself before it reads any keys. The return value is the number of frames played.
  EXPECT_EQ(player.run([&](double seconds) {
    steps.push_back(seconds);
    InputSystem::beginFrame(seconds);
    held.push_back(Input::getKey(Key::W));
    down.push_back(Input::getKeyDown(Key::Alpha2));
    horizontal.push_back(Input::getAxis("Horizontal"));
    EXPECT_FALSE(Input::getKey(Key::S));
  }), 2u);
  EXPECT_EQ(steps, (std::vector<double>{0.02, 0.03}));
  EXPECT_EQ(held, (std::vector<bool>{true, false}));
  EXPECT_EQ(down, (std::vector<bool>{false, true}));
  EXPECT_EQ(horizontal, (std::vector<float>{0.5f, 0}));
  EXPECT_EQ(InputSystem::tap(), nullptr);
  // The input system was given a pointer to this local source, so it is taken out before the test
  // returns.
  InputSystem::removeSource(&live);
  InputSystem::reset();
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace hc
