// The null output: plays nothing, keeps the record tests and the scenario runner read.
#include <algorithm>

#include "engine/audio/output.h"
#include "platform/engine.h"

namespace hc {

namespace {

// Kept outside NullOutput, so the events outlive any one output object and AudioLog can read them
// whichever output is in use.
std::vector<AudioEvent>& record() {
  static std::vector<AudioEvent> events;
  return events;
}

bool& recording() {
  static bool on = false;
  return on;
}

// A long headless run must not grow without end: keep the newest half once this is reached.
constexpr size_t kMaxEvents = 20000;

class NullOutput final : public AudioOutput {
public:
  const char* name() const override { return "null"; }
  // Handles run from 1 to 1 << 30 and then start again at 1, so they never become negative and
  // cannot be mistaken for -1.
  int start(const AudioClip&, float, bool) override { return next_ = next_ == 1 << 30 ? 1 : next_ + 1; }
  void setVolume(int, float) override {}
  void pause(int) override {}
  void resume(int) override {}
  void stop(int) override {}
  void record(AudioEvent&& event) override {
    if (!recording()) return;
    auto& r = hc::record();
    // Dropping half at once keeps the costly shift of the vector rare: at 20000 events the oldest
    // 10000 go, and the next 10000 appends are cheap.
    if (r.size() >= kMaxEvents) r.erase(r.begin(), r.begin() + long(kMaxEvents / 2));
    r.push_back(std::move(event));
  }

private:
  int next_ = 0;
};

// Clip names are recorded without an extension, so asking for "ui/click.wav" also matches
// "ui/click".
bool sameClip(std::string_view recorded, std::string_view asked) {
  if (recorded == asked) return true;
  for (std::string_view ext : {".wav", ".ogg"})
    if (asked.size() > ext.size() && asked.substr(asked.size() - ext.size()) == ext &&
        asked.substr(0, asked.size() - ext.size()) == recorded)
      return true;
  return false;
}

}  // namespace

std::unique_ptr<AudioOutput> makeNullOutput() { return std::make_unique<NullOutput>(); }

void AudioLog::setRecording(bool on) {
  recording() = on;
  if (!on) record() = {};
}

const std::vector<AudioEvent>& AudioLog::events() { return record(); }

// Pause, unpause and stop events carry a clip name too, so only the two kinds that start a sound
// count.
bool AudioLog::played(std::string_view clip) {
  return std::any_of(record().begin(), record().end(), [&](const AudioEvent& e) {
    return (e.kind == "play" || e.kind == "oneShot") && sameClip(e.clip, clip);
  });
}

// Empties the record but leaves recording switched on or off as it was.
void AudioLog::clear() { record().clear(); }

HC_REGISTER_STATIC_RESET(AudioLog, [] { AudioLog::clear(); });

}  // namespace hc
