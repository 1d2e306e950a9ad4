// The scenario runner: a script of commands, each checked against the running game.
#include "engine/scenario/scenario_runner.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/navigation/navigation_system.h"
#include "platform/app.h"
#include "platform/prefs.h"
#include "engine/input/input_system.h"

namespace hc {

namespace {

using Args = std::vector<std::string>;
using json = nlohmann::json;

// A local static is created on the first call, so commands can be added from static initializers
// in other source files whatever their order.
std::map<std::string, ScenarioRunner::Command>& extraCommands() {
  static std::map<std::string, ScenarioRunner::Command> c;
  return c;
}

// Takes the whole word or nothing, and allows negative values; callers check the range they need.
std::optional<double> toNumber(const std::string& s) {
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Any run longer than this (about 4.6 hours of game time) is a typing error, and a count
// beyond it would not fit the frame counter.
constexpr double kMaxFrames = 1'000'000;
constexpr double kMaxRepeats = 10'000;

// Frames for a number of seconds of game time; nullopt when out of range.
std::optional<int> framesFor(double seconds, double frameSeconds) {
  const double frames = std::round(seconds / frameSeconds);
  // Written as negated comparisons so that NaN fails too. With frames of 1/60 s, 0.5 seconds gives
  // 30.
  if (!(seconds >= 0) || !(frames <= kMaxFrames)) return std::nullopt;
  return int(frames);
}

std::string need(const Args& a, size_t count, const char* usage) {
  return a.size() == count ? "" : std::string("usage: ") + usage;
}

// Compares a value read through reflection (JSON text) with what the script expects: numbers
// within 1e-4, lists element by element, a bare word as a string.
bool sameValue(const json& found, const json& want) {
  // The tolerance lets a float field that reads back as 0.30000001 match 0.3, and an integer match
  // the same number written with a decimal point.
  if (found.is_number() && want.is_number()) return std::fabs(found.get<double>() - want.get<double>()) <= 1e-4;
  if (found.is_array() && want.is_array()) {
    if (found.size() != want.size()) return false;
    for (size_t i = 0; i < found.size(); ++i)
      if (!sameValue(found[i], want[i])) return false;
    return true;
  }
  // Strings, booleans and objects must be equal exactly, and a number never equals a string.
  return found == want;
}

// Parsing without exceptions marks bad JSON as discarded, and the text then becomes a string: 12
// is a number, true a boolean, Idle a string. To expect the string 12, the script writes "\"12\"",
// which reaches this function with its inner quotes.
json expectedValue(const std::string& text) {
  json v = json::parse(text, nullptr, false);
  return v.is_discarded() ? json(text) : v;
}

// "Component.field" or "Component.Operation".
bool splitMember(const std::string& s, std::string& component, std::string& member) {
  // Splits at the first dot, so further dots belong to the member. Both sides must be non-empty.
  size_t dot = s.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == s.size()) return false;
  component = s.substr(0, dot);
  member = s.substr(dot + 1);
  return true;
}

Component* componentOn(GameObject& o, const std::string& typeName, std::string& problem) {
  const ComponentType* type = ComponentRegistry::find(typeName);
  if (!type) {
    problem = "no component type " + typeName;
    return nullptr;
  }
  Component* c = o.getComponent(*type);
  if (!c) problem = o.path() + " has no " + typeName;
  return c;
}

// The game ends at a quit request; the script goes on past one only through `expect quit`,
// which checks it and clears it, so no line after a quit passes without having run.
std::string stopsAtQuit(const std::string& command) {
  if (!App::quitRequested() || command == "expect quit") return "";
  return "the game asked to quit before this line (check it with expect quit to go on)";
}

}  // namespace

std::string ScenarioResult::message() const {
  return file + ":" + std::to_string(line) + ": " + command + ": " + found;
}

// Splits on white space, with double quotes for words that hold spaces. On an unclosed quote it
// sets problem and returns no words; a blank or comment line returns no words and leaves problem
// alone, so callers check problem first.
std::vector<std::string> splitScenarioLine(const std::string& line, std::string& problem) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // A '#' starts a comment only where a word would begin: a#b is one word, and a quoted # is
    // plain text.
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char ch = line[i++];
        if (ch == '\\' && i < line.size()) word += line[i++];
        else if (ch == '"') {
          closed = true;
          break;
        } else word += ch;
      }
      if (!closed) {
        problem = "unclosed quote";
        return {};
      }
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
    }
    // Outside the quote test on purpose: "" gives an empty word, which counts as an argument.
    words.push_back(word);
  }
  return words;
}

