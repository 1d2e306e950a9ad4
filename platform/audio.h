// Audio: clips, sources, the mixer, the output device and the record of what played.
//
// Sections: clips / mixer / sources / device / the record (AudioLog).
//
//   source->clip = musicClip;                  // Asset<AudioClip> fields name files in sounds/
//   source->play();
//   source->playOneShot(clickClip, 0.8f);      // over whatever the source plays
//   auto mixer = AudioMixer::load("GameAudioMixer");
//   if (mixer) mixer->setFloat("MusicVolume", -12);
//
// Sound plays in real time: it goes on while the global time scale is 0. Without an opened
// device everything runs on the null output, which plays nothing and keeps the record.
// Main-thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace hc {

// ---------------------------------------------------------------- clips

// A sound file, assets/sounds/<name>.wav or else .ogg (also looked for among the sounds made at
// build time). A missing or unreadable file gives a silent clip of length 0 and one log line.
class AudioClip {
public:
  static const AssetKind& assetKind();   // "audio clip", folder "sounds"
  static std::shared_ptr<AudioClip> loadAsset(const std::string& path, Status& status);
  static std::shared_ptr<AudioClip> load(const std::string& name);   // through the asset cache

  const std::string& name() const { return name_; }   // the asset name ("coin")
  const std::string& path() const { return path_; }   // the file, "" when there is none
  float length() const { return length_; }            // seconds
  int frequency() const { return frequency_; }        // samples per second
  int channels() const { return channels_; }
  bool silent() const { return silent_; }             // nothing could be read

private:
  std::string name_;
  std::string path_;
  float length_ = 0;
  int frequency_ = 0;
  int channels_ = 0;
  bool silent_ = true;
};

// ---------------------------------------------------------------- mixer

// Groups of sources in a tree (Master at the top), each with a volume in decibels, and named
// parameters bound to group volumes. Read from assets/audio/<name>.json:
//   {"groups": [{"name": "Master", "volume": 0}, {"name": "Music", "parent": "Master"}],
//    "parameters": [{"name": "MusicVolume", "group": "Music"}]}
// A source routed to a group is attenuated by every group up the chain: 10^(dB/20) each;
// -80 dB and below is silence. The loaded mixer is shared and lives as long as the engine.
class AudioMixer {
public:
  static constexpr float kSilentDb = -80;
  static const AssetKind& assetKind();   // "audio mixer", folder "audio"
  static std::shared_ptr<AudioMixer> loadAsset(const std::string& path, Status& status);
  // nullptr (logged) when the file is missing or broken.
  static std::shared_ptr<AudioMixer> load(const std::string& name);

  // The parameter in decibels, clamped to [-80, 20]; false (and nothing set) for an unknown name.
  bool setFloat(std::string_view parameter, float decibels);
  bool getFloat(std::string_view parameter, float& decibels) const;

  const std::string& name() const { return name_; }
  int groupIndex(std::string_view group) const;   // -1 when unknown
  float attenuation(int group) const;             // linear gain of the group and its parents

private:
  struct Group {
    std::string name;
    int parent = -1;
    float volumeDb = 0;
  };
  struct Parameter {
    std::string name;
    int group = -1;
  };
  std::string name_;
  std::vector<Group> groups_;
  std::vector<Parameter> parameters_;
};

// ---------------------------------------------------------------- sources

// Plays its clip (one at a time, from the start with play()) and any number of one-shots over
// it. Routed to a group of a mixer by outputGroup (a group name of `mixer`). Deactivating the
// object or disabling the source stops everything it plays; a disabled or inactive source
// plays nothing (logged). With playOnAwake the clip starts at every activation.
class AudioSource final : public Component {
  HC_COMPONENT(AudioSource, Component)
public:
  Asset<AudioClip> clip;
  float volume = 1;            // 0..1
  bool loop = false;           // read while playing: set after play() it still loops
  bool playOnAwake = true;
  bool mute = false;
  Asset<AudioMixer> mixer;
  std::string outputGroup;

  void play();
  void pause();                // the clip and the one-shots hold where they are
  void unpause();
  void stop();                 // the clip and the one-shots
  bool isPlaying() const;      // the clip (not the one-shots) is playing and not paused
  bool isPaused() const { return paused_; }
  float time() const;          // position in the clip, seconds
  void playOneShot(const Asset<AudioClip>& oneShot, float volumeScale = 1);
  void playOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1);

  // volume, mute and the mixer's attenuation of outputGroup together.
  float effectiveVolume() const;

  void onActivated() override;
  void onDeactivated() override;
  static void reflect(Reflector<AudioSource>& r) {
    r.HC_FIELD(clip).HC_FIELD(volume).HC_FIELD(loop).HC_FIELD(playOnAwake).HC_FIELD(mute)
        .HC_FIELD(mixer).HC_FIELD(outputGroup)
        .HC_OP(play).HC_OP(pause).HC_OP(unpause).HC_OP(stop);
  }

private:
  friend struct AudioVoices;
  bool usable(const char* what);
  void startVoice(const std::shared_ptr<AudioClip>& c, float volumeScale, bool oneShot);
  float groupGain() const;
  bool paused_ = false;
  // The mixer routing, resolved when the names change (no look-ups on the per-frame path).
  mutable std::shared_ptr<AudioMixer> mixerCache_;
  mutable std::string mixerName_, groupName_;
  mutable int group_ = -1;
};

// ---------------------------------------------------------------- device

class Audio {
public:
  // Opens the sound device through SDL; when there is none, stays on the null output with one
  // log line and returns false. Call it before scenes start playing.
  static bool openDevice();
  static void closeDevice();                 // back to the null output
  static bool deviceOpen();
  static const char* outputName();           // "null" or "SDL_mixer"
};

// ---------------------------------------------------------------- the record

// What the null output did, in order (the device output keeps no record).
struct AudioEvent {
  std::string kind;     // play, oneShot, pause, unpause, stop
  std::string clip;     // clip name (for pause, unpause and stop: the source's clip)
  std::string source;   // object path of the source
  double time;          // Time::time() when it happened
  float volume;         // the effective volume it started with
};

class AudioLog {
public:
  // Kept only while recording is on (tests, scenario runs; off by default), and bounded.
  static void setRecording(bool on);   // turning it off drops the record
  static const std::vector<AudioEvent>& events();
  // A clip was started (play or one-shot) since the last clear; "coin" and "coin.wav" both match.
  static bool played(std::string_view clip);
  static void clear();   // also done by every new engine
};

}  // namespace hc
