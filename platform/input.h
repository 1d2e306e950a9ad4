// Input: keys, virtual axes and virtual buttons, fed by input sources.
//
//   Keys ............ Key, keyFromName, keyName
//   Virtual names ... kAxisNames, kButtonNames, axisIndex, buttonIndex
//   Facade .......... Input (what the game reads; the engine folds its sources into it once a
//                     frame: engine/input/input_system.h)
//
//   if (Input::getKeyDown(Key::Space)) jump();
//   float h = Input::getAxis("Horizontal");
//
// All of it is main-thread only: sources are polled and state is read on the frame thread.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <string_view>

namespace hc {

// ---- Keys -------------------------------------------------------------------

enum class Key {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Space, Return, Escape, Tab, Backspace,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  Up, Down, Left, Right,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Mouse0, Mouse1, Mouse2,   // left, right, middle mouse button
  Count
};
inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::Count);

// Case-insensitive; spaces and underscores are ignored ("left shift" == "LeftShift").
// Digits name the number row ("1" == "Alpha1"); "Enter" and "Esc" are accepted too.
std::optional<Key> keyFromName(std::string_view name);
const char* keyName(Key key);   // "A", "Alpha1", "LeftShift"...; "Unknown" for values outside the enum

// ---- Virtual axes and buttons -----------------------------------------------

// Names are exact (case-sensitive), as game code and configuration spell them.
inline constexpr std::array<std::string_view, 8> kAxisNames{
    "Horizontal", "Vertical", "Mouse X", "Mouse Y", "Analog X", "Analog Y", "Mouse ScrollWheel", "Aim"};
// The first five are the touch package's; then the character framework's and the motorbike's
// actions (fire, reload, crouch, cover, weapon cycle, climb and dive), then the heroes' powers
// (the shooter's rope, a web from either hero that has one).
inline constexpr std::array<std::string_view, 14> kButtonNames{
    "Run", "Sprint", "Jump", "Aim Shoulder", "Fly", "Fire", "Reload", "Crouch", "Cover", "Next Weapon",
    "Ascend", "Descend", "Rope", "Web"};
inline constexpr std::size_t kAxisCount = kAxisNames.size();
inline constexpr std::size_t kButtonCount = kButtonNames.size();

constexpr int axisIndex(std::string_view name) {   // -1 when unknown
  for (std::size_t i = 0; i < kAxisCount; ++i)
    if (kAxisNames[i] == name) return static_cast<int>(i);
  return -1;
}
constexpr int buttonIndex(std::string_view name) {   // -1 when unknown
  for (std::size_t i = 0; i < kButtonCount; ++i)
    if (kButtonNames[i] == name) return static_cast<int>(i);
  return -1;
}

// ---- Facade -----------------------------------------------------------------

class Input {
public:
  // Game side. Down / up hold for the whole frame in which the change was seen.
  static bool getKey(Key key);       // held this frame
  static bool getKeyDown(Key key);   // became held this frame
  static bool getKeyUp(Key key);     // was released this frame
  static float getAxis(std::string_view name);      // unknown names read 0 and are logged once
  static float getAxisRaw(std::string_view name);
  static bool getButton(std::string_view name);     // unknown names read false and are logged once
  static bool getButtonDown(std::string_view name);
  static bool getButtonUp(std::string_view name);

  // Requests to the window backend, which reads them each frame. Default: unlocked, visible.
  static void setCursorLocked(bool locked);
  static bool cursorLocked();
  static void setCursorVisible(bool visible);
  static bool cursorVisible();
};

}  // namespace hc
