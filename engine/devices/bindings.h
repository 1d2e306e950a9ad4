// Key bindings: which keys (and mouse buttons) drive each virtual axis and button. Read from
// $XDG_CONFIG_HOME/herocity/bindings.json (~/.config/herocity/bindings.json without it):
//   {"axes":    {"Horizontal": {"positive": ["D", "Right"], "negative": ["A", "Left"]}},
//    "buttons": {"Jump": ["J"]}}
// Names listed in the file replace their defaults; the others keep them.
#pragma once

#include <array>
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"
#include "platform/status.h"

namespace hc {

struct Bindings {
  struct AxisKeys {
    std::vector<Key> positive, negative;
  };
  std::array<AxisKeys, kAxisCount> axes;
  std::array<std::vector<Key>, kButtonCount> buttons;

  // W/A/S/D and the arrows move, Shift runs and sprints, the right mouse button aims, Q swaps
  // the shoulder, J jumps (Space is a developer key), F flies; the left mouse button fires,
  // R reloads, C crouches, E takes cover (climbs on the bike), Q dives on the bike, Tab
  // changes weapon.
  static Bindings defaults();
  // Defaults overridden by the JSON text; an error names `source` and the place.
  static Status parse(std::string_view json, const std::string& source, Bindings& out);
  // The file's bindings; a missing file gives the defaults quietly, a bad one logs and gives
  // the defaults.
  static Bindings load(const std::string& path);
  static std::string defaultPath();   // "" when neither XDG_CONFIG_HOME nor HOME is set

  // Axis values (-1, 0 or 1) and held buttons for the keys held.
  void apply(const std::bitset<kKeyCount>& held, std::array<float, kAxisCount>& axes,
             std::bitset<kButtonCount>& buttons) const;
};

}  // namespace hc
