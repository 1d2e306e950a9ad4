#include "platform/app.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "engine/app/address.h"
#include "platform/log.h"

namespace hc {
namespace {

struct AppState {
  std::atomic<bool> quit{false};
  std::mutex mutex;   // guards the fields below
  std::function<bool(const std::string&)> opener;
  std::string storeIdentifier;
  bool recordAddresses = false;
  std::vector<std::string> recorded;
};

AppState& state() {
  static AppState s;
  return s;
}

bool openWithDesktop(const std::string& address) { return spawnDetached("xdg-open", address) > 0; }

// Refused addresses come from outside; keep the log line short and on one line.
std::string printable(std::string_view text) {
  constexpr std::size_t kShown = 80;
  std::string out;
  for (char c : text.substr(0, kShown)) {
    const auto byte = static_cast<unsigned char>(c);
    out += (byte < 0x20 || byte >= 0x7f) ? '?' : c;
  }
  if (text.size() > kShown) out += "...";
  return out;
}

// Reverse-domain style: "city.hero.game". Keeps the identifier safe to put into store addresses.
bool validStoreIdentifier(std::string_view id) {
  if (id.empty() || id.front() == '.' || id.back() == '.') return false;
  char previous = 0;
  for (char c : id) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!word && c != '.') return false;
    if (c == '.' && previous == '.') return false;
    previous = c;
  }
  return true;
}

}  // namespace

void App::quit() { state().quit = true; }
bool App::quitRequested() { return state().quit; }
void App::clearQuitRequest() { state().quit = false; }

bool App::openAddress(const std::string& address) {
  if (const char* reason = addressRefusal(address)) {
    logWarning("app: refused to open \"", printable(address), "\": ", reason);
    return false;
  }
  std::function<bool(const std::string&)> opener;
  {
    std::lock_guard lock(state().mutex);
    if (state().recordAddresses) {
      state().recorded.push_back(address);
      logInfo("app: would open ", address, " (recorded, not opened, in this run)");
      return true;
    }
    opener = state().opener;
  }
  // Called unlocked so an opener may itself replace the opener.
  return opener ? opener(address) : openWithDesktop(address);
}

void App::setAddressOpener(std::function<bool(const std::string&)> opener) {
  std::lock_guard lock(state().mutex);
  state().opener = std::move(opener);
}

void App::setRecordAddresses(bool on) {
  std::lock_guard lock(state().mutex);
  state().recordAddresses = on;
}

std::vector<std::string> App::recordedAddresses() {
  std::lock_guard lock(state().mutex);
  return state().recorded;
}

void App::clearRecordedAddresses() {
  std::lock_guard lock(state().mutex);
  state().recorded.clear();
}

std::string App::storeIdentifier() {
  std::lock_guard lock(state().mutex);
  return state().storeIdentifier;
}

void App::setStoreIdentifier(std::string identifier) {
  std::lock_guard lock(state().mutex);
  state().storeIdentifier = std::move(identifier);
}

bool App::loadSettings(const std::string& assetsDir) {
  const std::string path = assetsDir + "/config/app.json";
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    logError(path, ": cannot read the application settings");
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();

  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text.str());
  } catch (const nlohmann::json::exception& e) {   // parse errors, and numbers out of range
    logError(path, ": ", e.what());   // the message names the line and column
    return false;
  }
  if (!root.is_object()) {
    logError(path, ": expected an object at the top level");
    return false;
  }
  for (const auto& item : root.items())
    if (item.key() != "storeIdentifier") logWarning(path, ": unknown field \"", item.key(), "\" ignored");

  const auto found = root.find("storeIdentifier");
  if (found == root.end()) {
    logError(path, ": missing \"storeIdentifier\"");
    return false;
  }
  if (!found->is_string()) {
    logError(path, ": \"storeIdentifier\" must be a string");
    return false;
  }
  const auto& identifier = found->get_ref<const std::string&>();
  if (!validStoreIdentifier(identifier)) {
    logError(path, ": \"storeIdentifier\" must be dot-separated letters, digits and underscores, not \"",
             printable(identifier), "\"");
    return false;
  }
  setStoreIdentifier(identifier);
  return true;
}

}  // namespace hc
