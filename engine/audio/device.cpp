// The output in use: the null one until a device is opened.
#include "engine/audio/output.h"

namespace hc {

namespace {
// Built on first use, so audioOutput() has an output to return even before openDevice() is called.
std::unique_ptr<AudioOutput>& output() {
  static std::unique_ptr<AudioOutput> o = makeNullOutput();
  return o;
}
bool g_deviceOpen = false;
}  // namespace

AudioOutput& audioOutput() { return *output(); }

bool Audio::openDevice() {
  if (g_deviceOpen) return true;
  std::string why;
  std::unique_ptr<AudioOutput> device = openSdlOutput(why);
  if (!device) {
    logWarning("audio: no sound device (", why, "); playing without sound");
    return false;
  }
  // Handles belong to the output that issued them, so voices drop theirs before the swap;
  // otherwise an old number could steer a different sound on the new one.
  forgetOutputChannels();
  output() = std::move(device);
  g_deviceOpen = true;
  logInfo("audio: sound device open");
  return true;
}

void Audio::closeDevice() {
  if (!g_deviceOpen) return;
  forgetOutputChannels();
  // The assignment destroys the device output, whose destructor halts its channels and closes the
  // audio subsystem.
  output() = makeNullOutput();
  g_deviceOpen = false;
}

bool Audio::deviceOpen() { return g_deviceOpen; }
const char* Audio::outputName() { return output()->name(); }

}  // namespace hc