// A second command with the same name replaces the first. Runners that already exist keep the
// table they copied.
void ScenarioRunner::addCommand(const std::string& name, Command command) { extraCommands()[name] = std::move(command); }

ScenarioRunner::ScenarioRunner(Engine& engine, double frameSeconds) : engine_(engine), frameSeconds_(frameSeconds) {
  InputSystem::addSource(&input_);
  addBuiltins();
  // Copied after the built-ins, so an added command overrides a built-in of the same name.
  for (auto& [name, c] : extraCommands()) commands_[name] = c;
}

// The input system was given the address of a member, so it must be taken back before the member
// goes away.
ScenarioRunner::~ScenarioRunner() { InputSystem::removeSource(&input_); }

// Commands pass game time through here. When the stop check fires, the remaining frames are
// skipped and stopped_ is set; runText looks at it after the command returns.
void ScenarioRunner::frames(int count) {
  for (int i = 0; i < count; ++i) {
    if (stopCheck_ && stopCheck_()) {
      stopped_ = true;
      return;
    }
    // Background parsing of a scene load would otherwise finish after a varying number of
    // fixed-time frames; waiting for it keeps every run of a scenario the same.
    SceneManager::finishBackgroundWork();
    // Likewise a navigation mesh being built on a worker (a scene whose cache is stale).
    if (auto* navigation = Engine::system<NavigationSystem>()) navigation->finishBackgroundBuild();
    // Called after the background work has landed and right before the step.
    if (beforeFrame_) beforeFrame_();
    engine_.step(frameSeconds_);
  }
}

// Returns null with problem set when nothing is at the path. Otherwise it returns the first match,
// warning if siblings share the name.
GameObject* ScenarioRunner::findObject(const std::string& path, std::string& problem) {
  GameObject* first = SceneManager::findPath(path);
  if (!first) {
    problem = "no object at " + path;
    return nullptr;
  }
  // Two objects on one path: the first in child order counts; say so once per path.
  if (std::find(ambiguousWarned_.begin(), ambiguousWarned_.end(), path) == ambiguousWarned_.end()) {
    size_t slash = path.rfind('/');
    std::vector<GameObject*> siblings;
    if (Transform* parent = first->transform().parent()) {
      for (Transform* t : parent->children()) siblings.push_back(&t->gameObject());
    } else {
      siblings = SceneManager::rootObjects();
    }
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    int same = 0;
    // Each comparison adds 0 or 1, so same counts the siblings with this name, the found object
    // included.
    for (GameObject* s : siblings) same += s->name() == leaf;
    if (same > 1) {
      // Only ambiguous paths are remembered; others are counted again on each call, so a duplicate
      // that appears later is still noticed.
      ambiguousWarned_.push_back(path);
      logWarning("scenario: ", same, " objects share the path ", path, "; the first in child order is used");
    }
  }
  return first;
}

