#include "engine/devices/bindings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace hc {

Bindings Bindings::defaults() {
  Bindings b;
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
  return b;
}

namespace {

Status keyList(const nlohmann::json& v, const std::string& where, std::vector<Key>& out) {
  if (!v.is_array()) return Status::failure(where + ": expected a list of key names");
  out.clear();
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_string()) return Status::failure(where + "[" + std::to_string(i) + "]: expected a key name");
    std::optional<Key> k = keyFromName(v[i].get<std::string>());
    if (!k) return Status::failure(where + "[" + std::to_string(i) + "]: unknown key \"" + v[i].get<std::string>() + "\"");
    out.push_back(*k);
  }
  return {};
}

}  // namespace

Status Bindings::parse(std::string_view json, const std::string& source, Bindings& out) {
  nlohmann::json doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (doc.is_discarded()) return Status::failure(source + ": not valid JSON");
  if (!doc.is_object()) return Status::failure(source + ": expected an object with \"axes\" and \"buttons\"");
  Bindings b = defaults();
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (it.key() == "axes") {
      if (!it->is_object()) return Status::failure(source + ": axes: expected an object");
      for (auto a = it->begin(); a != it->end(); ++a) {
        const std::string where = source + ": axes." + a.key();
        int i = axisIndex(a.key());
        if (i < 0) return Status::failure(where + ": unknown axis");
        if (!a->is_object()) return Status::failure(where + ": expected {\"positive\": [...], \"negative\": [...]}");
        AxisKeys keys;
        for (auto side = a->begin(); side != a->end(); ++side) {
          if (side.key() != "positive" && side.key() != "negative")
            return Status::failure(where + ": unknown key \"" + side.key() + "\"");
          Status st = keyList(*side, where + "." + side.key(), side.key() == "positive" ? keys.positive : keys.negative);
          if (!st) return st;
        }
        b.axes[size_t(i)] = std::move(keys);
      }
    } else if (it.key() == "buttons") {
      if (!it->is_object()) return Status::failure(source + ": buttons: expected an object");
      for (auto k = it->begin(); k != it->end(); ++k) {
        int i = buttonIndex(k.key());
        if (i < 0) return Status::failure(source + ": buttons." + k.key() + ": unknown button");
        Status st = keyList(*k, source + ": buttons." + k.key(), b.buttons[size_t(i)]);
        if (!st) return st;
      }
    } else {
      return Status::failure(source + ": unknown key \"" + it.key() + "\"");
    }
  }
  out = std::move(b);
  return {};
}

Bindings Bindings::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return defaults();
  std::stringstream text;
  text << in.rdbuf();
  Bindings b;
  if (Status st = parse(text.str(), path, b); !st) {
    logWarning("key bindings: ", st.error, "; using the default bindings");
    return defaults();
  }
  logInfo("key bindings read from ", path);
  return b;
}

std::string Bindings::defaultPath() {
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
  for (size_t i = 0; i < kAxisCount; ++i) {
    float v = (any(axes[i].positive) ? 1.0f : 0.0f) - (any(axes[i].negative) ? 1.0f : 0.0f);
    if (v != 0) axisValues[i] = v;
  }
  for (size_t i = 0; i < kButtonCount; ++i)
    if (any(buttons[i])) buttonsHeld.set(i);
}

}  // namespace hc
