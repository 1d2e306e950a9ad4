/*
 * Turns key names into Key values and back through one table indexed by the enum value. Lookup
 * ignores case, spaces and underscores, and tries the full table before the short aliases.
 */
#include "platform/input.h"

#include <cctype>
#include <utility>

namespace hc {
namespace {

// In enum order; the static_assert keeps the table and the enum from drifting apart.
constexpr const char* kKeyNames[] = {
    "None",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9",
    "Space", "Return", "Escape", "Tab", "Backspace",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
    "Up", "Down", "Left", "Right",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Mouse0", "Mouse1", "Mouse2",
};
static_assert(std::size(kKeyNames) == kKeyCount, "one name per key");

constexpr std::pair<const char*, Key> kAliases[] = {
    {"Enter", Key::Return}, {"Esc", Key::Escape},
    {"0", Key::Alpha0}, {"1", Key::Alpha1}, {"2", Key::Alpha2}, {"3", Key::Alpha3}, {"4", Key::Alpha4},
    {"5", Key::Alpha5}, {"6", Key::Alpha6}, {"7", Key::Alpha7}, {"8", Key::Alpha8}, {"9", Key::Alpha9},
};

// tolower is undefined for negative values other than EOF, hence the detour through unsigned char.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// `name` matches `canonical` ignoring case, spaces and underscores.
bool looseEquals(std::string_view name, std::string_view canonical) {
  // j counts the characters of `canonical` matched so far; separators are skipped in `name` only,
  // so "left_shift" matches "LeftShift".
  std::size_t j = 0;
  for (char c : name) {
    if (c == ' ' || c == '_') continue;
    if (j == canonical.size() || lower(c) != lower(canonical[j])) return false;
    ++j;
  }
  // Without this a bare prefix would pass, and "F1" would match "F10".
  return j == canonical.size();
}

}  // namespace

// "None" is an ordinary entry and yields Key::None, while nullopt means that no name or alias
// matched.
std::optional<Key> keyFromName(std::string_view name) {
  for (std::size_t i = 0; i < kKeyCount; ++i)
    if (looseEquals(name, kKeyNames[i])) return static_cast<Key>(i);
  for (const auto& [alias, key] : kAliases)
    if (looseEquals(name, alias)) return key;
  return std::nullopt;
}

const char* keyName(Key key) {
  const auto i = static_cast<std::size_t>(key);
  // A value cast from outside the enum must not index past the table.
  return i < kKeyCount ? kKeyNames[i] : "Unknown";
}

}  // namespace hc
