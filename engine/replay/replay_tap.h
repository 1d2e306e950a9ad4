// Recording and replaying a run through the input tap (engine/input/input_system.h).
//
// The recorder writes every frame's merged input and the pointer events before it, as they
// happen. The player hands the recorded input to each frame in place of the live sources and
// delivers the recorded pointer events before it; the caller steps the engine with each
// frame's recorded time (ReplayPlayer::run).
#pragma once

#include <fstream>
#include <functional>
#include <string>

#include "engine/replay/replay_file.h"

namespace hc {

// Lets the background work of scene loads and navigation builds finish, so that it lands in
// the same frame on every run of the same input (recorded, replayed and bot runs).
void finishBackgroundWorkBeforeFrame();

class ReplayRecorder final : public InputTap {
public:
  ReplayRecorder() = default;
  ~ReplayRecorder() override;
  // Opens the file, writes the header and installs the tap.
  Status start(const std::string& path, const ReplayHeader& header);
  // Writes the end line, closes the file and removes the tap; what went wrong on the way.
  Status finish();

  void onFrame(double realDeltaSeconds, InputFrame& merged) override;
  void onPointer(PointerAction action, int pointer, Vector2 screenPoint) override;

private:
  std::ofstream out_;
  std::string path_;
  ReplayFrame frame_;   // the pointer events gathered for the next frame
  size_t frames_ = 0;
  bool active_ = false;
};

class ReplayPlayer final : public InputTap {
public:
  explicit ReplayPlayer(const Replay& replay) : replay_(replay) {}
  ~ReplayPlayer() override;
  // Steps every recorded frame through `step` (Engine::step with the frame's time), delivering
  // its pointer events first; `stop` is asked before each frame. The tap is installed for the
  // run only. Returns the number of frames played.
  size_t run(const std::function<void(double)>& step, const std::function<bool()>& stop = {});

  void onFrame(double realDeltaSeconds, InputFrame& merged) override;
  void onPointer(PointerAction, int, Vector2) override {}   // its own events

private:
  const Replay& replay_;
  size_t next_ = 0;   // the frame the engine is stepping
};

}  // namespace hc
