/*
 * Keeps integer preferences in an SQLite database that one game at a time may hold.
 * PrefsFile::open makes the directory, locks it, creates or opens prefs.db, checks it and fills
 * the caller's entries. The checks report an Attempt, whose kind decides whether the file is
 * renamed and a second round run on an empty one, or the open gives up. A file that cannot be
 * written is read into memory instead. The resulting object owns the connection, two prepared
 * statements and the lock descriptor; write() applies a batch as one transaction, and checkpoint()
 * copies the log into the main file.
 */
#include "engine/prefs/prefs_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/log.h"

namespace hc::prefs {
namespace fs = std::filesystem;

namespace {

// Applies to the checks and the load while opening; each write() then replaces it with the
// caller's own timeout, since the setting belongs to the connection.
constexpr int kOpenBusyTimeoutMs = 1000;

// Reads the global errno, so it has to be called before anything else that may change it.
std::string errnoText() { return std::error_code(errno, std::generic_category()).message(); }

// What opening found: usable, damaged (set it aside), or unusable for another reason
// (locked, unreadable, out of space): never delete or move a file for those.
struct Attempt {
  // Ok is the default, so returning {} from a check means it passed.
  enum Kind { Ok, Damaged, Failed } kind = Ok;
  std::string reason;
};

// Extended codes carry the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779, and 779 &
// 0xff is 11, SQLITE_CORRUPT. Without the mask such codes would count as Failed and the damaged
// file would stay in place.
Attempt fromSqlite(int rc, const std::string& message) {
  const int primary = rc & 0xff;
  const bool damaged = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
  return {damaged ? Attempt::Damaged : Attempt::Failed, message};
}

// Runs a fixed statement (never built from input) and collects its rows as text.
struct Rows {
  int rc = SQLITE_OK;
  std::string message;
  std::vector<std::vector<std::string>> rows;
};

Rows query(sqlite3* db, const char* sql) {
  Rows out;
  sqlite3_stmt* stmt = nullptr;
  out.rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  // A failed prepare leaves stmt null, so there is nothing to finalize on this way out.
  if (out.rc != SQLITE_OK) {
    out.message = sqlite3_errmsg(db);
    return out;
  }
  while ((out.rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    auto& row = out.rows.emplace_back();
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      // A NULL column gives a null pointer, which std::string cannot take; it becomes an empty
      // string here.
      row.emplace_back(text ? text : "");
    }
  }
  // SQLITE_DONE is folded into SQLITE_OK, so callers have one value to test. On an error the rows
  // gathered so far stay in the result, which is why callers look at rc first.
  if (out.rc == SQLITE_DONE) out.rc = SQLITE_OK;
  else out.message = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  return out;
}

// SQLite reports type names as the CREATE statement spelled them, so "text" has to match "TEXT".
bool sameWord(const std::string& a, const char* b) {
  return sqlite3_stricmp(a.c_str(), b) == 0;
}

// Reads only, so a file refused here is moved aside exactly as it was found.
Attempt checkShape(sqlite3* db, bool& exists) {
  Rows kind = query(db, "SELECT type FROM sqlite_master WHERE name = 'prefs'");
  if (kind.rc != SQLITE_OK) return fromSqlite(kind.rc, kind.message);
  exists = !kind.rows.empty();
  // No table is not damage: a newly created, empty file looks like this, and checkAndLoad then
  // makes the table.
  if (!exists) return {};
  if (kind.rows[0][0] != "table") return {Attempt::Damaged, "prefs is a " + kind.rows[0][0] + ", not a table"};
  Rows columns = query(db, "SELECT name, type, pk FROM pragma_table_info('prefs') ORDER BY cid");
  if (columns.rc != SQLITE_OK) return fromSqlite(columns.rc, columns.message);
  const auto& c = columns.rows;
  // The size test comes first and guards the indexing after it. The third field is the column's
  // place in the primary key, so "1" marks key as the first key column and "0" says value is not
  // part of it.
  const bool expected = c.size() == 2 &&
                        sameWord(c[0][0], "key") && sameWord(c[0][1], "TEXT") && c[0][2] == "1" &&
                        sameWord(c[1][0], "value") && sameWord(c[1][1], "INTEGER") && c[1][2] == "0";
  if (!expected) return {Attempt::Damaged, "table prefs does not have the columns key TEXT PRIMARY KEY, value INTEGER"};
  return {};
}

// Fills entries row by row, so an error part way leaves some of them in place; both callers clear
// the map when the result is not Ok. Skipped rows are counted and reported in one warning, and
// they stay in the file.
Attempt load(sqlite3* db, const std::string& path, Entries& entries) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return fromSqlite(rc, sqlite3_errmsg(db));
  int skipped = 0;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const sqlite3_int64 value = sqlite3_column_int64(stmt, 1);
    // SQLite integers have 64 bits and Entries holds int: 2147483648 is skipped here, where the
    // cast below would have changed its value.
    if (sqlite3_column_type(stmt, 0) != SQLITE_TEXT || sqlite3_column_type(stmt, 1) != SQLITE_INTEGER ||
        value < INT_MIN || value > INT_MAX) {
      ++skipped;
      continue;
    }
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    // The length comes from SQLite, not from a terminator, so a key with a zero byte inside is
    // kept whole. The bytes must be copied now, because the next step invalidates the pointer.
    entries[std::string(key, size_t(sqlite3_column_bytes(stmt, 0)))] = int(value);
  }
  Attempt result = rc == SQLITE_DONE ? Attempt{} : fromSqlite(rc, sqlite3_errmsg(db));
  sqlite3_finalize(stmt);
  if (skipped > 0) logWarning("Preferences: ignored ", skipped, " entries in ", path, " that are not integers");
  return result;
}