void ScenarioRunner::addBuiltins() {
  auto& c = commands_;
  c["frames"] = [](ScenarioRunner& r, const Args& a) {
    auto n = a.size() == 1 ? toNumber(a[0]) : std::nullopt;
    // The upper limit is checked before the conversion to int, and the floor comparison refuses
    // fractions such as 2.5.
    if (!n || *n < 0 || *n != std::floor(*n) || *n > kMaxFrames)
      return std::string("usage: frames N (a whole number from 0 to 1000000)");
    r.frames(int(*n));
    return std::string();
  };
  c["wait"] = [](ScenarioRunner& r, const Args& a) {
    auto s = a.size() == 1 ? toNumber(a[0]) : std::nullopt;
    auto n = s ? framesFor(*s, r.frameSeconds()) : std::nullopt;
    if (!n) return "usage: wait SECONDS (from 0 to " + std::to_string(int(kMaxFrames * r.frameSeconds())) + ")";
    r.frames(*n);
    return std::string();
  };
  c["wait-until"] = [](ScenarioRunner& r, const Args& a) {
    if (a.size() < 2 || a.size() > 3) return std::string("usage: wait-until PATH active [TIMEOUT] | wait-until scene NAME [TIMEOUT]");
    double timeout = 10;
    if (a.size() == 3) {
      auto t = toNumber(a[2]);
      // framesFor is used here only as a range check, which keeps the lround below within int.
      if (!t || !framesFor(*t, r.frameSeconds())) return std::string("bad timeout ") + a[2];
      timeout = *t;
    }
    // The word scene in first place selects the other form, so an object path of just "scene"
    // cannot be waited for.
    bool scene = a[0] == "scene";
    if (!scene && a[1] != "active") return std::string("usage: wait-until PATH active [TIMEOUT]");
    auto holds = [&] {
      if (scene) return SceneManager::activeSceneName() == a[1];
      // Uses findPath rather than findObject, because a missing object is an ordinary state while
      // waiting.
      GameObject* o = SceneManager::findPath(a[0]);
      return o && o->activeInHierarchy();
    };
    int limit = int(std::lround(timeout / r.frameSeconds()));
    // Checks once more than it steps: 10 s at 60 frames a second is 600 steps and 601 checks. A
    // timeout of 0 checks once without running a frame.
    for (int i = 0; i <= limit; ++i) {
      if (holds()) return std::string();
      if (i < limit) r.frames(1);
    }
    std::string after = " after " + (a.size() == 3 ? a[2] : std::string("10")) + " s";
    if (scene) return "scene " + SceneManager::activeSceneName() + after;
    GameObject* o = SceneManager::findPath(a[0]);
    return (o ? std::string("still inactive") : "no object at " + a[0]) + after;
  };

  // Input.
  c["key"] = [](ScenarioRunner& r, const Args& a) {
    if (a.size() != 1) return std::string("usage: key NAME");
    auto k = keyFromName(a[0]);
    if (!k) return "unknown key " + a[0];
    r.input().tapKey(*k);
    r.frames(1);   // the frame in which the key went down
    return std::string();
  };
  auto holdOrLetGo = [](bool hold) {
    // One body serves hold and let-go. Neither runs a frame, so several keys can be changed before
    // the next frame sees them together.
    return [hold](ScenarioRunner& r, const Args& a) {
      if (a.size() != 1) return std::string(hold ? "usage: hold KEY" : "usage: let-go KEY");
      auto k = keyFromName(a[0]);
      if (!k) return "unknown key " + a[0];
      if (hold) r.input().holdKey(*k);
      else r.input().releaseKey(*k);
      return std::string();
    };
  };
  c["hold"] = holdOrLetGo(true);
  c["let-go"] = holdOrLetGo(false);
  c["axis"] = [](ScenarioRunner& r, const Args& a) {
    auto v = a.size() == 2 ? toNumber(a[1]) : std::nullopt;
    if (!v) return std::string("usage: axis NAME VALUE");
    r.input().setAxis(a[0], float(*v));
    return std::string();
  };
  c["button"] = [](ScenarioRunner& r, const Args& a) {
    if (a.size() != 2 || (a[1] != "down" && a[1] != "up")) return std::string("usage: button NAME down|up");
    r.input().setButton(a[0], a[1] == "down");
    return std::string();
  };

  // Checks.
  auto activeCheck = [](bool wantActive) {
    return [wantActive](ScenarioRunner& r, const Args& a) {
      if (a.size() != 1) return std::string(wantActive ? "usage: expect active PATH" : "usage: expect inactive PATH");
      std::string problem;
      GameObject* o = r.findObject(a[0], problem);
      // A missing object fails both checks; expect inactive does not accept absence as inactive.
      if (!o) return problem;
      if (o->activeInHierarchy() == wantActive) return std::string();
      return std::string(wantActive ? "inactive" : "active");
    };
  };
  c["expect active"] = activeCheck(true);
  c["expect inactive"] = activeCheck(false);
  c["expect text"] = [](ScenarioRunner& r, const Args& a) {
    if (auto u = need(a, 2, "expect text PATH \"TEXT\""); !u.empty()) return u;
    std::string problem;
    GameObject* o = r.findObject(a[0], problem);
    if (!o) return problem;
    Component* text = componentOn(*o, "Text", problem);
    if (!text) return problem;
    Status st;
    json v = json::parse(readField(*text, "text", &st), nullptr, false);
    if (!st) return st.error;
    // A value that is not a string is compared by its JSON text. The quotes in the failure message
    // make leading and trailing spaces visible.
    std::string shown = v.is_string() ? v.get<std::string>() : v.dump();
    return shown == a[1] ? std::string() : "\"" + shown + "\"";
  };
  c["expect scene"] = [](ScenarioRunner&, const Args& a) {
    if (auto u = need(a, 1, "expect scene NAME"); !u.empty()) return u;
    const std::string& now = SceneManager::activeSceneName();
    return now == a[0] ? std::string() : "scene " + now;
  };
  c["expect pref"] = [](ScenarioRunner&, const Args& a) {
    auto want = a.size() == 2 ? toNumber(a[1]) : std::nullopt;
    if (!want) return std::string("usage: expect pref KEY VALUE");
    if (!Prefs::has(a[0])) return std::string("no entry ") + a[0];
    // The entry is read as an integer and compared as a double, so an expected 1.5 is not rounded
    // to match.
    int v = Prefs::getInt(a[0]);
    return double(v) == *want ? std::string() : std::to_string(v);
  };
  c["expect no-pref"] = [](ScenarioRunner&, const Args& a) {
    if (auto u = need(a, 1, "expect no-pref KEY"); !u.empty()) return u;
    return Prefs::has(a[0]) ? std::to_string(Prefs::getInt(a[0])) : std::string();
  };
  c["expect field"] = [](ScenarioRunner& r, const Args& a) {
    std::string comp, field, problem;
    if (a.size() != 3 || !splitMember(a[1], comp, field)) return std::string("usage: expect field PATH Component.field VALUE");
    GameObject* o = r.findObject(a[0], problem);
    if (!o) return problem;
    Component* found = componentOn(*o, comp, problem);
    if (!found) return problem;
    Status st;
    std::string text = readField(*found, field, &st);
    if (!st) return st.error;
    // On a mismatch the field's JSON text is the message, so the script's author sees the actual
    // value as it would be written.
    return sameValue(json::parse(text), expectedValue(a[2])) ? std::string() : text;
  };
  c["expect time-scale"] = [](ScenarioRunner&, const Args& a) {
    auto want = a.size() == 1 ? toNumber(a[0]) : std::nullopt;
    if (!want) return std::string("usage: expect time-scale VALUE");
    float now = Time::timeScale();
    std::ostringstream s;
    s << now;
    return std::fabs(now - *want) <= 1e-6 ? std::string() : "time scale " + s.str();
  };

  // Acting through reflection.
  c["call"] = [](ScenarioRunner& r, const Args& a) {
    std::string comp, opName, problem;
    if ((a.size() != 2 && a.size() != 3) || !splitMember(a[1], comp, opName))
      return std::string("usage: call PATH Component.Operation [ARG]");
    GameObject* o = r.findObject(a[0], problem);
    if (!o) return problem;
    Component* found = componentOn(*o, comp, problem);
    if (!found) return problem;
    const OpDesc* op = found->componentType().findOp(opName);
    if (!op) return comp + " has no operation " + opName;
    OpArg arg;
    arg.kind = op->arg;
    // True when exactly one of the two holds: the operation takes no argument, or the script gave
    // none. Two words for an Int operation report "needs an argument"; three for a None operation
    // report "takes no argument".
    if ((op->arg == ArgKind::None) != (a.size() == 2))
      return opName + (op->arg == ArgKind::None ? " takes no argument" : " needs an argument");
    if (a.size() == 3) {
      const std::string& v = a[2];
      // Parsed for every kind but consulted only for Int and Float, so a String argument may be
      // any text.
      auto n = toNumber(v);
      switch (op->arg) {
        case ArgKind::Int:
          if (!n || *n != std::floor(*n)) return "expected a whole number, found " + v;
          arg.i = int(*n);
          break;
        case ArgKind::Float:
          if (!n) return "expected a number, found " + v;
          arg.f = float(*n);
          break;
        case ArgKind::Bool:
          if (v != "true" && v != "false") return "expected true or false, found " + v;
          arg.b = v == "true";
          break;
        case ArgKind::String: arg.s = v; break;
        case ArgKind::Object: {
          // An Object argument is a scene path and is resolved like the target, with the same
          // missing and ambiguous handling.
          GameObject* target = r.findObject(v, problem);
          if (!target) return problem;
          arg.o = target;
          break;
        }
        // Not reached: the argument check above has already turned away None with three words.
        case ArgKind::None: break;
      }
    }
    Status st = callOperation(*found, opName, arg);
    return st ? std::string() : st.error;
  };
  c["set"] = [](ScenarioRunner& r, const Args& a) {
    std::string comp, field, problem;
    if (a.size() != 3 || !splitMember(a[1], comp, field)) return std::string("usage: set PATH Component.field VALUE");
    GameObject* o = r.findObject(a[0], problem);
    if (!o) return problem;
    Component* found = componentOn(*o, comp, problem);
    if (!found) return problem;
    // A bare word is a string; anything that reads as JSON is taken as it is.
    json v = expectedValue(a[2]);
    // The value travels as JSON text, the same form readField returns, so a string arrives with
    // its quotes.
    Status st = writeField(*found, field, v.dump());
    return st ? std::string() : st.error;
  };
}

