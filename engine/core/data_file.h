// Data files: every file the engine and the packages read whole (scenes, templates, settings,
// materials, mixers, bindings, caches) comes through here. Only regular files are read: a folder,
// a device or a pipe in the place of one is refused at once, without blocking; so is a file
// larger than the stated size of its kind. JSON data files are read into reflected records with
// the scene loader's rules, and every problem reads "file: place: problem".
#pragma once

#include <cstddef>
#include <string>

#include "platform/reflect.h"
#include "platform/status.h"

namespace hc {

// The most bytes read from a file of each kind.
namespace fileLimit {
inline constexpr size_t kScene = size_t(128) << 20;     // scenes and templates
inline constexpr size_t kAsset = size_t(16) << 20;      // materials, mixers, animation controllers
inline constexpr size_t kSettings = size_t(1) << 20;    // project, bindings, ads, analytics, remote configuration
inline constexpr size_t kCache = size_t(16) << 20;      // caches written by the game itself
}  // namespace fileLimit

// The whole of a regular file of at most `maxBytes`. When `missing` is given, a file that does
// not exist sets it and reads as "" instead of being an error (for optional settings).
Result<std::string> readFileText(const std::string& path, size_t maxBytes, bool* missing = nullptr);

// Parses JSON text into a reflected record (a type with static reflect(RecordReflector<R>&)).
// Unknown and duplicated keys, wrong kinds and out-of-range numbers are refused; fields not in
// the text keep their values. Data files hold no object references.
Status parseRecordText(const std::string& file, const std::string& text, const TypeDesc& type, void* record);

// readFileText, then parseRecordText; a missing file (with `missing` given) leaves the record.
template <class R> Status readRecordFile(const std::string& path, size_t maxBytes, R& record, bool* missing = nullptr) {
  Result<std::string> text = readFileText(path, maxBytes, missing);
  if (!text) return text.status();
  if (missing && *missing) return {};
  return parseRecordText(path, *text, typeOf<R>(), &record);
}

// A problem found in a value after reading, in the same form: "file: place: problem".
inline Status fileProblem(const std::string& file, const std::string& place, const std::string& problem) {
  return Status::failure(file + ": " + (place.empty() ? "" : place + ": ") + problem);
}

}  // namespace hc