// The order matters: the integrity check and checkShape only read, and they must pass before
// journal_mode, which can write to the file, and CREATE TABLE. That way a file about to be set
// aside has not been altered first.
Attempt checkAndLoad(sqlite3* db, const std::string& path, Entries& entries) {
  Rows check = query(db, "PRAGMA integrity_check");
  if (check.rc != SQLITE_OK) return fromSqlite(check.rc, check.message);
  // A sound database answers with the single row "ok"; otherwise the rows describe problems, and
  // the first one becomes the reason.
  if (check.rows.empty() || check.rows[0][0] != "ok") {
    std::string first = check.rows.empty() ? std::string("no result") : check.rows[0][0];
    std::replace(first.begin(), first.end(), '\n', ' ');   // one log line per report
    return {Attempt::Damaged, "integrity check: " + first};
  }
  bool exists = false;
  if (Attempt shape = checkShape(db, exists); shape.kind != Attempt::Ok) return shape;

  Rows mode = query(db, "PRAGMA journal_mode = WAL");
  if (mode.rc != SQLITE_OK) return fromSqlite(mode.rc, mode.message);
  if (mode.rows.empty() || !sameWord(mode.rows[0][0], "wal")) {
    // Still durable against a killed process in rollback-journal mode, only slower.
    logWarning("Preferences: ", path, " cannot use write-ahead logging here; using a rollback journal");
  }
  // With a write-ahead log, NORMAL does not sync at each commit. A power cut can therefore lose
  // the latest commits without corrupting the file, and checkpoint() is what makes them last.
  Rows sync = query(db, "PRAGMA synchronous = NORMAL");
  if (sync.rc != SQLITE_OK) return fromSqlite(sync.rc, sync.message);
  if (!exists) {
    Rows made = query(db, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    if (made.rc != SQLITE_OK) return fromSqlite(made.rc, made.message);
  }
  return load(db, path, entries);
}

Attempt openDatabase(const std::string& path, sqlite3*& out, Entries& entries) {
  sqlite3* db = nullptr;
  // There is no SQLITE_OPEN_CREATE, so the file must exist already; createPrivateFile runs just
  // before. SQLite reads the header lazily, so content that is not a database shows up in the
  // first query, not here.
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // A failed open usually still hands back a connection that must be closed; closing a null one
    // does nothing. The message is copied first because it belongs to the connection.
    sqlite3_close_v2(db);
    return {Attempt::Failed, message};
  }
  sqlite3_extended_result_codes(db, 1);
  // Leave a damaged file exactly as found while it is being checked.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_busy_timeout(db, kOpenBusyTimeoutMs);
  Attempt result = checkAndLoad(db, path, entries);
  if (result.kind != Attempt::Ok) {
    // The load may have stopped half way, and the next round or the caller must not see its
    // entries.
    entries.clear();
    sqlite3_close_v2(db);
    return result;
  }
  // Checkpointing at close is turned on again now that the file is accepted, so the destructor's
  // close can fold the log into it.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  out = db;
  return result;
}

