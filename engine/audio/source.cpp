// Audio sources and the voices they play: positions advance in real time at the end of every
// frame, volumes follow the mixer, ended voices are dropped.
#include <algorithm>
#include <cmath>

#include "engine/audio/output.h"


namespace hc {

HC_REGISTER_COMPONENT(AudioSource);

namespace {

// One sound being played. A source has at most one main voice plus any number of one-shots. A
// voice with channel -1 is unheard but still keeps time and ends like the others.
struct Voice {
  AudioSource* source = nullptr;
  std::shared_ptr<AudioClip> clip;
  float scale = 1;           // one-shot volume scale
  bool oneShot = false;
  bool outputLoops = false;  // what the output was told when it started
  bool paused = false;
  double position = 0;       // seconds
  int channel = -1;
  // Last volume given to the output, so that setVolume() is called on changes only; -1 lies
  // outside the clamped range.
  float sentVolume = -1;
};

class AudioSystem final : public EngineSystem {
public:
  AudioSystem() {
    current = this;
    AudioLog::clear();
    voices.reserve(64);
  }
  ~AudioSystem() override {
    // The output outlives this system, so its sounds have to be stopped here.
    for (Voice& v : voices) audioOutput().stop(v.channel);
    // A newer system may already have made itself current; it must not be cleared.
    if (current == this) current = nullptr;
  }
  void frameEnd() override;

  static AudioSystem* current;
  std::vector<Voice> voices;
};
AudioSystem* AudioSystem::current = nullptr;
HC_REGISTER_SYSTEM(AudioSystem);

float clampVolume(float v) { return std::isnan(v) ? 0.0f : clamp01(v); }

}  // namespace

void forgetOutputChannels() {
  if (AudioSystem* s = AudioSystem::current)
    for (Voice& v : s->voices) v.channel = -1;
}

struct AudioVoices {
  static std::vector<Voice>* all() { return AudioSystem::current ? &AudioSystem::current->voices : nullptr; }

  // The pointer goes stale as soon as a voice is added or removed, so don't keep it across such
  // calls.
  static Voice* mainOf(const AudioSource& s) {
    if (auto* v = all())
      for (Voice& x : *v)
        if (x.source == &s && !x.oneShot) return &x;
    return nullptr;
  }

  static bool any(const AudioSource& s) {
    if (auto* v = all())
      for (Voice& x : *v)
        if (x.source == &s) return true;
    return false;
  }

  // Removes the source's voices (all of them, or only the main one).
  static void drop(const AudioSource& s, bool mainOnly) {
    auto* v = all();
    if (!v) return;
    v->erase(std::remove_if(v->begin(), v->end(),
                            [&](Voice& x) {
                              if (x.source != &s || (mainOnly && x.oneShot)) return false;
                              audioOutput().stop(x.channel);
                              return true;
                            }),
             v->end());
  }

  // Goes through the output, so an event is kept only by the null output while recording is on.
  static void record(const AudioSource& s, const char* kind, const std::string& clip, float volume) {
    audioOutput().record({kind, clip, s.gameObject().path(), Time::time(), volume});
  }

  // With only one-shots playing there is no main voice, and the name of the source's assigned clip
  // is used.
  static std::string mainClipName(const AudioSource& s) {
    Voice* m = mainOf(s);
    return m ? m->clip->name() : s.clip.name;
  }

