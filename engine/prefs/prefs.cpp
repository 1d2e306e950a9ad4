#include "platform/prefs.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "engine/prefs/prefs_file.h"
#include "platform/log.h"
#include "engine/prefs/prefs_store.h"

namespace hc {
namespace {

// A frame never waits on another connection's lock (it retries next frame); save and
// close, which must get the data out, wait a little.
constexpr int kFrameBusyTimeoutMs = 0;
constexpr int kFlushBusyTimeoutMs = 1000;

struct Store {
  enum class Mode { Unopened, Memory, File };

  std::mutex mutex;
  Mode mode = Mode::Unopened;
  bool heldByAnother = false;               // the last open found another game running there
  bool toldUnopened = false;
  bool writesFailing = false;
  prefs::Entries entries;                   // what reads see: the file plus the queued changes
  prefs::Changes pending;                   // last change per key since the last write
  std::unique_ptr<prefs::PrefsFile> file;   // null in memory

  // Best effort for a game that exits without close(); the log may be gone by now.
  ~Store() {
    if (file && !pending.empty()) file->write(pending, kFlushBusyTimeoutMs);
  }

  void noteUse() {
    if (mode != Mode::Unopened || toldUnopened) return;
    toldUnopened = true;
    logInfo("Preferences: no store opened; using an empty in-memory store");
  }

  bool flush(int busyTimeoutMs, const char* when) {
    if (!file || pending.empty()) return true;
    const Status written = file->write(pending, busyTimeoutMs);
    if (written) {
      pending.clear();
      if (writesFailing) logInfo("Preferences: writing to ", file->path(), " works again");
      writesFailing = false;
      return true;
    }
    // Report a lasting fault once, not every frame; the changes stay queued for the next try.
    if (!writesFailing) {
      logError("Preferences: ", when, ": ", pending.size(), " changes not written to ", file->path(), ": ",
               written.error, "; will retry");
    }
    writesFailing = true;
    return false;
  }

  void shut() {
    if (file && !flush(kFlushBusyTimeoutMs, "at close")) {
      logError("Preferences: ", pending.size(), " changes to ", file->path(), " are lost");
    }
    file.reset();
    entries.clear();
    pending.clear();
    writesFailing = false;
    heldByAnother = false;
    mode = Mode::Unopened;
    toldUnopened = false;
  }
};

Store& store() {
  static Store s;
  return s;
}

}  // namespace

std::string PrefsStore::defaultDirectory() {
  auto nonEmpty = [](const char* name) -> const char* {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
  };
  if (const char* dir = nonEmpty("HEROCITY_DATA_DIR")) return dir;
  // Relative XDG paths are invalid and ignored.
  if (const char* xdg = nonEmpty("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/herocity";
  if (const char* home = nonEmpty("HOME")) return std::string(home) + "/.local/share/herocity";
  return "";
}

bool Prefs::has(const std::string& key) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.noteUse();
  return s.entries.count(key) > 0;
}

int Prefs::getInt(const std::string& key, int defaultValue) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.noteUse();
  const auto it = s.entries.find(key);
  return it == s.entries.end() ? defaultValue : it->second;
}

void Prefs::setInt(const std::string& key, int value) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.noteUse();
  // Entries already hold file plus queue, so an unchanged value needs no write.
  auto [it, added] = s.entries.try_emplace(key, value);
  if (!added && it->second == value) return;
  it->second = value;
  if (s.file) s.pending[key] = value;
}

void Prefs::remove(const std::string& key) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.noteUse();
  if (s.entries.erase(key) == 0) return;
  if (s.file) s.pending[key] = std::nullopt;
}

void Prefs::save() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.noteUse();
  if (!s.file || !s.flush(kFlushBusyTimeoutMs, "save")) return;
  if (const Status synced = s.file->checkpoint(); !synced) logError("Preferences: save: ", synced.error);
}

Status PrefsStore::openAt(const std::string& directory) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.shut();
  Status status;
  prefs::OpenOutcome outcome = prefs::OpenOutcome::Failed;
  s.file = prefs::PrefsFile::open(directory, s.entries, status, outcome);
  s.heldByAnother = outcome == prefs::OpenOutcome::HeldByAnother;
  if (!s.file) {
    s.mode = Store::Mode::Memory;
    if (outcome == prefs::OpenOutcome::ReadOnlyCopy) {
      // The player's progress is intact: play on it, say once that this run's changes go.
      logWarning("Preferences: ", status.error, "; playing on a copy in memory (", s.entries.size(),
                 " entries): this run's progress will not be kept");
      return status;
    }
    s.entries.clear();
    logError("Preferences: ", status.error, "; using an in-memory store");
    return status;
  }
  s.mode = Store::Mode::File;
  logInfo("Preferences: ", s.file->path(), " (", s.entries.size(), " entries)");
  return status;
}

Status PrefsStore::openDefault() {
  const std::string directory = defaultDirectory();
  if (directory.empty()) {
    useMemory();
    const Status status = Status::failure("no data directory: HEROCITY_DATA_DIR, XDG_DATA_HOME and HOME are unset");
    logError("Preferences: ", status.error, "; using an in-memory store");
    return status;
  }
  return openAt(directory);
}

void PrefsStore::useMemory() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.shut();
  s.mode = Store::Mode::Memory;
}

void PrefsStore::endFrame() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.flush(kFrameBusyTimeoutMs, "end of frame");
}

void PrefsStore::close() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.shut();
}

bool PrefsStore::heldByAnotherGame() {
  std::lock_guard lock(store().mutex);
  return store().heldByAnother;
}

std::vector<std::pair<std::string, int>> PrefsStore::entries() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  std::vector<std::pair<std::string, int>> all(s.entries.begin(), s.entries.end());
  std::sort(all.begin(), all.end());
  return all;
}

std::string PrefsStore::location() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  return s.file ? s.file->path() : std::string();
}

}  // namespace hc
