/*
 * Holds process-wide application state: the quit request, the store identifier and how web
 * addresses are opened. An address is first checked, then either recorded, handed to the installed
 * opener or passed to the desktop. All of it lives in one AppState; its mutex guards everything
 * but the quit flag. loadSettings fills in the store identifier from the config file, and the
 * registered reset clears the quit request, opener and identifier.
 */
#include "platform/app.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "engine/app/address.h"
#include "engine/core/data_file.h"
#include "platform/log.h"
#include "platform/engine.h"

namespace hc {
namespace {

struct AppState {
  // Atomic, so it can be set and polled without taking the mutex.
  std::atomic<bool> quit{false};
  std::mutex mutex;   // guards the fields below
  std::function<bool(const std::string&)> opener;
  std::string storeIdentifier;
  bool recordAddresses = false;
  std::vector<std::string> recorded;
};

// Built on first use, so it is ready even for code that runs during static initialisation.
AppState& state() {
  static AppState s;
  return s;
}

// True means the program was started, not that a page was shown.
bool openWithDesktop(const std::string& address) { return spawnDetached("xdg-open", address) > 0; }

// Refused addresses come from outside; keep the log line short and on one line.
std::string printable(std::string_view text) {
  // A text of 100 characters becomes its first 80 followed by "...".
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
    // Two dots in a row would leave an empty part, as in "city..game".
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
  // Checked before the recording branch, so a refused address is neither recorded nor opened.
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
    // Copied under the lock, so the copy stays valid if another thread replaces the opener during
    // the call.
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

// Returns a copy, so the caller can go through it without holding the lock.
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

// Stores the value unchecked; loadSettings validates before calling, and the reset passes an empty
// string.
void App::setStoreIdentifier(std::string identifier) {
  std::lock_guard lock(state().mutex);
  state().storeIdentifier = std::move(identifier);
}

namespace {
struct AppFile {
  using Self = AppFile;
  std::string storeIdentifier;
  static void reflect(RecordReflector<AppFile>& r) { r.HC_FIELD(storeIdentifier); }
};
}  // namespace

// Each check runs only while the status is still good, so the first problem is the one logged. On
// failure the identifier set earlier stays in place.
bool App::loadSettings(const std::string& assetsDir) {
  const std::string path = assetsDir + "/config/app.json";
  AppFile file;
  Status st = readRecordFile(path, fileLimit::kSettings, file);
  if (st && file.storeIdentifier.empty()) st = fileProblem(path, "storeIdentifier", "missing or empty");
  if (st && !validStoreIdentifier(file.storeIdentifier))
    st = fileProblem(path, "storeIdentifier",
                     "must be dot-separated letters, digits and underscores, not \"" + printable(file.storeIdentifier) + "\"");
  if (!st) {
    logError(st.error);
    return false;
  }
  setStoreIdentifier(file.storeIdentifier);
  return true;
}

// A fresh process: no quit asked for, the desktop opener, no store identifier.
HC_REGISTER_STATIC_RESET(App, [] {
  App::clearQuitRequest();
  // With no opener set, openAddress falls back to openWithDesktop.
  App::setAddressOpener(nullptr);
  App::setStoreIdentifier("");
});

}  // namespace hc
