// Controller files: read, checked completely, and refused with one message naming the place.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/data_file.h"
#include "platform/animation.h"

namespace hc {

namespace {

using json = nlohmann::json;

// Thrown by bad() and caught in parse, which turns it into the failed status. The place is a path
// such as layers[0].states[2].name, or empty for the document as a whole.
struct BadFile {
  std::string place;
  std::string problem;
};

[[noreturn]] void bad(const std::string& place, std::string problem) { throw BadFile{place, std::move(problem)}; }

// Type name plus the JSON text, held to 40 bytes: longer text keeps its first 37 and gains three
// dots, so a huge value cannot flood the message.
std::string describe(const json& v) {
  std::string text = v.dump();
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return std::string(v.type_name()) + " " + text;
}

// Extends a dotted path: at("", "layers", 0) gives layers[0], and at() of that with "name" gives
// layers[0].name.
std::string at(const std::string& place, const char* key) { return place.empty() ? key : place + "." + key; }
std::string at(const std::string& place, const char* key, size_t index) {
  return at(place, key) + "[" + std::to_string(index) + "]";
}

// Refusing unknown keys matters because the readers take an absent key as its default: a misspelt
// optional key would otherwise be ignored without a word.
void onlyKeys(const json& obj, const std::string& place, std::initializer_list<std::string_view> keys) {
  if (!obj.is_object()) bad(place, "expected an object, found " + describe(obj));
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
      bad(place, "unknown key \"" + it.key() + "\"" + (place.empty() ? " at the top" : ""));
}

// Null means the key is absent. A key written with a JSON null still gives a pointer, so the typed
// readers below refuse it instead of using their fallback.
const json* member(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// An empty result can only mean an absent optional key, because a key that is present must hold a
// non-empty string.
std::string text(const json& obj, const char* key, const std::string& place, bool required) {
  const json* v = member(obj, key);
  if (!v) {
    if (required) bad(place, std::string("missing \"") + key + "\"");
    return {};
  }
  if (!v->is_string() || v->get_ref<const std::string&>().empty())
    bad(at(place, key), "expected a non-empty string, found " + describe(*v));
  return v->get<std::string>();
}

// Both bounds are inclusive and tested as double before the narrowing to float. The fallback is
// returned unchecked, so a caller that takes it from elsewhere has to test the result itself.
float number(const json& obj, const char* key, const std::string& place, float fallback, float low, float high) {
  const json* v = member(obj, key);
  if (!v) return fallback;
  if (!v->is_number()) bad(at(place, key), "expected a number, found " + describe(*v));
  double d = v->get<double>();
  if (!std::isfinite(d) || d < low || d > high) {
    std::ostringstream range;
    range << "must be ";
    if (high == std::numeric_limits<float>::max()) range << "at least " << low;
    else range << "from " << low << " to " << high;
    bad(at(place, key), range.str() + ", found " + v->dump());
  }
  return float(d);
}

bool flag(const json& obj, const char* key, const std::string& place, bool fallback) {
  const json* v = member(obj, key);
  if (!v) return fallback;
  if (!v->is_boolean()) bad(at(place, key), "expected true or false, found " + describe(*v));
  return v->get<bool>();
}

// Gives a reference into the document, or to one shared empty array when an optional key is
// absent, so callers can loop without a null check. The document must outlive the reference.
const json& list(const json& obj, const char* key, const std::string& place, bool required) {
  static const json empty = json::array();
  const json* v = member(obj, key);
  if (!v) {
    if (required) bad(place, std::string("missing \"") + key + "\"");
    return empty;
  }
  if (!v->is_array()) bad(at(place, key), "expected a list, found " + describe(*v));
  return *v;
}

// As an upper bound this exact value makes number() word its message without an upper limit;
// negated as the lower bound, it admits the whole finite float range.
constexpr float kNoLimit = std::numeric_limits<float>::max();

void readParameters(const json& doc, AnimationControllerAsset& a) {
  const json& items = list(doc, "parameters", "", false);
  for (size_t i = 0; i < items.size(); ++i) {
    std::string place = at("", "parameters", i);
    const json& p = items[i];
    onlyKeys(p, place, {"name", "type", "default"});
    AnimationParameterDef d;
    d.name = text(p, "name", place, true);
    d.id = AnimationController::parameterId(d.name);
    for (const AnimationParameterDef& other : a.parameters) {
      // The name is compared first so that a plain repeat gets the plainer message. The identifier
      // test then catches two different names with one id, which parameterIndex could not tell
      // apart.
      if (other.name == d.name) bad(at(place, "name"), "a parameter named \"" + d.name + "\" is declared already");
      if (other.id == d.id) bad(at(place, "name"), "\"" + d.name + "\" has the same identifier as \"" + other.name + "\"");
    }
    std::string type = text(p, "type", place, true);
    const json* def = member(p, "default");
    std::string defPlace = at(place, "default");
    if (type == "bool") {
      d.type = AnimationParameterType::Bool;
      d.defaultBool = flag(p, "default", place, false);
    } else if (type == "float") {
      d.type = AnimationParameterType::Float;
      d.defaultFloat = number(p, "default", place, 0, -kNoLimit, kNoLimit);
    } else if (type == "int") {
      d.type = AnimationParameterType::Int;
      if (def) {
        if (!def->is_number_integer()) bad(defPlace, "expected a whole number, found " + describe(*def));
        // Capped before the cast, because an unsigned value beyond the signed 64-bit range would
        // turn negative and could pass the range test: 18446744073709551615 would become -1. The
        // cap of 2^40 still lies outside int, so such a value is refused below.
        long long v = def->is_number_unsigned() ? (long long)std::min<unsigned long long>(def->get<unsigned long long>(), 1ull << 40)
                                                : def->get<long long>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
          bad(defPlace, "out of the range of an int: " + def->dump());
        d.defaultInt = int(v);
      }
    } else if (type == "trigger") {
      d.type = AnimationParameterType::Trigger;
      if (def) bad(defPlace, "a trigger has no default (it starts unset)");
    } else {
      bad(at(place, "type"), "expected \"bool\", \"float\", \"int\" or \"trigger\", found \"" + type + "\"");
    }
    a.parameters.push_back(std::move(d));
  }
}

// The state's length must be set before this call, since it is the upper bound for the time: in a
// state of 2 seconds an event at 2 is accepted and one at 2.1 refused.
void readEvent(const json& e, const std::string& place, const AnimationStateDef& state, AnimationEventDef& out) {
  onlyKeys(e, place, {"time", "operation", "argument"});
  if (!member(e, "time")) bad(place, "missing \"time\"");
  out.time = number(e, "time", place, 0, 0, state.length);
  out.operation = text(e, "operation", place, true);
  const json* arg = member(e, "argument");
  // An explicit null counts as no argument, and out.arg stays as it was constructed.
  if (!arg || arg->is_null()) return;
  if (arg->is_boolean()) {
    out.arg.kind = ArgKind::Bool;
    out.arg.b = arg->get<bool>();
  } else if (arg->is_number()) {
    double d = arg->get<double>();
    // Tested before the int cast below, which is undefined for a double that int cannot hold. The
    // magnitude is compared, so -2147483648 is refused too.
    if (!std::isfinite(d) || std::fabs(d) > 2147483647.0) bad(at(place, "argument"), "number out of range: " + arg->dump());
    // The kind follows the JSON spelling: 2 is an Int, 2.0 a Float. Both number fields are filled
    // either way, so 2.7 gives f 2.7 and i 2, the cast dropping the fraction.
    out.arg.kind = arg->is_number_integer() ? ArgKind::Int : ArgKind::Float;
    out.arg.f = float(d);
    out.arg.i = int(d);
  } else if (arg->is_string()) {
    out.arg.kind = ArgKind::String;
    out.arg.s = arg->get<std::string>();
  } else {
    bad(at(place, "argument"), "expected a bool, a number or a string, found " + describe(*arg));
  }
}

// Existence is asked first so that an absent clip and one that fails to load get different
// messages. The result is not null, so callers read the clip's length and loop without a test.
std::shared_ptr<const AnimationClip> clipNamed(const json& obj, const char* key, const std::string& place) {
  std::string name = text(obj, key, place, true);
  if (!Assets::exists(AnimationClip::assetKind(), name)) bad(at(place, key), "no clip named \"" + name + "\"");
  std::shared_ptr<const AnimationClip> clip = Assets::load<AnimationClip>(name);
  if (!clip) bad(at(place, key), "clip \"" + name + "\" is refused (see the log)");
  return clip;
}

// What a state shows: "clip", or "blend" (a float parameter and motions by ascending threshold).
void readMotions(const json& s, const std::string& place, AnimationControllerAsset& a, AnimationStateDef& d) {
  if (member(s, "clip") && member(s, "blend")) bad(place, "a state plays a \"clip\" or a \"blend\", not both");
  if (member(s, "clip")) {
    // The motion counter belongs to the asset and is not reset per state or layer, so each motion,
    // single or blended, gets a number of its own.
    d.motions.push_back({clipNamed(s, "clip", place), 0, a.motionCount++});
    return;
  }
  const json* blend = member(s, "blend");
  // With neither key the motions stay empty, which readStates accepts only if the state gives its
  // own length.
  if (!blend) return;
  std::string bp = at(place, "blend");
  onlyKeys(*blend, bp, {"parameter", "motions"});
  std::string name = text(*blend, "parameter", bp, true);
  for (size_t i = 0; i < a.parameters.size(); ++i)
    if (a.parameters[i].name == name) d.blendParameter = int(i);
  if (d.blendParameter < 0) bad(at(bp, "parameter"), "no parameter named \"" + name + "\"");
  if (a.parameters[size_t(d.blendParameter)].type != AnimationParameterType::Float)
    bad(at(bp, "parameter"), "a blend follows a float parameter; \"" + name + "\" is not one");
  const json& motions = list(*blend, "motions", bp, true);
  if (motions.size() < 2) bad(at(bp, "motions"), "a blend needs at least two motions");
  for (size_t k = 0; k < motions.size(); ++k) {
    std::string mp = at(bp, "motions", k);
    onlyKeys(motions[k], mp, {"clip", "threshold"});
    if (!member(motions[k], "threshold")) bad(mp, "missing \"threshold\"");
    AnimationMotionDef m{clipNamed(motions[k], "clip", mp), number(motions[k], "threshold", mp, 0, -kNoLimit, kNoLimit),
                         a.motionCount++};
    // Strictly rising, so the gap between neighbours is above zero: 0, 0.5, 0.5 is refused at the
    // third motion. Floats are compared, so two numbers that differ only beyond float precision
    // count as equal.
    if (!d.motions.empty() && m.threshold <= d.motions.back().threshold)
      bad(at(mp, "threshold"), "thresholds must rise, found " + json(m.threshold).dump() + " after " +
                                   json(d.motions.back().threshold).dump());
    d.motions.push_back(std::move(m));
  }
}

// Keeps the states in file order, and their positions become the indices that transitions and the
// default state store. Names and ids must be unique within the layer only.
void readStates(const json& layer, const std::string& layerPlace, AnimationControllerAsset& a, AnimationLayerDef& l) {
  const json& items = list(layer, "states", layerPlace, true);
  if (items.empty()) bad(at(layerPlace, "states"), "a layer needs at least one state");
  for (size_t i = 0; i < items.size(); ++i) {
    std::string place = at(layerPlace, "states", i);
    const json& s = items[i];
    onlyKeys(s, place, {"name", "length", "loop", "speed", "events", "clip", "blend"});
    AnimationStateDef d;
    d.name = text(s, "name", place, true);
    if (d.name == "*") bad(at(place, "name"), "\"*\" stands for any state in transitions; choose another name");
    d.id = AnimationController::stateId(d.name);
    if (d.id == 0) bad(at(place, "name"), "\"" + d.name + "\" hashes to 0, which means the current state");
    for (const AnimationStateDef& other : l.states) {
      if (other.name == d.name) bad(at(place, "name"), "a state named \"" + d.name + "\" is in this layer already");
      if (other.id == d.id) bad(at(place, "name"), "\"" + d.name + "\" has the same identifier as \"" + other.name + "\"");
    }
    readMotions(s, place, a, d);
    if (!member(s, "length") && d.motions.empty()) bad(place, "missing \"length\" (or a \"clip\" to take it from)");
    // Relies on readMotions having run. With motions the default is the first clip's length;
    // without them the check above has made sure that the key is present, so the 1 is not used.
    d.length = number(s, "length", place, d.motions.empty() ? 1 : d.motions.front().clip->length, 0, kNoLimit);
    // Still needed after number(), which lets 0 through, does not test the clip's length given as
    // fallback, and can round a tiny value such as 1e-60 to 0 as a float.
    if (d.length <= 0) bad(at(place, "length"), "must be above 0 seconds");
    d.loop = flag(s, "loop", place, d.motions.empty() ? false : d.motions.front().clip->loop);
    d.speed = number(s, "speed", place, 1, 0, kNoLimit);
    const json& events = list(s, "events", place, false);
    for (size_t k = 0; k < events.size(); ++k) {
      AnimationEventDef e;
      readEvent(events[k], at(place, "events", k), d, e);
      d.events.push_back(std::move(e));
    }
    // Stable, so events with equal times keep their file order: A at 0.5, B at 0.2, C at 0.5
    // become B, A, C.
    std::stable_sort(d.events.begin(), d.events.end(),
                     [](const AnimationEventDef& x, const AnimationEventDef& y) { return x.time < y.time; });
    l.states.push_back(std::move(d));
  }
}

// Returns a position in l.states, so the states must be read before this is called and must not be
// reordered afterwards. No return follows bad() because it only throws.
int stateNamed(const AnimationLayerDef& l, const std::string& name, const std::string& place) {
  for (size_t i = 0; i < l.states.size(); ++i)
    if (l.states[i].name == name) return int(i);
  bad(place, "no state named \"" + name + "\" in this layer");
}

// The parameter is resolved first because its type decides which words "is" may hold. Number
// conditions return from inside the switch; bool and trigger ones leave it and reach the last
// check, which refuses a "value".
void readCondition(const json& c, const std::string& place, const AnimationControllerAsset& a, AnimationConditionDef& out) {
  onlyKeys(c, place, {"parameter", "is", "value"});
  std::string name = text(c, "parameter", place, true);
  out.parameter = -1;
  for (size_t i = 0; i < a.parameters.size(); ++i)
    if (a.parameters[i].name == name) out.parameter = int(i);
  if (out.parameter < 0) bad(at(place, "parameter"), "no parameter named \"" + name + "\"");
  const AnimationParameterDef& p = a.parameters[size_t(out.parameter)];
  std::string is = text(c, "is", place, true);
  std::string isPlace = at(place, "is");
  const json* value = member(c, "value");
  using M = AnimationConditionMode;
  switch (p.type) {
    case AnimationParameterType::Bool:
      if (is == "true") out.mode = M::True;
      else if (is == "false") out.mode = M::False;
      else bad(isPlace, "bool parameter \"" + name + "\" can be \"true\" or \"false\", not \"" + is + "\"");
      break;
    case AnimationParameterType::Trigger:
      if (is != "set") bad(isPlace, "trigger \"" + name + "\" can only be \"set\", not \"" + is + "\"");
      out.mode = M::Set;
      break;
    case AnimationParameterType::Float:
    case AnimationParameterType::Int:
      if (is == "greater") out.mode = M::Greater;
      else if (is == "less") out.mode = M::Less;
      else if (is == "equals") out.mode = M::Equals;
      else if (is == "notEquals") out.mode = M::NotEquals;
      else bad(isPlace, "number parameter \"" + name + "\" can be \"greater\", \"less\", \"equals\" or \"notEquals\", not \"" + is + "\"");
      if (!value) bad(place, "missing \"value\" to compare \"" + name + "\" with");
      out.threshold = number(c, "value", place, 0, -kNoLimit, kNoLimit);
      // For an int parameter, equals and notEquals need a value written as an integer, so 2.5 and
      // even 2.0 are refused; greater and less accept both.
      if (p.type == AnimationParameterType::Int && (out.mode == M::Equals || out.mode == M::NotEquals) &&
          (!value->is_number_integer() || std::fabs(out.threshold) > 2147483647.0))
        bad(at(place, "value"), "int parameter \"" + name + "\" compares with a whole number, found " + value->dump());
      // number() returned a float, which holds every whole number exactly only up to 16777216, so
      // 16777217 came back as 16777216. Taking the value again as a double avoids that step.
      if (p.type == AnimationParameterType::Int && value->is_number_integer()) out.threshold = value->get<double>();
      return;
  }
  if (value) bad(at(place, "value"), "only number comparisons take a value");
}

// The stored list need not follow the file: A to B, "*" to C, B to A is kept as "*" to C, A to B,
// B to A. Within both groups the file order remains.
void readTransitions(const json& layer, const std::string& layerPlace, const AnimationControllerAsset& a,
                     AnimationLayerDef& l) {
  const json& items = list(layer, "transitions", layerPlace, false);
  for (size_t i = 0; i < items.size(); ++i) {
    std::string place = at(layerPlace, "transitions", i);
    const json& t = items[i];
    onlyKeys(t, place, {"from", "to", "conditions", "exitTime", "duration", "toSelf"});
    AnimationTransitionDef d;
    std::string from = text(t, "from", place, true);
    // -1 stands for any state. It cannot clash with a real one, because readStates refuses a state
    // named "*".
    d.from = from == "*" ? -1 : stateNamed(l, from, at(place, "from"));
    d.to = stateNamed(l, text(t, "to", place, true), at(place, "to"));
    const json& conditions = list(t, "conditions", place, false);
    for (size_t k = 0; k < conditions.size(); ++k) {
      AnimationConditionDef c;
      readCondition(conditions[k], at(place, "conditions", k), a, c);
      d.conditions.push_back(c);
    }
    // Presence is kept apart from the value, since a written exit time of 0 is valid and equals
    // the fallback.
    d.hasExitTime = member(t, "exitTime") != nullptr;
    d.exitTime = number(t, "exitTime", place, 0, 0, kNoLimit);
    d.duration = number(t, "duration", place, 0, 0, kNoLimit);
    d.toSelf = flag(t, "toSelf", place, false);
    // A from of 0 or more is a named state. Only true is refused there; writing false is accepted.
    if (d.toSelf && d.from >= 0) bad(at(place, "toSelf"), "applies only to transitions from \"*\"");
    // Neither would fire at once in every frame.
    if (d.conditions.empty() && !d.hasExitTime) bad(place, "a transition needs conditions or an exit time");
    l.transitions.push_back(std::move(d));
  }
  // Transitions from any state are looked at first.
  std::stable_partition(l.transitions.begin(), l.transitions.end(),
                        [](const AnimationTransitionDef& t) { return t.from < 0; });
}

// Within a layer the states come first, because the default state and the transitions look names
// up in l.states. The layer is appended last, so the duplicate test sees only the earlier ones.
void readLayers(const json& doc, AnimationControllerAsset& a) {
  const json& items = list(doc, "layers", "", true);
  if (items.empty()) bad("layers", "a controller needs at least one layer");
  for (size_t i = 0; i < items.size(); ++i) {
    std::string place = at("", "layers", i);
    const json& layer = items[i];
    onlyKeys(layer, place, {"name", "weight", "ikPass", "defaultState", "mask", "states", "transitions"});
    AnimationLayerDef l;
    // The made-up name takes part in the duplicate test below: a first layer named "Layer 1"
    // followed by an unnamed second one is refused.
    l.name = member(layer, "name") ? text(layer, "name", place, true) : "Layer " + std::to_string(i);
    for (const AnimationLayerDef& other : a.layers)
      if (other.name == l.name) bad(at(place, "name"), "a layer named \"" + l.name + "\" is declared already");
    // Only the first layer defaults to full weight; a later one that omits the key gets 0.
    l.weight = number(layer, "weight", place, i == 0 ? 1.0f : 0.0f, 0, 1);
    l.ikPass = flag(layer, "ikPass", place, false);
    // Joint names are kept as written; no skeleton is consulted here.
    const json& mask = list(layer, "mask", place, false);
    for (size_t k = 0; k < mask.size(); ++k) {
      if (!mask[k].is_string() || mask[k].get_ref<const std::string&>().empty())
        bad(at(place, "mask", k), "expected a joint name, found " + describe(mask[k]));
      l.mask.push_back(mask[k].get<std::string>());
    }
    readStates(layer, place, a, l);
    if (member(layer, "defaultState"))
      l.defaultState = stateNamed(l, text(layer, "defaultState", place, true), at(place, "defaultState"));
    readTransitions(layer, place, a, l);
    a.layers.push_back(std::move(l));
  }
}

// Under the assets folder in use (or the generated one) as that folder is named, as scene
// messages do; links and "." resolved.
std::string displayName(const std::string& path) {
  namespace fs = std::filesystem;
  // The overloads taking ec report a file system error through it instead of throwing, so working
  // out a name for messages does not abort the load.
  std::error_code ec;
  fs::path full = fs::weakly_canonical(path, ec);
  for (const std::string& root : {Assets::root(), Assets::generatedRoot()}) {
    if (root.empty()) continue;
    fs::path rel = full.lexically_relative(fs::weakly_canonical(root, ec));
    // An empty result or a leading ".." means the file lies outside this root, and the next one is
    // tried. With root "data" and data/anim/walk.json, rel is anim/walk.json and the name
    // data/anim/walk.json.
    if (!rel.empty() && *rel.begin() != "..") return (fs::path(root) / rel).generic_string();
  }
  return path;
}

}  // namespace

const AssetKind& AnimationControllerAsset::assetKind() {
  static const AssetKind kind{"animation controller", "animation", ".json"};
  return kind;
}

// The first match is the only one in a parsed asset, since readParameters refuses equal ids; -1
// means no such parameter.
int AnimationControllerAsset::parameterIndex(int id) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].id == id) return int(i);
  return -1;
}