// Runs the script line by line and stops at the first failure, whose result carries the line
// number, the command and what was found. Commands report success with an empty string.
ScenarioResult ScenarioRunner::runText(const std::string& text, const std::string& name) {
  ScenarioResult result;
  result.file = name;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // getline leaves the carriage return of a Windows line end. Removing it keeps it out of a
    // failure's command text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string problem;
    Args words = splitScenarioLine(line, problem);
    auto failWith = [&](std::string found) {
      result.ok = false;
      result.line = number;
      size_t start = line.find_first_not_of(" \t");
      result.command = start == std::string::npos ? line : line.substr(start);
      result.found = std::move(found);
      return result;
    };
    if (!problem.empty()) return failWith(problem);
    if (words.empty()) continue;
    // "repeat N COMMAND ..." runs the command N times, stopping at the first time it fails.
    long times = 1;
    if (words[0] == "repeat") {
      const std::optional<double> n = words.size() >= 3 ? toNumber(words[1]) : std::nullopt;
      if (!n || *n < 1 || *n > kMaxRepeats || *n != std::floor(*n))
        return failWith("usage: repeat N COMMAND (N a whole number from 1 to 10000)");
      times = long(*n);
      // Removes the word and its count so that the lookup sees a plain command. This happens once
      // per line, so a nested repeat is not expanded.
      words.erase(words.begin(), words.begin() + 2);
    }
    // Two-word commands ("expect text") first, then one-word ones.
    auto it = words.size() >= 2 ? commands_.find(words[0] + " " + words[1]) : commands_.end();
    // How many leading words form the name. "expect text A B" is found with two and passes A and
    // B; "key Space" is not found with two, so key is tried and Space is the argument.
    size_t used = 2;
    if (it == commands_.end()) {
      it = commands_.find(words[0]);
      used = 1;
    }
    if (it == commands_.end()) return failWith("unknown command " + words[0]);
    for (long time = 1; time <= times; ++time) {
      // Asked before each repetition, so a quit caused by one pass stops the next.
      if (std::string stop = stopsAtQuit(it->first); !stop.empty()) return failWith(stop);
      std::string found = it->second(*this, Args(words.begin() + long(used), words.end()));
      // Checked before the command's own answer, because a stop cuts frames short and can make a
      // command fail, or seem to pass, for that reason alone.
      if (stopped_) return failWith("stopped by a signal before the end of the scenario");
      if (!found.empty()) return failWith(times > 1 ? "time " + std::to_string(time) + ": " + found : found);
    }
  }
  return result;
}

ScenarioResult ScenarioRunner::runFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // No line was read, so only the file name and the message are filled in.
    ScenarioResult r;
    r.ok = false;
    r.file = path;
    r.found = "cannot read the scenario file";
    return r;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return runText(text.str(), path);
}

}  // namespace hc
