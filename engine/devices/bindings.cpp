/*
 * Turns held keys into axis values and button bits through two tables, one indexed by axis and one
 * by button. parse lays the JSON text over a copy of the built-in tables and hands the result over
 * only once the whole text is accepted. load adds the file reading and falls back to the built-in
 * tables when that or the parsing fails. apply reads the tables without changing them, so one
 * Bindings can serve frame after frame.
 */
#include "engine/devices/bindings.h"

#include <cstdlib>
#include <map>

#include "engine/core/data_file.h"
#include "platform/log.h"

namespace hc {

Bindings Bindings::defaults() {
  Bindings b;
  // Names given to these two helpers must be known ones: a negative index cast to size_t would
  // land far outside the array.
  auto axis = [&](std::string_view name, std::vector<Key> pos, std::vector<Key> neg) {
    b.axes[size_t(axisIndex(name))] = {std::move(pos), std::move(neg)};
  };
  auto button = [&](std::string_view name, std::vector<Key> keys) { b.buttons[size_t(buttonIndex(name))] = std::move(keys); };
  axis("Horizontal", {Key::D, Key::Right}, {Key::A, Key::Left});
  axis("Vertical", {Key::W, Key::Up}, {Key::S, Key::Down});
  axis("Aim", {Key::Mouse1}, {});
  button("Run", {Key::LeftShift, Key::RightShift});
  button("Sprint", {Key::LeftShift, Key::RightShift});
  button("Jump", {Key::J});
  button("Aim Shoulder", {Key::Q});
  button("Fly", {Key::F});
  button("Fire", {Key::Mouse0});
  button("Reload", {Key::R});
  button("Crouch", {Key::C});
  button("Cover", {Key::E});
  button("Next Weapon", {Key::Tab});
  button("Ascend", {Key::E});      // the bike has no cover, the hero on foot no altitude
  button("Descend", {Key::Q});
  button("Rope", {Key::G});        // E and Q are cover / shoulder on foot, altitude on the bike
  button("Web", {Key::V});
  return b;
}

namespace {

// The file: axes and buttons by name, each with key names.
struct AxisFile {
  using Self = AxisFile;
  std::vector<std::string> positive, negative;
  static void reflect(RecordReflector<AxisFile>& r) { r.HC_FIELD(positive).HC_FIELD(negative); }
};
struct BindingsFile {
  using Self = BindingsFile;
  std::map<std::string, AxisFile> axes;
  std::map<std::string, std::vector<std::string>> buttons;
  static void reflect(RecordReflector<BindingsFile>& r) { r.HC_FIELD(axes).HC_FIELD(buttons); }
};

// On an unknown name `out` is left half filled, so callers must give it up. The error points at
// the entry, as in "axes.Aim.positive[1]" for the second name of that list.
Status keyList(const std::vector<std::string>& names, const std::string& source, const std::string& place,
               std::vector<Key>& out) {
  out.clear();
  for (size_t i = 0; i < names.size(); ++i) {
    std::optional<Key> k = keyFromName(names[i]);
    if (!k) return fileProblem(source, place + "[" + std::to_string(i) + "]", "unknown key \"" + names[i] + "\"");
    out.push_back(*k);
  }
  return {};
}

}  // namespace

Status Bindings::parse(std::string_view json, const std::string& source, Bindings& out) {
  BindingsFile file;
  if (Status st = parseRecordText(source, std::string(json), typeOf<BindingsFile>(), &file); !st) return st;
  // Built apart from `out`, so that an error further down leaves the caller's bindings as they
  // were.
  Bindings b = defaults();
  for (const auto& [name, sides] : file.axes) {
    const std::string place = "axes." + name;
    int i = axisIndex(name);
    if (i < 0) return fileProblem(source, place, "unknown axis");
    AxisKeys keys;   // a listed axis is replaced whole
    if (Status st = keyList(sides.positive, source, place + ".positive", keys.positive); !st) return st;
    if (Status st = keyList(sides.negative, source, place + ".negative", keys.negative); !st) return st;
    b.axes[size_t(i)] = std::move(keys);
  }
  for (const auto& [name, keys] : file.buttons) {
    int i = buttonIndex(name);
    if (i < 0) return fileProblem(source, "buttons." + name, "unknown button");
    // keyList clears the default keys first, so an empty list unbinds the button.
    if (Status st = keyList(keys, source, "buttons." + name, b.buttons[size_t(i)]); !st) return st;
  }
  out = std::move(b);
  return {};
}

Bindings Bindings::load(const std::string& path) {
  bool missing = false;
  Result<std::string> text = readFileText(path, fileLimit::kSettings, &missing);
  // Tested before the status, because having no file is normal and should not log a warning.
  if (missing) return defaults();
  Bindings b;
  Status st = text ? parse(*text, path, b) : text.status();
  if (!st) {
    logWarning("key bindings: ", st.error, "; using the default bindings");
    return defaults();
  }
  logInfo("key bindings read from ", path);
  return b;
}

std::string Bindings::defaultPath() {
  // A relative or empty value is passed over in favour of HOME; the XDG rules accept absolute
  // paths alone.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/herocity/bindings.json";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/herocity/bindings.json";
  return {};
}

void Bindings::apply(const std::bitset<kKeyCount>& held, std::array<float, kAxisCount>& axisValues,
                     std::bitset<kButtonCount>& buttonsHeld) const {
  auto any = [&](const std::vector<Key>& keys) {
    for (Key k : keys)
      if (held.test(size_t(k))) return true;
    return false;
  };
  // Opposite keys held together cancel to 0, and a 0 is not written: D with A leaves axisValues[i]
  // as the caller passed it. Buttons likewise only gain bits, so the caller must start from
  // cleared values.
  for (size_t i = 0; i < kAxisCount; ++i) {
    float v = (any(axes[i].positive) ? 1.0f : 0.0f) - (any(axes[i].negative) ? 1.0f : 0.0f);
    if (v != 0) axisValues[i] = v;
  }
  for (size_t i = 0; i < kButtonCount; ++i)
    if (any(buttons[i])) buttonsHeld.set(i);
}

}  // namespace hc
