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
// Before the engine opens the file nothing is written: events wait in memory (the most recent
// 10,000) and go to the file once it is open.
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

class AnalyticsLog {
public:
  AnalyticsLog() = delete;

  // Game side: refused (with the reason, and no event) for an empty name or parameter name.
  static Status logEvent(std::string_view name);
  static Status logEvent(std::string_view name, std::string_view parameter, std::string_view text);
  static Status logEvent(std::string_view name, std::string_view parameter, int32_t number);

  static const std::string& sessionId();       // random, new for every run
};

}  // namespace hc
