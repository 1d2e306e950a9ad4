// Reading checked JSON asset files (skeletons, clips, meshes): each problem stops the read with
// one message "FILE: PLACE: PROBLEM". The throw stays inside readDocument; callers get a Status.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/math.h"
#include "platform/reflect.h"
#include "platform/status.h"

namespace hc::assetjson {

using json = nlohmann::json;

// Carries one problem up to readDocument. The place is a path inside the document such as
// "bones[2].name", and is empty for the top level. It is no std::exception, so a helper called
// outside readDocument needs its own handler for it.
struct BadFile {
  std::string place;
  std::string problem;
};

[[noreturn]] inline void bad(const std::string& place, std::string problem) { throw BadFile{place, std::move(problem)}; }

// Text over 40 characters is cut to 37 plus the three dots, so a huge list cannot flood the
// message.
inline std::string describe(const json& v) {
  std::string text = v.dump();
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return std::string(v.type_name()) + " " + text;
}

inline std::string at(const std::string& place, const char* key) { return place.empty() ? key : place + "." + key; }
inline std::string at(const std::string& place, const char* key, size_t index) {
  return at(place, key) + "[" + std::to_string(index) + "]";
}

// Also the check that obj is an object at all. Without it a list or number would look like an
// object with no keys, because find() on those returns end().
inline void onlyKeys(const json& obj, const std::string& place, std::initializer_list<std::string_view> keys) {
  if (!obj.is_object()) bad(place, "expected an object, found " + describe(obj));
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
      bad(place, "unknown key \"" + it.key() + "\"" + (place.empty() ? " at the top" : ""));
}

// The pointer refers into obj and lasts only as long as that document does. A key holding JSON
// null counts as present, so it fails the caller's type check instead of taking the fallback.
inline const json* member(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// An empty string in the file is refused, so an empty result can only mean that an optional key is
// absent.
inline std::string text(const json& obj, const char* key, const std::string& place, bool required) {
  const json* v = member(obj, key);
  if (!v) {
    if (required) bad(place, std::string("missing \"") + key + "\"");
    return {};
  }
  if (!v->is_string() || v->get_ref<const std::string&>().empty())
    bad(at(place, key), "expected a non-empty string, found " + describe(*v));
  return v->get<std::string>();
}

// As the high bound this changes the message to "at least", while values too large for a float are
// still refused.
constexpr float kNoLimit = std::numeric_limits<float>::max();

// Both bounds are inclusive, and the fallback is returned without a range check. With bounds 0 and
// 1, a value of 1 passes and 1.5 is reported as "must be from 0 to 1, found 1.5".
inline float number(const json& obj, const char* key, const std::string& place, float fallback, float low, float high) {
  const json* v = member(obj, key);
  if (!v) return fallback;
  if (!v->is_number()) bad(at(place, key), "expected a number, found " + describe(*v));
  double d = v->get<double>();
  // Tested as a double, before narrowing, so 1e39 is refused here and never reaches the float
  // cast.
  if (!std::isfinite(d) || d < low || d > high) {
    std::ostringstream range;
    range << "must be ";
    if (high == kNoLimit) range << "at least " << low;
    else range << "from " << low << " to " << high;
    bad(at(place, key), range.str() + ", found " + v->dump());
  }
  return float(d);
}

inline bool flag(const json& obj, const char* key, const std::string& place, bool fallback) {
  const json* v = member(obj, key);
  if (!v) return fallback;
  if (!v->is_boolean()) bad(at(place, key), "expected true or false, found " + describe(*v));
  return v->get<bool>();
}

inline const json& list(const json& obj, const char* key, const std::string& place, bool required) {
  // Static because the function returns a reference: an absent optional list needs an empty array
  // that outlives the call.
  static const json empty = json::array();
  const json* v = member(obj, key);
  if (!v) {
    if (required) bad(place, std::string("missing \"") + key + "\"");
    return empty;
  }
  if (!v->is_array()) bad(at(place, key), "expected a list, found " + describe(*v));
  return *v;
}

inline float finite(const json& v, const std::string& place) {
  // The type is tested first, since get<double>() throws on a string.
  if (!v.is_number() || !std::isfinite(v.get<double>())) bad(place, "expected a number, found " + describe(v));
  return v.get<float>();
}

inline Vector3 vector3(const json& obj, const char* key, const std::string& place, Vector3 fallback) {
  const json* v = member(obj, key);
  if (!v) return fallback;
  if (!v->is_array() || v->size() != 3) bad(at(place, key), "expected [x, y, z], found " + describe(*v));
  return {finite((*v)[0], at(place, key, 0)), finite((*v)[1], at(place, key, 1)), finite((*v)[2], at(place, key, 2))};
}

// [x, y, z, w], normalised; identity when absent.
inline Quaternion quaternion(const json& obj, const char* key, const std::string& place) {
  const json* v = member(obj, key);
  if (!v) return Quaternion::identity();
  if (!v->is_array() || v->size() != 4) bad(at(place, key), "expected [x, y, z, w], found " + describe(*v));
  Quaternion q{finite((*v)[0], at(place, key, 0)), finite((*v)[1], at(place, key, 1)), finite((*v)[2], at(place, key, 2)),
               finite((*v)[3], at(place, key, 3))};
  float n = std::sqrt(Quaternion::dot(q, q));
  // Written as a negated comparison so that a NaN length is refused too, along with lengths too
  // small to divide by. A value of [0, 0, 0, 2] has length 2 and becomes [0, 0, 0, 1].
  if (!(n > 1e-6f)) bad(at(place, key), "not a rotation (zero quaternion)");
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// Parses `text` and hands the document to `read`; any problem becomes the returned failure.
inline Status readDocument(const std::string& text, const std::string& file, const std::function<void(const json&)>& read) {
  try {
    json doc;
    // The inner try covers parsing alone. The BadFile thrown from its handler is caught by the
    // outer try, so syntax errors take the same message form as the rest.
    try {
      doc = json::parse(text);
    } catch (const json::exception& e) {
      std::string what = e.what();
      // The library starts its messages with a bracketed id; the text after "] " is kept, or the
      // whole message when there is no such mark.
      size_t cut = what.find("] ");
      bad("", cut == std::string::npos ? what : what.substr(cut + 2));
    }
    if (!doc.is_object()) bad("", "expected an object at the top, found " + describe(doc));
    read(doc);
  } catch (const BadFile& b) {
    return Status::failure(file + ": " + (b.place.empty() ? "" : b.place + ": ") + b.problem);
  } catch (const json::exception& e) {
    return Status::failure(file + ": " + e.what());
  }
  return Status::success();
}

// "generated/skeletons/Hero.json" rather than the absolute path, as scene messages do.
inline std::string displayName(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path full = fs::weakly_canonical(path, ec);
  // The assets root is tried first, so it gives the label if both roots contain the path.
  for (const auto& [root, label] : {std::pair{Assets::root(), "assets"}, std::pair{Assets::generatedRoot(), "generated"}}) {
    if (root.empty()) continue;
    fs::path rel = full.lexically_relative(fs::weakly_canonical(root, ec));
    // A relative path that begins with ".." lies outside this root, and an empty one means the two
    // cannot be related. With root /data/assets, /data/assets/a/b.json becomes "assets/a/b.json";
    // a path under neither root is returned as given.
    if (!rel.empty() && *rel.begin() != "..") return std::string(label) + "/" + rel.generic_string();
  }
  return path;
}

// Reads a file and parses it; a failure is logged once, here.
template <class T, class Parse>
std::shared_ptr<T> loadText(const std::string& path, Status& status, Parse parse) {
  // parse receives the text, the display name and the status. A null result is what counts as
  // failure, so parse must fill in status whenever it returns null, or the logged error will not
  // fit. On success status is whatever parse left in it.
  std::string file = displayName(path);
  std::ifstream in(path, std::ios::binary);
  std::shared_ptr<T> out;
  if (!in) {
    status = Status::failure(file + ": cannot be read");
  } else {
    std::ostringstream s;
    s << in.rdbuf();
    out = parse(s.str(), file, status);
  }
  if (!out) logError(status.error);
  return out;
}

}  // namespace hc::assetjson
