// The SDL_mixer output: one mixer channel per voice, chunks loaded once per file.
#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <unordered_map>

#if defined(__linux__) && !defined(__ANDROID__)
#include <dlfcn.h>
#endif

#include "engine/audio/output.h"

namespace hc {

namespace {

constexpr int kChannels = 32;

// Bumped on the audio thread whenever a channel ends, so a handle to a sound that ended on its
// own cannot stop the next sound that reuses the channel.
std::atomic<uint32_t> g_generation[kChannels];

void channelFinished(int channel) {
  if (channel >= 0 && channel < kChannels) g_generation[channel].fetch_add(1, std::memory_order_relaxed);
}

class SdlOutput final : public AudioOutput {
public:
  ~SdlOutput() override {
    Mix_HaltChannel(-1);
    Mix_ChannelFinished(nullptr);
    for (auto& [path, chunk] : chunks_)
      if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  const char* name() const override { return "SDL_mixer"; }

  int start(const AudioClip& clip, float volume, bool loop) override {
    if (clip.silent()) return -1;
    Mix_Chunk* chunk = chunkOf(clip);
    if (!chunk) return -1;
    int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0 || channel >= kChannels) {
      if (!warnedBusy_) logWarning("audio: every channel is busy; ", clip.name(), " is not heard");
      warnedBusy_ = true;
      return -1;
    }
    Mix_Volume(channel, toMixer(volume));
    return int(g_generation[channel].load(std::memory_order_relaxed) % (1u << 23)) << 8 | channel;
  }

  void setVolume(int handle, float volume) override {
    if (int c = channelOf(handle); c >= 0) Mix_Volume(c, toMixer(volume));
  }
  void pause(int handle) override {
    if (int c = channelOf(handle); c >= 0) Mix_Pause(c);
  }
  void resume(int handle) override {
    if (int c = channelOf(handle); c >= 0) Mix_Resume(c);
  }
  void stop(int handle) override {
    if (int c = channelOf(handle); c >= 0) Mix_HaltChannel(c);
  }

private:
  static int toMixer(float v) { return int(clamp01(v) * MIX_MAX_VOLUME + 0.5f); }

  static int channelOf(int handle) {
    if (handle < 0) return -1;
    int channel = handle & 0xff;
    uint32_t gen = uint32_t(handle) >> 8;
    if (channel >= kChannels || g_generation[channel].load(std::memory_order_relaxed) % (1u << 23) != gen) return -1;
    return channel;
  }

  Mix_Chunk* chunkOf(const AudioClip& clip) {
    auto it = chunks_.find(clip.path());
    if (it != chunks_.end()) return it->second;
    Mix_Chunk* chunk = Mix_LoadWAV(clip.path().c_str());
    if (!chunk) logWarning("audio clip \"", clip.name(), "\": the device cannot read it (", Mix_GetError(), ")");
    chunks_.emplace(clip.path(), chunk);   // a failure is remembered too: one log line
    return chunk;
  }

  std::unordered_map<std::string, Mix_Chunk*> chunks_;
  bool warnedBusy_ = false;
};

#if defined(__linux__) && !defined(__ANDROID__)
extern "C" void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA's library writes a dozen lines straight to stderr while SDL probes
// it; what went wrong reaches our log anyway, in one line, from SDL's own error. The library is
// loaded here first (SDL loads the same copy) so that its error printer can be silenced.
void silenceAlsaLibrary() {
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);   // kept for the process's life
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&quietAlsaError);
}
#else
void silenceAlsaLibrary() {}
#endif

}  // namespace

std::unique_ptr<AudioOutput> openSdlOutput(std::string& why) {
  silenceAlsaLibrary();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return nullptr;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    why = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  Mix_AllocateChannels(kChannels);
  Mix_ChannelFinished(channelFinished);
  return std::make_unique<SdlOutput>();
}

}  // namespace hc
