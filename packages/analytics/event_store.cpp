/*
 * Keeps analytics events in an SQLite table until the caller removes them. Opening creates the
 * directory and file, sets up the connection and hands out a store only once the rows are counted
 * and the two write statements compiled. Events then go in through append, come out in id order
 * through oldest, and leave through remove, which needs the ids that oldest returned. Both writes
 * run in one transaction and touch the cached count only after a commit. They share the compiled
 * statements, so calls on one store must not overlap.
 */
#include "packages/analytics/event_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/log.h"

namespace hc::analytics {
namespace {

// AUTOINCREMENT keeps SQLite from reusing the id of a deleted row, so an id a caller still holds
// cannot come to mean a newer event. Only number may be NULL, which stands for an event without a
// number.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS events ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " time REAL NOT NULL,"
    " session TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " parameter TEXT NOT NULL DEFAULT '',"
    " text TEXT NOT NULL DEFAULT '',"
    " number INTEGER)";

// A prepared statement that finalises itself.
class Statement {
public:
  // If compiling fails, s_ stays null, which sqlite3_finalize accepts, so the destructor needs no
  // check. Callers test ok() before stepping.
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Statement() { sqlite3_finalize(s_); }
  bool ok() const { return rc_ == SQLITE_OK; }
  sqlite3_stmt* get() const { return s_; }

private:
  sqlite3_stmt* s_ = nullptr;
  int rc_;
};

// sqlite3_errmsg describes the latest failed call on this connection, so this has to run before
// another call replaces the message.
Status failure(sqlite3* db, const char* what) {
  return Status::failure(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Runs the pieces of a write inside one transaction; rolls back when one fails.
template <class F> Status inTransaction(sqlite3* db, F&& body) {
  // IMMEDIATE takes the write lock at the start, so a competing writer makes this line fail and
  // not a statement halfway through the body.
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return failure(db, "begin");
  Status s = body();
  // The commit error is turned into text before ROLLBACK runs, since that call would overwrite the
  // connection's message.
  if (s && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) s = failure(db, "commit");
  if (!s) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return s;
}

// Returns null with status filled in on failure. damaged is set only when SQLite reports a file
// that is corrupt or no database; a lock or permission problem leaves it false, so the caller does
// not move a good file aside.
sqlite3* openFile(const std::string& path, Status& status, bool& damaged) {
  damaged = false;
  // Made 0600 before SQLite sees it; SQLite gives its journal files the same mode.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    status = Status::failure("cannot create " + path + ": " + std::strerror(errno));
    return nullptr;
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  sqlite3* db = nullptr;
  // There is no CREATE flag because the file exists by now; SQLite takes an empty file as an empty
  // database.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    status = Status::failure("cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
    // SQLite usually hands back a handle even when opening fails, and it must be closed; closing
    // null does nothing.
    sqlite3_close_v2(db);
    return nullptr;
  }
  // Waits up to a second for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(db, 1000);
  // WAL with NORMAL sync: a commit survives the process being killed; only a power cut may
  // take the last few, which is fine for analytics.
  if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    // Opening does not read the file's contents, so a damaged file first shows up in the
    // statements above. The code and message must be read before the handle is closed.
    const int code = sqlite3_errcode(db);
    damaged = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
    status = Status::failure(path + ": " + sqlite3_errmsg(db));
    sqlite3_close_v2(db);
    return nullptr;
  }
  return db;
}

}  // namespace

std::unique_ptr<EventStore> EventStore::open(const std::string& directory, Status& status) {
  status = Status::success();
  if (directory.empty()) {
    status = Status::failure("no data directory");
    return nullptr;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(directory, ec)) {
    std::filesystem::create_directories(directory, ec);
    if (ec) {
      status = Status::failure("cannot create " + directory + ": " + ec.message());
      return nullptr;
    }
    ::chmod(directory.c_str(), 0700);
  }
  const std::string path = directory + "/analytics.db";
  bool damaged = false;
  sqlite3* db = openFile(path, status, damaged);
  if (!db && damaged) {
    // Not a database (or damaged beyond use): keep it for inspection, start afresh.
    const std::string aside = path + ".corrupt-" + std::to_string(std::time(nullptr));
    std::filesystem::rename(path, aside, ec);
    // These side files belong to the database just moved away and must not be applied to the new
    // one of the same name.
    std::filesystem::remove(path + "-wal", ec);
    std::filesystem::remove(path + "-shm", ec);
    logError("Analytics: ", status.error, "; moved to ", aside, " and started a new queue");
    status = Status::success();
    // There is only one second attempt; if it fails too, its status is what the caller sees.
    db = openFile(path, status, damaged);
  }
  if (!db) return nullptr;
  // From here the store owns the connection. When prepare fails, the message is read while the
  // store still lives, and returning then closes the handle.
  std::unique_ptr<EventStore> store(new EventStore(db, path));
  if (!store->prepare()) {
    status = failure(db, path.c_str());
    return nullptr;
  }
  return store;
}

// Needs the table to exist already. Statements compiled before a failure are released by the
// destructor.
bool EventStore::prepare() {
  Statement c(db_, "SELECT count(*) FROM events");
  if (!c.ok() || sqlite3_step(c.get()) != SQLITE_ROW) return false;
  count_ = std::size_t(sqlite3_column_int64(c.get(), 0));
  return sqlite3_prepare_v3(db_, "INSERT INTO events (time, session, name, parameter, text, number) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                            -1, SQLITE_PREPARE_PERSISTENT, &insert_, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v3(db_, "DELETE FROM events WHERE id = ?1", -1, SQLITE_PREPARE_PERSISTENT, &delete_,
                            nullptr) == SQLITE_OK;
}

EventStore::~EventStore() {
  sqlite3_finalize(insert_);
  sqlite3_finalize(delete_);
  sqlite3_close_v2(db_);
}

// A failed call leaves none of the batch in the file, so the same events can be passed again
// without duplicates.
Status EventStore::append(const std::deque<AnalyticsEvent>& events, const std::string& session) {
  const Status written = inTransaction(db_, [&]() -> Status {
    for (const AnalyticsEvent& e : events) {
      sqlite3_stmt* s = insert_;
      // A statement that has been stepped must be reset before new values can be bound.
      sqlite3_reset(s);
      sqlite3_bind_double(s, 1, e.time);
      // SQLITE_STATIC makes SQLite keep the pointer and not a copy, so the strings must stay
      // unchanged until the step below is done.
      sqlite3_bind_text(s, 2, session.data(), int(session.size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 3, e.name.data(), int(e.name.size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 4, e.parameter.data(), int(e.parameter.size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 5, e.text.data(), int(e.text.size()), SQLITE_STATIC);
      if (e.number) sqlite3_bind_int(s, 6, *e.number);
      else sqlite3_bind_null(s, 6);
      if (sqlite3_step(s) != SQLITE_DONE) {
        sqlite3_reset(s);
        return failure(db_, "insert");
      }
    }
    sqlite3_reset(insert_);
    return Status::success();
  });
  if (written) count_ += events.size();
  return written;
}

// Rows stay in the table until remove is called. An empty result means no rows or a query that
// could not run.
std::vector<StoredEvent> EventStore::oldest(int limit) {
  std::vector<StoredEvent> out;
  Statement select(db_, "SELECT id, time, session, name, parameter, text, number FROM events ORDER BY id LIMIT ?1");
  if (!select.ok()) return out;
  sqlite3_bind_int(select.get(), 1, limit);
  auto text = [&](int column) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), column));
    return std::string(p ? p : "");
  };
  while (sqlite3_step(select.get()) == SQLITE_ROW) {
    StoredEvent row;
    row.id = sqlite3_column_int64(select.get(), 0);
    row.event.time = sqlite3_column_double(select.get(), 1);
    row.session = text(2);
    row.event.name = text(3);
    row.event.parameter = text(4);
    row.event.text = text(5);
    if (sqlite3_column_type(select.get(), 6) != SQLITE_NULL) row.event.number = sqlite3_column_int(select.get(), 6);
    out.push_back(std::move(row));
  }
  return out;
}

Status EventStore::remove(const std::vector<StoredEvent>& events) {
  std::size_t removed = 0;
  const Status done = inTransaction(db_, [&]() -> Status {
    for (const StoredEvent& e : events) {
      sqlite3_reset(delete_);
      sqlite3_bind_int64(delete_, 1, e.id);
      if (sqlite3_step(delete_) != SQLITE_DONE) {
        sqlite3_reset(delete_);
        return failure(db_, "delete");
      }
      // Counts rows really deleted: of three ids with one already gone, removed ends at 2.
      removed += std::size_t(sqlite3_changes(db_));
    }
    sqlite3_reset(delete_);
    return Status::success();
  });
  // The clamp keeps the unsigned count from wrapping below zero.
  if (done) count_ -= std::min(count_, removed);
  return done;
}

}  // namespace hc::analytics
