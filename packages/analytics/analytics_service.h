// The engine's side of analytics: the file, the upload settings, flushing and closing, and
// what tests and scenarios read back. Game code uses platform/analytics.h only.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/analytics.h"
#include "platform/status.h"

namespace hc {

struct AnalyticsUploadSettings {
  std::string address;                // https:// (or http:// to this machine); "" uploads nothing
  std::string key;                    // sent as a bearer token; never logged or stored
  int batchSize = 50;
  std::chrono::milliseconds timeout{10000};
  std::chrono::milliseconds firstRetry{2000};    // doubled after each failure
  std::chrono::milliseconds maxRetry{300000};
};

class AnalyticsService {
public:
  AnalyticsService() = delete;
  // What was logged in this run, oldest first (the most recent 10,000), kept only while
  // keepRecord is on (tests, scenario runs): a player's game keeps no such record.
  static void keepRecord(bool on);   // off by default; turning it off drops the record
  static std::vector<AnalyticsEvent> events();
  static bool logged(std::string_view name);   // an event of that name was logged this run
  static void clearEvents();   // also drops what waits in memory while no file is open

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
