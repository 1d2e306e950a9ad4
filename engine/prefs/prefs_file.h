// The SQLite file behind Prefs: opening (with repair of damaged files), loading, and
// writing batches of changes. Not thread-safe; Prefs holds the lock.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hc::prefs {

using Entries = std::unordered_map<std::string, int>;
using Changes = std::unordered_map<std::string, std::optional<int>>;   // nullopt: removed

// How an open ended, when it did not give a writable file.
enum class OpenOutcome {
  Opened,          // a file to write through
  Failed,          // nothing usable: `status` says why
  HeldByAnother,   // another running game holds the directory's lock
  ReadOnlyCopy,    // the file cannot be written: `entries` hold what it has
};

class PrefsFile {
public:
  // Takes the directory's lock (<directory>/herocity.lock, held until the file is closed),
  // opens <directory>/prefs.db, creating the directory and the file privately, and fills
  // `entries` from it. A damaged file is moved aside (logged) and a fresh one started. A file
  // that cannot be written is read as it is (ReadOnlyCopy). Returns null, with `status` and
  // `outcome` set, when there is no file to write through.
  static std::unique_ptr<PrefsFile> open(const std::string& directory, Entries& entries, Status& status,
                                         OpenOutcome& outcome);
  ~PrefsFile();
  PrefsFile(const PrefsFile&) = delete;
  PrefsFile& operator=(const PrefsFile&) = delete;

  // All of `changes` in one transaction, or none of them. Waits at most busyTimeoutMs
  // for another connection's write lock.
  Status write(const Changes& changes, int busyTimeoutMs);
  // Syncs the log and copies it into the main file, so committed data survives power loss.
  Status checkpoint();
  const std::string& path() const { return path_; }

private:
  PrefsFile(sqlite3* db, std::string path, int lockFd) : db_(db), path_(std::move(path)), lockFd_(lockFd) {}
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* erase_ = nullptr;
  std::string path_;
  int lockFd_ = -1;   // the directory's lock; closing it lets another game in
};

// Creates every missing component of `directory` with mode 0700.
Status makePrivateDirectory(const std::string& directory);

}  // namespace hc::prefs
