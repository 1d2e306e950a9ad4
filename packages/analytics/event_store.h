// The on-disk queue of analytics events: <directory>/analytics.db. Used by the worker only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/analytics.h"
#include "platform/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hc::analytics {

struct StoredEvent {
  int64_t id = 0;
  std::string session;
  AnalyticsEvent event;
};

class EventStore {
public:
  // Creates the directory (0700) and the file (0600). A file that is not a database is moved
  // aside to analytics.db.corrupt-<unix time> and a fresh one started.
  static std::unique_ptr<EventStore> open(const std::string& directory, Status& status);
  ~EventStore();
  EventStore(const EventStore&) = delete;
  EventStore& operator=(const EventStore&) = delete;

  Status append(const std::deque<AnalyticsEvent>& events, const std::string& session);   // one transaction
  std::vector<StoredEvent> oldest(int limit);
  Status remove(const std::vector<StoredEvent>& events);   // one transaction
  // Events in the file: counted once at open, then kept up to date by append and remove (a
  // count(*) after every write would read the whole table each time).
  std::size_t count() const { return count_; }
  const std::string& path() const { return path_; }

private:
  EventStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  bool prepare();
  sqlite3* db_;
  std::string path_;
  sqlite3_stmt* insert_ = nullptr;   // prepared once: every write reuses them
  sqlite3_stmt* delete_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace hc::analytics
