/*
 * Looks up addresses by key in config/links.json, which is read on the first request and then kept
 * in memory. A lookup goes through links(), which fills the cache by handing the file's text to
 * FlatReader. A file that cannot be read or parsed leaves the map empty, so lookups log a warning
 * and return an empty string. The cache has no lock, so calls from several threads need outside
 * ordering.
 */
#include "frontend/LinkSettings.h"

#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/app.h"
#include "platform/log.h"
#include "platform/reflect.h"

namespace {

// The file is one flat object of string values, so a small reader serves; anything else is
// refused as a whole.
class FlatReader {
public:
  explicit FlatReader(const std::string& text) : s_(text) {}

  std::optional<std::map<std::string, std::string>> read(std::string& problem) {
    std::map<std::string, std::string> out;
    skipSpace();
    if (!eat('{')) return fail(problem, "expected an object");
    skipSpace();
    if (eat('}')) return finish(out, problem);
    for (;;) {
      std::string key, value;
      skipSpace();
      // A key must follow each comma, so a trailing comma before the closing brace is refused.
      if (!string(key)) return fail(problem, "expected a key in double quotes");
      skipSpace();
      if (!eat(':')) return fail(problem, "expected ':' after \"" + key + "\"");
      skipSpace();
      if (!string(value)) return fail(problem, "the value of \"" + key + "\" is not a string");
      // If a key appears twice, the later value wins.
      out[key] = value;
      skipSpace();
      if (eat(',')) continue;
      if (eat('}')) return finish(out, problem);
      return fail(problem, "expected ',' or '}'");
    }
  }

private:
  std::optional<std::map<std::string, std::string>> finish(std::map<std::string, std::string>& out,
                                                           std::string& problem) {
    skipSpace();
    if (i_ != s_.size()) return fail(problem, "text after the object");
    return std::move(out);
  }
  std::nullopt_t fail(std::string& problem, const std::string& what) {
    // The position is where reading stopped, which can lie just past the offending character.
    problem = "at byte " + std::to_string(i_) + ": " + what;
    return std::nullopt;
  }
  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  bool eat(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Addresses need no escapes beyond \" \\ and \/; others are refused rather than guessed at.
  bool string(std::string& out) {
    if (!eat('"')) return false;
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') return true;
      // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be negative
      // and be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        if (i_ >= s_.size()) return false;
        char e = s_[i_++];
        if (e != '"' && e != '\\' && e != '/') return false;
        c = e;
      }
      out += c;
    }
    return false;
  }
  // Only a reference, so the text must outlive the reader. In links() the temporary string lasts
  // until read() has returned its own map.
  const std::string& s_;
  size_t i_ = 0;
};

struct Cache {
  bool read = false;
  std::map<std::string, std::string> links;
};

Cache& cache() {
  static Cache c;
  return c;
}

const std::map<std::string, std::string>& links() {
  Cache& c = cache();
  if (c.read) return c.links;
  // Set before the file is opened, so a failure is remembered too: the error is logged once and
  // the file is not tried again until reload().
  c.read = true;
  std::string error;
  const std::string path = hc::Assets::resolve("config/links.json", &error);
  std::ifstream in(path);
  if (path.empty() || !in) {
    hc::logError("links: cannot read config/links.json", error.empty() ? "" : " (", error, error.empty() ? "" : ")");
    return c.links;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string problem;
  if (auto parsed = FlatReader(text.str()).read(problem)) c.links = std::move(*parsed);
  else hc::logError("links: ", path, ": ", problem);
  return c.links;
}

}  // namespace

// Returns a copy, which stays valid after reload() empties the cache. A key present with an empty
// value gives the same result as a missing one, but without the warning.
std::string LinkSettings::address(const std::string& key) {
  const auto& all = links();
  if (auto it = all.find(key); it != all.end()) return it->second;
  hc::logWarning("links: no address \"", key, "\" in config/links.json");
  return "";
}

std::string LinkSettings::storeDetailsPage() {
  const std::string host = address("storeHost");
  // Without a host the result is empty rather than a broken address, so callers can test for that.
  if (host.empty()) return "";
  return "https://" + host + "/store/apps/details?id=" + hc::App::storeIdentifier();
}

// Drops the links together with the read flag; the file itself is read at the next lookup.
void LinkSettings::reload() { cache() = Cache{}; }
