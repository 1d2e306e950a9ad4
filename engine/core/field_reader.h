// Reading reflected values from parsed JSON: what scene files, templates, run-time field writes
// and data files share. Every problem is one message, "file: place: problem".
//
// Internal to the loader's source files (engine/core/scene_*.cpp, field_*.cpp, data_file.cpp).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/internals.h"
#include "engine/core/json_view.h"

namespace hc::loader {

using json = JsonView;   // what the loader reads; nlohmann builds what readField writes

// Thrown inside the loader only; every entry point turns it into a Status.
struct LoadError {
  std::string message;
};

struct PendingRef {
  void* address;
  const TypeDesc* type;   // Object, ComponentRef or Template
  std::string path;
  std::string place;
};

struct PendingEvent {
  EventList::Entry* entry;
  std::string targetPath;
  json arg;
  bool hasArg;
  std::string place;
};

struct Context {
  std::string file;
  uint32_t sceneId = 0;
  bool prototype = false;
  std::vector<GameObject*> roots;       // this file's roots: what its paths start from
  std::vector<PendingRef> refs;
  std::vector<PendingEvent> events;
  std::vector<GameObject*>* scope = nullptr;   // roots for immediate resolution (run-time writes)
  size_t objects = 0;                          // built so far, template copies included
  int depth = 0;                               // of the object being built below the file's root
};

[[noreturn]] void fail(const std::string& file, const std::string& place, const std::string& problem);

// A place inside `place`; a template file's root has the empty place, its parts read "children[0]".
inline std::string sub(const std::string& place, const std::string& part) {
  return place.empty() ? part : place + "." + part;
}

// A value as the message quotes it, shortened.
std::string describe(const json& v);

int wholeNumber(const json& v, const Context& c, const std::string& place);
float number(const json& v, const Context& c, const std::string& place);

// Up to four numbers of a vector, rotation or colour.
struct Numbers {
  std::array<float, 4> v{};
  size_t count = 0;
  float operator[](size_t i) const { return v[i]; }
  size_t size() const { return count; }
};
Numbers numbers(const json& v, size_t minCount, size_t maxCount, const Context& c, const std::string& place,
                const char* what);

// Reads one value of type `t` into `addr`; references wait in the context until resolveAll
// (or resolve at once when the context has a scope).
void parseValue(const TypeDesc& t, void* addr, const json& v, const std::string& place, Context& c);

// Binds an event entry waiting in the context to its target and operation.
void bindEvent(PendingEvent& p, const std::vector<GameObject*>& roots, const Context& c);

// Resolves every reference and event waiting in the context against its roots.
void resolveAll(Context& c);

// Parses a whole text; syntax errors name the line and column, duplicated keys are refused.
JsonDocument parseText(const std::string& file, const std::string& text);

}  // namespace hc::loader
