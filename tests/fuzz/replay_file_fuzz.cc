// Feeds arbitrary text to the replay reader. A refused file must say where and why; an
// accepted one must write back to text that reads the same again.
//
//   build/asan/fuzz_replay_file_fuzz -max_total_time=60 tests/fuzz/corpus/replay_file
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "engine/replay/replay_file.h"

namespace {

std::string written(const hc::Replay& r) {
  std::ostringstream out;
  hc::writeReplayHeader(out, r.header);
  for (const hc::ReplayFrame& f : r.frames) hc::writeReplayFrame(out, f);
  hc::writeReplayEnd(out, r.frames.size());
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  hc::Result<hc::Replay> first = hc::parseReplay(text, "f.replay");
  if (!first) {
    if (first.error().rfind("f.replay", 0) != 0) std::abort();   // every message names the file
    return 0;
  }
  const std::string again = written(*first);
  hc::Result<hc::Replay> second = hc::parseReplay(again, "f.replay");
  if (!second || written(*second) != again) std::abort();
  return 0;
}