// Takes the layer because ids are unique only within one. A layer out of range gives -1, the same
// answer as an unknown state.
int AnimationControllerAsset::stateIndex(int layer, int stateId) const {
  if (layer < 0 || size_t(layer) >= layers.size()) return -1;
  const auto& states = layers[size_t(layer)].states;
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].id == stateId) return int(i);
  return -1;
}

// The readers throw at the first problem, so a caller gets a complete asset or null; a half-filled
// one is released on the way out. The status is set in both cases, and a failure reads as file,
// place, problem.
std::shared_ptr<AnimationControllerAsset> AnimationControllerAsset::parse(const std::string& text, const std::string& file,
                                                                          Status& status) {
  auto a = std::make_shared<AnimationControllerAsset>();
  a->source = file;
  try {
    json doc;
    try {
      doc = json::parse(text);
    } catch (const json::exception& e) {
      // Syntax errors carry the line and column; drop the library's "[json.exception...]" prefix.
      std::string what = e.what();
      size_t cut = what.find("] ");
      // Thrown from inside this handler, it leaves the inner try and reaches the BadFile handler
      // below, which puts the file name in front.
      bad("", cut == std::string::npos ? what : what.substr(cut + 2));
    }
    // onlyKeys would refuse this too; testing here first gives a message that shows the expected
    // shape.
    if (!doc.is_object()) bad("", "expected {\"parameters\": [...], \"layers\": [...]} at the top");
    onlyKeys(doc, "", {"parameters", "layers"});
    readParameters(doc, *a);
    readLayers(doc, *a);
  } catch (const BadFile& b) {
    status = Status::failure(file + ": " + (b.place.empty() ? "" : b.place + ": ") + b.problem);
    return nullptr;
  } catch (const json::exception& e) {
    // A library exception raised after the parsing, while values are read, also ends as a failed
    // status and does not leave this method.
    status = Status::failure(file + ": " + e.what());
    return nullptr;
  }
  status = Status::success();
  return a;
}

// The given path opens the file, while the display name goes into the asset's source and parse's
// messages. A failed read skips parse, and both kinds of failure meet at the one log call and
// return null.
std::shared_ptr<AnimationControllerAsset> AnimationControllerAsset::loadAsset(const std::string& path, Status& status) {
  std::string file = displayName(path);
  Result<std::string> text = readFileText(path, fileLimit::kAsset);
  std::shared_ptr<AnimationControllerAsset> a;
  if (!text) status = text.status();
  else a = parse(*text, file, status);
  if (!a) logError(status.error);
  return a;
}

}  // namespace hc
