/*
 * Keeps a process-wide table of named reader functions and runs the matching one on each read, so
 * the text returned is produced at that moment.
 */
#include "platform/statics.h"

#include <map>

namespace hc {
namespace {

// std::less<> lets read look up a string_view without building a string.
std::map<std::string, StaticFields::Reader, std::less<>>& registry() {
  static std::map<std::string, StaticFields::Reader, std::less<>> r;
  return r;
}

}  // namespace

// Adding a name again replaces its reader.
void StaticFields::add(std::string name, Reader reader) { registry()[std::move(name)] = std::move(reader); }

std::optional<std::string> StaticFields::read(std::string_view name) {
  auto it = registry().find(name);
  if (it == registry().end()) return std::nullopt;
  return it->second();
}

std::vector<std::string> StaticFields::names() {
  std::vector<std::string> out;
  for (const auto& [name, reader] : registry()) out.push_back(name);
  return out;
}

std::string StaticFields::quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      static const char* hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[(c >> 4) & 0xf];
      out += hex[c & 0xf];
      continue;
    }
    out += c;
  }
  return out + "\"";
}

}  // namespace hc
