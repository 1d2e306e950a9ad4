// A recorded run: what the input layer saw in every frame, the pointer events between frames,
// and what the run started from. The text format is described in docs/replays.md; reading is
// strict, so a damaged or cut-off file is refused with the line and the problem.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/input/input_system.h"
#include "platform/engine.h"

namespace hc {

inline constexpr int kReplayVersion = 1;

struct ReplayPointer {
  PointerAction action = PointerAction::Down;
  int pointer = 0;
  Vector2 at;
};

struct ReplayFrame {
  double seconds = 0;                    // what the frame was stepped with
  std::vector<ReplayPointer> pointers;   // delivered before the frame, in order
  InputFrame input;                      // the merged input of the frame
};

struct ReplayHeader {
  std::string scene;       // the first scene
  uint32_t seed = 0;       // of the game's generator
  int screenWidth = 0, screenHeight = 0;
};

struct Replay {
  ReplayHeader header;
  std::vector<ReplayFrame> frames;
};

// Line by line, so a recording that stops early (a crash, a kill) keeps what was played; it
// then lacks its end line and is refused as cut off.
void writeReplayHeader(std::ostream& out, const ReplayHeader& header);
void writeReplayFrame(std::ostream& out, const ReplayFrame& frame);
void writeReplayEnd(std::ostream& out, size_t frameCount);

// `name` is used in the messages: "run.replay:7: unknown key \"Foo\"".
Result<Replay> parseReplay(const std::string& text, const std::string& name);
Result<Replay> readReplayFile(const std::string& path);

}  // namespace hc
