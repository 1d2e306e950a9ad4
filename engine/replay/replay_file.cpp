/*
 * Turns a replay into lines of text and back. The writers emit the header, then for each frame its
 * pointer lines followed by one frame line, and finally a line with the frame count. The parser
 * walks the same order as a small state machine: four header lines in fixed sequence, then a body
 * in which pointer lines collect in a pending frame until the frame line closes it. Writer and
 * parser share the name and number helpers, so a change to one side's format needs the same change
 * on the other.
 */
#include "engine/replay/replay_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

namespace hc {
namespace {

// Used only for writing; parseReplay checks the two words separately, so both places must change
// together.
constexpr std::string_view kMagic = "herocity replay";
// Virtual names may hold spaces ("Mouse X"); in the file they are written with underscores.
std::string fileName(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c == ' ') c = '_';
  return s;
}

// Compares in the file's spelling: "Mouse_X" finds the axis named "Mouse X". The result is an
// index into kAxisNames, or -1 when no name matches.
int axisFromFile(std::string_view name) {
  for (size_t i = 0; i < kAxisCount; ++i)
    if (fileName(kAxisNames[i]) == name) return int(i);
  return -1;
}

int buttonFromFile(std::string_view name) {
  for (size_t i = 0; i < kButtonCount; ++i)
    if (fileName(kButtonNames[i]) == name) return int(i);
  return -1;
}

// Floats with 9 significant digits and doubles with 17 read back to the same bits.
std::string number(float v) {
  // Wide enough for sign, nine digits, point and exponent. The float 0.1 comes out as 0.100000001,
  // which reads back as the same float.
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", double(v));
  return b;
}
std::string number(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// The whole text must be one number: "12x", an empty word, a leading space or plus sign, and a
// value outside T's range all give nullopt.
template <class T> std::optional<T> parseNumber(std::string_view s) {
  T v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  // from_chars accepts "inf" and "nan". A NaN would slip through range checks such as "< 0 || >
  // 3600", because each comparison with it is false, so it is stopped here.
  if constexpr (std::is_floating_point_v<T>)
    if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// The views point into the caller's text and are valid only as long as it is. Only spaces separate
// words: a tab or carriage return stays in its word, so "1\r" fails later as a number.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    // Trailing spaces leave start at the end of the line; without this test they would add an
    // empty word.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

const char* actionLetter(PointerAction a) {
  switch (a) {
    case PointerAction::Down: return "d";
    case PointerAction::Up: return "u";
    case PointerAction::Move: return "m";
  }
  // Reached only by a value outside the enum; parseReplay refuses "?" as an action.
  return "?";
}

// One frame's input tokens; "" when the token is good, else what is wrong with it.
std::string readToken(std::string_view token, InputFrame& in) {
  // The first '=' separates kind from value, so the value may hold further ones.
  const size_t eq = token.find('=');
  if (eq == std::string_view::npos) return "\"" + std::string(token) + "\" is not a NAME=VALUE token";
  const std::string_view kind = token.substr(0, eq), value = token.substr(eq + 1);
  if (kind == "k" || kind == "kp") {
    const std::optional<Key> key = keyFromName(value);
    // Key::None is refused even if its name is recognised, so no frame can hold the bit for "no
    // key".
    if (!key || *key == Key::None) return "unknown key \"" + std::string(value) + "\"";
    (kind == "k" ? in.keysHeld : in.keysPressed).set(size_t(*key));
    return "";
  }
  if (kind == "b" || kind == "bp") {
    const int i = buttonFromFile(value);
    if (i < 0) return "unknown button \"" + std::string(value) + "\"";
    (kind == "b" ? in.buttonsHeld : in.buttonsPressed).set(size_t(i));
    return "";
  }
  if (kind == "a" || kind == "r") {
    // The last colon is the separator, since the number after it cannot contain one. A missing
    // colon gives -1 below and shares the unknown axis message.
    const size_t colon = value.rfind(':');
    const int i = colon == std::string_view::npos ? -1 : axisFromFile(value.substr(0, colon));
    if (i < 0) return "unknown axis in \"" + std::string(token) + "\"";
    const auto v = parseNumber<float>(value.substr(colon + 1));
    if (!v) return "bad axis value in \"" + std::string(token) + "\"";
    // Order matters: an a= token sets both values, so an r= token counts only when it comes after
    // the a= token of the same axis. The writer keeps that order.
    if (kind == "a") {
      in.axes[size_t(i)] = *v;
      in.axesRaw[size_t(i)] = *v;   // unless an r= token follows
    } else {
      in.axesRaw[size_t(i)] = *v;
    }
    return "";
  }
  return "unknown token \"" + std::string(token) + "\"";
}

}  // namespace

void writeReplayHeader(std::ostream& out, const ReplayHeader& h) {
  out << kMagic << ' ' << kReplayVersion << '\n'
      << "scene " << h.scene << '\n'
      << "seed " << h.seed << '\n'
      << "screen " << h.screenWidth << ' ' << h.screenHeight << '\n';
}

// Pointer lines go first because the parser attaches them to the next frame line.
void writeReplayFrame(std::ostream& out, const ReplayFrame& f) {
  for (const ReplayPointer& p : f.pointers)
    out << "p " << actionLetter(p.action) << ' ' << p.pointer << ' ' << number(p.at.x) << ' ' << number(p.at.y) << '\n';
  out << "f " << number(f.seconds);
  const InputFrame& in = f.input;
  for (size_t i = 0; i < kKeyCount; ++i) {
    if (in.keysHeld.test(i)) out << " k=" << keyName(Key(i));
    if (in.keysPressed.test(i)) out << " kp=" << keyName(Key(i));
  }
  for (size_t i = 0; i < kButtonCount; ++i) {
    if (in.buttonsHeld.test(i)) out << " b=" << fileName(kButtonNames[i]);
    if (in.buttonsPressed.test(i)) out << " bp=" << fileName(kButtonNames[i]);
  }
  for (size_t i = 0; i < kAxisCount; ++i) {
    const std::string name = fileName(kAxisNames[i]);
    // Axes at rest are left out, as a fresh InputFrame stands for them. An axis of 0.5 with raw
    // value 0 is written as a= with 0.5 and then r= with 0; if both are 0.5, the a= token alone is
    // enough.
    if (in.axes[i] != 0 || in.axesRaw[i] != 0) out << " a=" << name << ':' << number(in.axes[i]);
    if (in.axesRaw[i] != in.axes[i]) out << " r=" << name << ':' << number(in.axesRaw[i]);
  }
  out << '\n';
}

void writeReplayEnd(std::ostream& out, size_t frameCount) { out << "end " << frameCount << '\n'; }

Result<Replay> parseReplay(const std::string& text, const std::string& name) {
  Replay replay;
  int lineNumber = 0;
  // Captures lineNumber by reference, so each message carries the line being read at the time of
  // the failure.
  auto fail = [&](const std::string& problem) {
    return Status::failure(name + ":" + std::to_string(lineNumber) + ": " + problem);
  };
  std::string_view rest = text;
  enum class Expect { Magic, Scene, Seed, Screen, Body } expect = Expect::Magic;
  ReplayFrame pending;
  bool ended = false;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    // A line without its end is refused even if it would parse: "f 0.016" may be the beginning of
    // "f 0.0166".
    if (nl == std::string_view::npos) {
      ++lineNumber;
      return fail("the last line has no line end: the file was cut off");
    }
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
    ++lineNumber;
    if (ended) return fail("nothing may follow the end line");
    const std::vector<std::string_view> w = words(line);
    // The header states each consume one line and continue; Body breaks out to the line handling
    // below the switch.
    switch (expect) {
      case Expect::Magic: {
        if (w.size() != 3 || w[0] != "herocity" || w[1] != "replay")
          return fail("not a replay file (it must start with \"herocity replay VERSION\")");
        const auto version = parseNumber<int>(w[2]);
        if (!version) return fail("bad version \"" + std::string(w[2]) + "\"");
        if (*version != kReplayVersion)
          return fail("version " + std::to_string(*version) + " is not read by this game (it reads version " +
                      std::to_string(kReplayVersion) + ")");
        expect = Expect::Scene;
        continue;
      }
      case Expect::Scene:
        if (w.size() != 2 || w[0] != "scene") return fail("expected \"scene NAME\"");
        replay.header.scene = std::string(w[1]);
        expect = Expect::Seed;
        continue;
      case Expect::Seed: {
        // Reading as uint32_t makes from_chars itself refuse a minus sign and values of 2^32 or
        // more.
        const auto seed = w.size() == 2 && w[0] == "seed" ? parseNumber<uint32_t>(w[1]) : std::nullopt;
        if (!seed) return fail("expected \"seed N\" (a whole number below 2^32)");
        replay.header.seed = *seed;
        expect = Expect::Screen;
        continue;
      }
      case Expect::Screen: {
        const auto width = w.size() == 3 && w[0] == "screen" ? parseNumber<int>(w[1]) : std::nullopt;
        // Height is read only when width was good, so the single test of height below also guards
        // the use of *width.
        const auto height = width ? parseNumber<int>(w[2]) : std::nullopt;
        if (!height || *width < 1 || *height < 1 || *width > 16384 || *height > 16384)
          return fail("expected \"screen WIDTH HEIGHT\" (1 to 16384 pixels)");
        replay.header.screenWidth = *width;
        replay.header.screenHeight = *height;
        expect = Expect::Body;
        continue;
      }
      case Expect::Body: break;
    }
    if (w.empty()) return fail("empty line");
    if (w[0] == "p") {
      if (w.size() != 5) return fail("expected \"p d|u|m POINTER X Y\"");
      ReplayPointer p;
      if (w[1] == "d") p.action = PointerAction::Down;
      else if (w[1] == "u") p.action = PointerAction::Up;
      else if (w[1] == "m") p.action = PointerAction::Move;
      else return fail("unknown pointer action \"" + std::string(w[1]) + "\" (d, u or m)");
      const auto id = parseNumber<int>(w[2]);
      const auto x = parseNumber<float>(w[3]), y = parseNumber<float>(w[4]);
      if (!id || *id < 0 || *id >= 10) return fail("pointer must be 0 to 9");
      if (!x || !y) return fail("bad pointer position");
      p.pointer = *id;
      p.at = {*x, *y};
      pending.pointers.push_back(p);
    } else if (w[0] == "f") {
      if (w.size() < 2) return fail("expected \"f SECONDS [INPUT...]\"");
      const auto seconds = parseNumber<double>(w[1]);
      if (!seconds || *seconds < 0 || *seconds > 3600) return fail("bad frame time \"" + std::string(w[1]) + "\"");
      pending.seconds = *seconds;
      for (size_t i = 2; i < w.size(); ++i)
        if (std::string problem = readToken(w[i], pending.input); !problem.empty()) return fail(problem);
      // A frame line completes the pending frame. A moved-from frame has no dependable content, so
      // pending is rebuilt before the next pointer line adds to it.
      replay.frames.push_back(std::move(pending));
      pending = ReplayFrame{};
    } else if (w[0] == "end") {
      const auto count = w.size() == 2 ? parseNumber<size_t>(w[1]) : std::nullopt;
      if (!count) return fail("expected \"end FRAMES\"");
      if (!pending.pointers.empty()) return fail("pointer events after the last frame");
      // Catches frame lines lost or doubled in the middle of a file, which would otherwise parse
      // without complaint.
      if (*count != replay.frames.size())
        return fail("the end line counts " + std::to_string(*count) + " frames, the file holds " +
                    std::to_string(replay.frames.size()));
      ended = true;
    } else {
      return fail("unknown line \"" + std::string(w[0]) + "\"");
    }
  }
  // Only an empty text gets here still expecting the first line, because any line either advances
  // the state or fails.
  if (expect == Expect::Magic) return Status::failure(name + ": empty file: not a replay");
  // A file that stops within or right after its header also ends here, reported with 0 frames.
  if (!ended)
    return Status::failure(name + ": cut off after " + std::to_string(replay.frames.size()) +
                           " frames (no end line): the recording did not finish");
  return replay;
}

Result<Replay> readReplayFile(const std::string& path) {
  // Binary mode keeps line ends as they are in the file, so the parser sees the bytes the recorder
  // wrote.
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::failure(path + ": cannot be read");
  std::ostringstream text;
  // An empty file only marks the string stream as failed; the text stays empty and parseReplay
  // reports it.
  text << in.rdbuf();
  if (in.bad()) return Status::failure(path + ": read error");
  return parseReplay(text.str(), path);
}

}  // namespace hc
