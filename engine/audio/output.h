// Where voices go: the null output (records, plays nothing) or the SDL_mixer device.
#pragma once

#include <memory>

#include "platform/audio.h"

namespace hc {

// Channels are handles the output gives out; -1 is "not playing on the output" and every
// operation accepts it. Volumes are linear, 0..1.
class AudioOutput {
public:
  virtual ~AudioOutput() = default;
  virtual const char* name() const = 0;
  virtual int start(const AudioClip& clip, float volume, bool loop) = 0;
  virtual void setVolume(int channel, float volume) = 0;
  virtual void pause(int channel) = 0;
  virtual void resume(int channel) = 0;
  virtual void stop(int channel) = 0;
  virtual void record(AudioEvent&& /*event*/) {}
};

AudioOutput& audioOutput();
std::unique_ptr<AudioOutput> makeNullOutput();
// nullptr, with the reason in `why`, when no device opens.
std::unique_ptr<AudioOutput> openSdlOutput(std::string& why);

// Voices must forget channels of an output that is going away.
void forgetOutputChannels();

}  // namespace hc