// The file is made by us, not by SQLite, so it is private whatever the umask says;
// SQLite gives the -wal and -shm files the main file's mode.
Status createPrivateFile(const std::string& path, int& openError) {
  // Without O_TRUNC an existing file keeps its content, and O_NOFOLLOW refuses a symbolic link as
  // the last component. The descriptor is closed before SQLite opens the same file: POSIX locks
  // belong to the process, and closing any descriptor of a file drops those it holds there.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // Kept apart from the Status so that open() can tell a file without write permission from other
  // faults; it stays 0 when the open worked and a later check failed.
  openError = fd < 0 ? errno : 0;
  if (fd < 0) return Status::failure(concat("cannot open preference file ", path, ": ", errnoText()));
  struct stat info {};
  Status result;
  if (::fstat(fd, &info) != 0) result = Status::failure(concat("cannot read preference file ", path, ": ", errnoText()));
  else if (!S_ISREG(info.st_mode)) result = Status::failure(concat("preference file ", path, " is not a regular file"));
  else if ((info.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
  ::close(fd);
  return result;
}

// Covers side files that already existed with a wider mode. ENOENT is normal, as a rollback
// journal uses neither of them.
void restrictSideFiles(const std::string& path) {
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string side = path + suffix;
    if (::chmod(side.c_str(), 0600) != 0 && errno != ENOENT) {
      logWarning("Preferences: cannot make ", side, " private: ", errnoText());
    }
  }
}

// Uses lstat, so a dangling symbolic link also counts as a name already taken.
bool pathExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

Status moveAside(const std::string& path, std::string& aside) {
  const std::string base = concat(path, ".corrupt-", static_cast<long long>(std::time(nullptr)));
  aside = base;
  // rename() silently replaces an existing target, so a free name is found first, for the log as
  // well as the file. A second damaged file in the same second gets "-2", the next "-3".
  for (int n = 2; pathExists(aside) || pathExists(aside + "-wal"); ++n) aside = concat(base, "-", n);
  // The main file goes first: if this fails, nothing has been moved and the caller stops without
  // starting a new store.
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    return Status::failure(concat("preference file ", path, " is damaged and cannot be moved aside: ", errnoText()));
  }
  // The log goes with its file so the copy opens as it was; the -shm index is rebuilt from the log.
  const std::string wal = path + "-wal";
  // A missing log is normal; any other failure is only logged, since the main file has already
  // been moved.
  if (::rename(wal.c_str(), (aside + "-wal").c_str()) != 0 && errno != ENOENT) {
    logWarning("Preferences: cannot move ", wal, " aside: ", errnoText());
  }
  ::unlink((path + "-shm").c_str());
  return Status::success();
}

// The directory's lock: one running game per data directory, so that two never write over
// each other's coins. flock() is released by the kernel when the process ends, however it ends.
// -1 with `held` when another game has it; -1 without it when the directory is read-only
// (nothing can be written there, so nothing needs guarding).
int takeDirectoryLock(const std::string& directory, bool& held, std::string& holder, Status& status) {
  held = false;
  const std::string path = directory + "/herocity.lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (errno != EACCES && errno != EROFS && errno != EPERM)
      status = Status::failure(concat("cannot open the lock file ", path, ": ", errnoText()));
    return -1;
  }
  // The lock belongs to this open file, not to the process, so a second open of the same directory
  // conflicts even within one game. PrefsStore::openAt therefore closes its old store before it
  // opens the next.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, because the calls below may overwrite errno.
    const int error = errno;
    if (error == EWOULDBLOCK) {
      held = true;
      // Zero-filled and read one byte short, so the text ends in a zero whatever the file holds.
      char text[32] = {};
      if (::pread(fd, text, sizeof text - 1, 0) > 0) holder = text;
      while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
    } else {
      status = Status::failure(concat("cannot lock ", path, ": ", std::strerror(error)));
    }
    ::close(fd);
    return -1;
  }
  // Who holds it, for the message another start gives.
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Truncating first keeps old digits from showing: "678\n" written over "12345\n" would leave
  // "678\n5\n".
  if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // Only the message loses its process number.
  }
  // The caller must keep this descriptor open for as long as it uses the directory; closing it
  // releases the lock.
  return fd;
}

