// Analytics service: named events with at most one parameter, queued on disk and uploaded.
//
//   AnalyticsLog::logEvent("HomePage");
//   AnalyticsLog::logEvent("spend_virtual_currency", "coins", 200);
//
// Logging only copies the event into an in-memory queue (about a microsecond, no disk, no
// network). A worker thread writes the queue to <directory>/analytics.db (SQLite, 0600) with
// each event's time and the run's session id, in batches: an event is committed within a
// second (at once on flush() and close()), with a write-ahead log that survives a killed
// process, so a crash loses at most the last second of events. One transaction per second
// keeps the whole cost of an event, the worker's included, to a few microseconds (measured in
// bench/analytics_log.cpp). When an upload address is configured, the worker posts batches
// as JSON and deletes them only once the server acknowledges them (HTTP 2xx), retrying with
// exponential back-off; failures only log.
//
// Before setDirectory()/openDefault() nothing is written: events wait in memory (the most
// recent 10,000) and go to the file once it is open.
// All calls are thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace hc {

struct AnalyticsEvent {
  std::string name;
  std::string parameter;              // "" when the event has none
  std::string text;                   // the parameter's text value
  std::optional<int32_t> number;      // the parameter's integer value, when it has one
  double time = 0;                    // seconds since the Unix epoch
};

struct AnalyticsUploadSettings {
  std::string address;                // https:// (or http:// to this machine); "" uploads nothing
  std::string key;                    // sent as a bearer token; never logged or stored
  int batchSize = 50;
  std::chrono::milliseconds timeout{10000};
  std::chrono::milliseconds firstRetry{2000};    // doubled after each failure
  std::chrono::milliseconds maxRetry{300000};
};

class AnalyticsLog {
public:
  AnalyticsLog() = delete;

  // Game side: refused (with the reason, and no event) for an empty name or parameter name.
  static Status logEvent(std::string_view name);
  static Status logEvent(std::string_view name, std::string_view parameter, std::string_view text);
  static Status logEvent(std::string_view name, std::string_view parameter, int32_t number);

  // What was logged in this run, oldest first (the most recent 10,000), kept only while
  // keepRecord is on (tests, scenario runs): a player's game keeps no such record.
  static void keepRecord(bool on);   // off by default; turning it off drops the record
  static std::vector<AnalyticsEvent> events();
  static bool logged(std::string_view name);   // an event of that name was logged this run
  static void clearEvents();   // also drops what waits in memory while no file is open
  static const std::string& sessionId();       // random, new for every run

  // Engine side
  // Opens <directory>/analytics.db (directory 0700, file 0600) and starts the worker, which
  // writes what was queued so far. The directory is the preference store's: HEROCITY_DATA_DIR,
  // else $XDG_DATA_HOME/herocity, else ~/.local/share/herocity.
  static Status setDirectory(const std::string& directory);
  static Status openDefault();
  // Settings from <assetsDir>/config/analytics.json, then HEROCITY_ANALYTICS_URL and
  // HEROCITY_ANALYTICS_KEY from the environment. A bad file logs and uploads nothing.
  static AnalyticsUploadSettings loadUploadSettings(const std::string& assetsDir);
  static Status setUpload(const AnalyticsUploadSettings& settings);   // refused: bad address
  // Waits until every event logged before the call is committed to the file (false on
  // timeout, or when no file is open).
  static bool flush(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  static std::size_t storedCount();   // events in the file not yet acknowledged by the server
  static bool uploadFailing();        // the last upload attempt failed
  // Writes what is queued, stops the worker (an upload in flight is abandoned, its events
  // stay) and closes the file, waiting at most `limit` for the worker. Events logged
  // afterwards wait in memory for the next open. False when the worker did not stop in time:
  // it is left running on the file and the process must end without static destructors.
  static bool close(std::chrono::milliseconds limit = std::chrono::seconds(5));
};

}  // namespace hc