  // This clock, not the output, decides when a voice ends, so timing is the same with or without a
  // device.
  static void update(std::vector<Voice>& voices, double dt) {
    AudioOutput& out = audioOutput();
    for (size_t i = 0; i < voices.size();) {
      Voice& v = voices[i];
      bool loop = !v.oneShot && v.source->loop;
      double length = v.clip->length();
      if (!v.paused) v.position += dt;
      // A looping clip of zero length is left alone, since fmod by 0 would turn its position into
      // NaN.
      if (v.position >= length && !(loop && length <= 0)) {
        if (loop) {
          // Keeps the overshoot, even over several rounds: with a length of 2, position 5.3
          // becomes 1.3.
          v.position = std::fmod(v.position, length);
          if (!v.outputLoops) {   // looping was switched on after it started
            v.channel = out.start(*v.clip, v.sentVolume, true);
            v.outputLoops = true;
          }
        } else {
          // Looping was switched off after the start: the output would repeat for ever, so it is
          // halted once the current round is over.
          if (v.outputLoops) out.stop(v.channel);   // otherwise it ended on the output by itself
          voices.erase(voices.begin() + long(i));
          // The next voice has moved into slot i, so i must not advance.
          continue;
        }
      }
      // Recomputed every frame, so changes to volume, mute or mixer are heard without a restart.
      // Clamping comes last: volume 0.5, a group at -20 dB and scale 2 give 0.5 * 0.1 * 2 = 0.1.
      float volume = clampVolume(v.source->effectiveVolume() * v.scale);
      if (volume != v.sentVolume) {
        out.setVolume(v.channel, volume);
        v.sentVolume = volume;
      }
      ++i;
    }
  }
};

void AudioSystem::frameEnd() { AudioVoices::update(voices, Time::unscaledDeltaTime()); }

// ---------------------------------------------------------------- the source

bool AudioSource::usable(const char* what) {
  if (isActiveAndEnabled() && AudioSystem::current) return true;
  logWarning("audio: ", gameObject().path(), " cannot ", what, ": its source is ",
             destroyed() ? "destroyed" : !gameObject().activeInHierarchy() ? "inactive" : "disabled");
  return false;
}

// Call only after usable() returned true, as the current system is dereferenced here. The voice is
// added even if the output returns -1, so isPlaying() and time() work without sound.
void AudioSource::startVoice(const std::shared_ptr<AudioClip>& c, float volumeScale, bool oneShot) {
  float voiceVolume = clampVolume(effectiveVolume() * volumeScale);
  bool loops = !oneShot && loop;
  Voice v;
  v.source = this;
  v.clip = c;
  v.scale = volumeScale;
  v.oneShot = oneShot;
  v.outputLoops = loops;
  v.channel = audioOutput().start(*c, voiceVolume, loops);
  v.sentVolume = voiceVolume;
  AudioSystem::current->voices.push_back(std::move(v));
  AudioVoices::record(*this, oneShot ? "oneShot" : "play", c->name(), voiceVolume);
}

void AudioSource::play() {
  if (!usable("play")) return;
  std::shared_ptr<AudioClip> c = clip.get();
  if (!c) {
    logWarning("audio: ", gameObject().path(), " has no clip to play");
    return;
  }
  // Done after the checks, so a play() that fails leaves the current sound running. One-shots
  // stay.
  AudioVoices::drop(*this, true);
  if (paused_) {   // play() starts afresh, one-shots included
    paused_ = false;
    if (auto* v = AudioVoices::all())
      for (Voice& x : *v)
        if (x.source == this) audioOutput().resume(x.channel), x.paused = false;
  }
  startVoice(c, 1, false);
}

void AudioSource::playOneShot(const Asset<AudioClip>& oneShot, float volumeScale) {
  if (oneShot.empty()) {
    logWarning("audio: ", gameObject().path(), ": one-shot without a clip");
    return;
  }
  playOneShot(oneShot.get(), volumeScale);
}

void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
  if (!usable("play a one-shot")) return;
  if (!oneShot) {
    logWarning("audio: ", gameObject().path(), ": one-shot without a clip");
    return;
  }
  // The argument order matters: std::max returns its first argument when the second is NaN, so a
  // NaN scale becomes 0.
  startVoice(oneShot, std::max(0.0f, volumeScale), true);
}

void AudioSource::pause() {
  // A source with no voices is not marked paused. any() being true also proves that the voice list
  // dereferenced below exists.
  if (paused_ || !AudioVoices::any(*this)) return;
  paused_ = true;
  for (Voice& x : *AudioVoices::all())
    if (x.source == this) audioOutput().pause(x.channel), x.paused = true;
  AudioVoices::record(*this, "pause", AudioVoices::mainClipName(*this), effectiveVolume());
}

void AudioSource::unpause() {
  if (!paused_) return;
  paused_ = false;
  if (auto* v = AudioVoices::all())
    for (Voice& x : *v)
      if (x.source == this) audioOutput().resume(x.channel), x.paused = false;
  AudioVoices::record(*this, "unpause", AudioVoices::mainClipName(*this), effectiveVolume());
}

void AudioSource::stop() {
  bool wasPlaying = AudioVoices::any(*this);
  // Read before drop() removes the voice that holds the name.
  std::string name = wasPlaying ? AudioVoices::mainClipName(*this) : "";
  paused_ = false;
  AudioVoices::drop(*this, false);
  if (wasPlaying) AudioVoices::record(*this, "stop", name, effectiveVolume());
}

// One-shots do not count, and a paused source is not playing.
bool AudioSource::isPlaying() const { return !paused_ && AudioVoices::mainOf(*this) != nullptr; }

float AudioSource::time() const {
  Voice* m = AudioVoices::mainOf(*this);
  return m ? float(m->position) : 0.0f;
}

float AudioSource::groupGain() const {
  if (mixer.empty() || outputGroup.empty()) return 1;
  if (mixerName_ != mixer.name) {   // a missing mixer is looked for (and logged) once per name
    mixerName_ = mixer.name;
    mixerCache_ = mixer.get();
    // The cached index belongs to the previous mixer; clearing the name forces a new lookup below.
    groupName_.clear();
    group_ = -1;
  }
  if (!mixerCache_) return 1;
  if (groupName_ != outputGroup) {
    // Stored before the lookup, so a missing group is logged once per name and not every frame.
    // Such a source plays unattenuated.
    groupName_ = outputGroup;
    group_ = mixerCache_->groupIndex(outputGroup);
    if (group_ < 0) logWarning("audio: mixer ", mixer.name, " has no group ", outputGroup);
  }
  return group_ >= 0 ? mixerCache_->attenuation(group_) : 1.0f;
}

// Can exceed 1 when a group boosts: volume 0.5 at +20 dB gives 5. Voices clamp it after applying
// their own scale.
float AudioSource::effectiveVolume() const { return mute ? 0.0f : clampVolume(volume) * groupGain(); }

void AudioSource::onActivated() {
  if (playOnAwake && !clip.empty()) play();
}

// Drops one-shots as well; update() follows each voice's source pointer unchecked, so no voice may
// outlast its source.
void AudioSource::onDeactivated() { stop(); }

}  // namespace hc