// A file that cannot be written (read-only file or directory, read-only file system): its
// entries are read as they are, changing nothing on disk, not even the log files.
Status readOnlyCopy(const std::string& path, Entries& entries) {
  entries.clear();
  for (const char* uri : {"file:%s?mode=ro", "file:%s?immutable=1"}) {
    sqlite3* db = nullptr;
    char* name = sqlite3_mprintf(uri, path.c_str());
    const int rc = sqlite3_open_v2(name, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, nullptr);
    sqlite3_free(name);
    Attempt result{Attempt::Failed, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
    if (rc == SQLITE_OK) {
      Rows check = query(db, "PRAGMA quick_check");
      bool exists = false;
      // A WAL file needs its index beside it, which a read-only folder cannot hold: the second
      // try reads the file as immutable.
      if (check.rc != SQLITE_OK) result = {Attempt::Failed, check.message};
      else if (check.rows.empty() || check.rows[0][0] != "ok") result = {Attempt::Damaged, "integrity check failed"};
      else result = checkShape(db, exists);
      if (result.kind == Attempt::Ok && exists) result = load(db, path, entries);
    }
    sqlite3_close_v2(db);
    if (result.kind == Attempt::Ok) return Status::success();
    // A load that broke off must not leave its rows for the second try or for the caller.
    entries.clear();
    if (result.kind == Attempt::Damaged) return Status::failure(result.reason);
  }
  return Status::failure("cannot be read");
}

// Does not follow links, so a symbolic link is not taken for the preference file.
bool isRegularFile(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// Walks the path from its root: "/a/b" checks "/", "/a" and "/a/b" in turn. Directories that
// already exist keep their mode; those made here get 0700.
Status makePrivateDirectory(const std::string& directory) {
  fs::path current;
  for (const fs::path& part : fs::path(directory)) {
    current /= part;
    if (part.empty()) continue;   // a trailing separator
    struct stat info {};
    if (::stat(current.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) {
        return Status::failure(concat("cannot create preference directory ", directory, ": ", current.string(),
                                      " is not a directory"));
      }
      continue;
    }
    if (errno != ENOENT || ::mkdir(current.c_str(), 0700) != 0) {
      // Something else created the directory between stat() and mkdir(), which serves just as
      // well.
      if (errno == EEXIST) continue;
      return Status::failure(concat("cannot create preference directory ", directory, ": ", errnoText()));
    }
    ::chmod(current.c_str(), 0700);   // mkdir's mode is narrowed by the umask; make it exact
  }
  return Status::success();
}

std::unique_ptr<PrefsFile> PrefsFile::open(const std::string& directory, Entries& entries, Status& status,
                                           OpenOutcome& outcome) {
  entries.clear();
  outcome = OpenOutcome::Failed;
  if (directory.empty()) {
    status = Status::failure("no preference directory given");
    return nullptr;
  }
  std::error_code ec;
  // Made absolute once, so path() and the files opened from it do not depend on a later change of
  // working directory.
  const fs::path dir = fs::absolute(directory, ec).lexically_normal();
  if (ec) {
    status = Status::failure(concat("cannot resolve preference directory ", directory, ": ", ec.message()));
    return nullptr;
  }
  status = makePrivateDirectory(dir.string());
  if (!status) return nullptr;

  bool held = false;
  std::string holder;
  const int lockFd = takeDirectoryLock(dir.string(), held, holder, status);
  if (held) {
    outcome = OpenOutcome::HeldByAnother;
    status = Status::failure(concat("the game is already running with its data in ", dir.string(),
                                    holder.empty() ? std::string() : " (process " + holder + ")"));
    return nullptr;
  }
  // A descriptor of -1 with a good status is the read-only directory case; it goes on without a
  // lock, towards the read-only copy below.
  if (!status) return nullptr;
  struct LockGuard {   // released on every way out but success
    int fd;
    ~LockGuard() { if (fd >= 0) ::close(fd); }
  } lock{lockFd};

  const std::string path = (dir / "prefs.db").string();
  // At most two rounds: the second runs after a damaged file was moved aside and starts from the
  // empty file createPrivateFile makes.
  for (int round = 0;; ++round) {
    int openError = 0;
    status = createPrivateFile(path, openError);
    if (!status && (openError == EACCES || openError == EROFS || openError == EPERM) && isRegularFile(path)) {
      const Status read = readOnlyCopy(path, entries);
      if (read) {
        outcome = OpenOutcome::ReadOnlyCopy;
        // The status is a failure even though entries are filled, because there is no file to
        // write through; the caller tells this case apart by outcome.
        status = Status::failure(concat(path, " cannot be written (", status.error, ")"));
      } else {
        status = Status::failure(concat("preference file ", path, " cannot be written or read: ", read.error));
      }
      return nullptr;
    }
    if (!status) return nullptr;
    sqlite3* db = nullptr;
    const Attempt attempt = openDatabase(path, db, entries);
    if (attempt.kind == Attempt::Ok) {
      // From here the object owns both the connection and the lock. The guard must let go of the
      // descriptor, or it would be closed twice.
      std::unique_ptr<PrefsFile> file(new PrefsFile(db, path, lock.fd));
      lock.fd = -1;
      const int upsert = sqlite3_prepare_v3(
          db, "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
          -1, SQLITE_PREPARE_PERSISTENT, &file->upsert_, nullptr);
      const int erase = sqlite3_prepare_v3(db, "DELETE FROM prefs WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT,
                                           &file->erase_, nullptr);
      if (upsert != SQLITE_OK || erase != SQLITE_OK) {
        status = Status::failure(concat("cannot use preference file ", path, ": ", sqlite3_errmsg(db)));
        // Returning destroys file, which closes the connection and releases the lock, so only the
        // loaded entries need clearing.
        entries.clear();
        return nullptr;
      }
      restrictSideFiles(path);
      status = Status::success();
      outcome = OpenOutcome::Opened;
      return file;
    }
    // A fresh file that still fails to open is not damage; stop rather than loop.
    if (attempt.kind == Attempt::Failed || round > 0) {
      status = Status::failure(concat("cannot open preference file ", path, ": ", attempt.reason));
      return nullptr;
    }
    std::string aside;
    status = moveAside(path, aside);
    if (!status) return nullptr;
    logError("Preference file ", path, " is damaged (", attempt.reason, "); moved it to ", aside,
             " and started a fresh store");
  }
}

// Statements go first, because sqlite3_close_v2 puts off the real close while any are left. The
// lock goes last, so another game cannot enter before the log is folded in. Finalizing a null
// statement, left by a failed prepare, does nothing.
PrefsFile::~PrefsFile() {
  sqlite3_finalize(upsert_);
  sqlite3_finalize(erase_);
  sqlite3_close_v2(db_);   // the last connection checkpoints the log into the file
  if (lockFd_ >= 0) ::close(lockFd_);
}

Status PrefsFile::write(const Changes& changes, int busyTimeoutMs) {
  sqlite3_busy_timeout(db_, busyTimeoutMs);
  // The message arrives as a copy made before the rollback, which would replace the connection's
  // error text. Some errors make SQLite roll back by itself; autocommit is then on again and a
  // second ROLLBACK would fail.
  auto fail = [&](const char* what, std::string message) {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return Status::failure(concat(what, ": ", message));
  };
  // IMMEDIATE takes the write lock at the start, so any wait for another writer happens here,
  // before an entry has been touched.
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return fail("cannot start a transaction", sqlite3_errmsg(db_));
  }
  for (const auto& [key, value] : changes) {
    sqlite3_stmt* stmt = value ? upsert_ : erase_;
    // SQLITE_STATIC makes no copy of the key. That holds because changes outlives the step, and
    // the binding is cleared before the loop moves on.
    sqlite3_bind_text(stmt, 1, key.data(), int(key.size()), SQLITE_STATIC);
    if (value) sqlite3_bind_int(stmt, 2, *value);
    const int rc = sqlite3_step(stmt);
    // Taken before the reset, which could change the connection's error text.
    std::string message = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE) return fail("cannot write an entry", message);
  }
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return fail("cannot commit", sqlite3_errmsg(db_));
  }
  return Status::success();
}

// PASSIVE copies what it can without waiting for readers or writers, so it may succeed with part
// of the log still to be copied. With a rollback journal it has nothing to do.
Status PrefsFile::checkpoint() {
  const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc != SQLITE_OK) return Status::failure(concat("cannot sync ", path_, ": ", sqlite3_errmsg(db_)));
  return Status::success();
}

}  // namespace hc::prefs
