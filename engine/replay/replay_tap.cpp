/*
 * Connects replays to the running game through the single input tap. The recorder gathers pointer
 * events until the next frame, then writes them together with that frame's merged input. The
 * player sends a frame's pointer events to the UI, calls the step function, and overwrites the
 * merged input when the tap is called during that step.
 */
#include "engine/replay/replay_tap.h"

#include "engine/navigation/navigation_system.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace hc {

void finishBackgroundWorkBeforeFrame() {
  SceneManager::finishBackgroundWork();
  if (auto* navigation = Engine::system<NavigationSystem>()) navigation->finishBackgroundBuild();
}

// The status of finish is dropped here; a caller that needs to know about write errors calls
// finish itself.
ReplayRecorder::~ReplayRecorder() {
  if (active_) finish();
}

Status ReplayRecorder::start(const std::string& path, const ReplayHeader& header) {
  out_.open(path, std::ios::trunc | std::ios::binary);
  if (!out_) return Status::failure("--record: \"" + path + "\" cannot be written");
  path_ = path;
  writeReplayHeader(out_, header);
  active_ = true;
  // Installed after the header is written, so no frame can precede it in the file. A failed open
  // returns earlier and leaves the current tap in place.
  InputSystem::setTap(this);
  return Status::success();
}

Status ReplayRecorder::finish() {
  if (!active_) return Status::success();
  active_ = false;
  // Another tap may have been installed since; that one is left alone.
  if (InputSystem::tap() == this) InputSystem::setTap(nullptr);
  // Pointer events after the last frame were never seen by the game: they are left out.
  writeReplayEnd(out_, frames_);
  out_.close();
  // Stream errors stick, so this one test also reports a write that failed many frames ago.
  if (!out_) return Status::failure("--record: writing \"" + path_ + "\" failed");
  return Status::success();
}

void ReplayRecorder::onFrame(double realDeltaSeconds, InputFrame& merged) {
  if (!active_) return;
  frame_.seconds = realDeltaSeconds;
  frame_.input = merged;
  writeReplayFrame(out_, frame_);
  frame_.pointers.clear();   // keeps its capacity: no allocation per frame once warmed up
  ++frames_;
}

void ReplayRecorder::onPointer(PointerAction action, int pointer, Vector2 at) {
  if (active_) frame_.pointers.push_back({action, pointer, at});
}

ReplayPlayer::~ReplayPlayer() {
  if (InputSystem::tap() == this) InputSystem::setTap(nullptr);
}

size_t ReplayPlayer::run(const std::function<void(double)>& step, const std::function<bool()>& stop) {
  InputSystem::setTap(this);
  for (next_ = 0; next_ < replay_.frames.size(); ++next_) {
    if (stop && stop()) break;
    const ReplayFrame& f = replay_.frames[next_];
    for (const ReplayPointer& p : f.pointers) {
      switch (p.action) {
        case PointerAction::Down: Ui::pointerDown(p.pointer, p.at); break;
        case PointerAction::Up: Ui::pointerUp(p.pointer, p.at); break;
        case PointerAction::Move: Ui::pointerMove(p.pointer, p.at); break;
      }
    }
    step(f.seconds);
  }
  // If step throws, this line is skipped and the destructor removes the tap.
  InputSystem::setTap(nullptr);
  return next_;
}

void ReplayPlayer::onFrame(double realDeltaSeconds, InputFrame& merged) {
  if (next_ >= replay_.frames.size()) return;
  const ReplayFrame& f = replay_.frames[next_];
  // Exact comparison works because the file keeps doubles to the bit. A mismatch is only logged;
  // the recorded input is used all the same.
  if (realDeltaSeconds != f.seconds)
    logWarning("replay: frame ", next_, " stepped with ", realDeltaSeconds, " s, recorded with ", f.seconds, " s");
  merged = f.input;
}

}  // namespace hc
