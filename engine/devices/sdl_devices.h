// Keyboard, mouse and gamepad through SDL2 events: what they hold becomes virtual axes and
// buttons through the key bindings. The window feeds events in; Input polls once a frame.
#pragma once

#include <SDL.h>

#include <bitset>

#include "engine/devices/bindings.h"
#include "platform/input.h"
#include "engine/input/input_system.h"

namespace hc {

std::optional<Key> keyFromScancode(SDL_Scancode code);

class SdlDevices final : public InputSource {
public:
  explicit SdlDevices(Bindings bindings);
  ~SdlDevices() override;
  // One event; returns whether it was a device event this source took.
  bool handle(const SDL_Event& e);
  void poll(InputFrame& frame) override;

private:
  void openGamepad(int index);
  Bindings bindings_;
  std::bitset<kKeyCount> held_, pressed_;
  float mouseDx_ = 0, mouseDy_ = 0, wheel_ = 0;
  std::array<float, kAxisCount> smoothed_{};
  uint64_t lastPoll_ = 0;
  SDL_GameController* pad_ = nullptr;
  std::bitset<kButtonCount> padPressed_;
};

}  // namespace hc
