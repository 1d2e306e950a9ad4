// Remote configuration: named values with local defaults, fetched from an address and
// activated on demand.
//
//   RemoteConfig::setDefaults({{"Fail", "1"}});
//   RemoteConfig::fetch(std::chrono::hours(5)).then([](const FetchTask& t) {
//     if (t.isCompleted()) RemoteConfig::activateFetched();
//   });
//   bool on = RemoteConfig::getValue("Fail").asLong() == 1;
//
// A fetch runs on a worker thread (libcurl for https and http to this machine; a file address
// is read directly, a regular file only, with the same time-out) and never blocks a frame or
// the exit; continuations run on the main thread at the end of an engine frame. The
// answer is a JSON object of key to string, number or bool, at most maxBytes long; anything
// else faults the fetch and changes nothing. Fetched values are cached on disk with their time
// (<directory>/remote_config.json), so a fetch within the cache expiry of the last successful
// one is answered from the cache. Network fetches closer together than the minimum interval
// are throttled. The default address is the file shipped as assets/config/remote_values.json.
//
// Sections: values / fetch tasks / configuration info / the service.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/status.h"

namespace hc {

// ---------------------------------------------------------------- values

enum class ValueSource { Static, Default, Remote };   // Static: the service's empty value

class RemoteValue {
public:
  RemoteValue() = default;
  RemoteValue(std::string text, ValueSource source) : text_(std::move(text)), source_(source) {}
  const std::string& asString() const { return text_; }
  int64_t asLong() const;     // the text as a decimal 64-bit integer; 0 when it is not one
  double asDouble() const;    // the text as a number; 0 when it is not one
  bool asBool() const;        // "true"/"1" (any case) are true
  ValueSource source() const { return source_; }

private:
  std::string text_;
  ValueSource source_ = ValueSource::Static;
};

// ---------------------------------------------------------------- fetch tasks

enum class TaskState { Running, Completed, Faulted, Cancelled };

// A shared handle to one asynchronous operation; copies refer to the same one.
class FetchTask {
public:
  FetchTask();
  TaskState state() const;
  bool isDone() const { return state() != TaskState::Running; }
  bool isCompleted() const { return state() == TaskState::Completed; }
  bool isFaulted() const { return state() == TaskState::Faulted; }
  bool isCancelled() const { return state() == TaskState::Cancelled; }
  std::string error() const;   // why it faulted
  // Runs `continuation` on the main thread once this task is done (at the next frame end if it
  // already is). The returned task is done, with this task's outcome, after it ran.
  FetchTask then(std::function<void(const FetchTask&)> continuation) const;
  // Blocks until done (tests, tools): false on timeout. Continuations still wait for a frame.
  bool wait(std::chrono::milliseconds timeout) const;

  // Service side.
  void finish(TaskState state, std::string error = {}) const;
  struct Shared;

private:
  std::shared_ptr<Shared> shared_;
};

// ---------------------------------------------------------------- configuration info

enum class LastFetchStatus { NoFetchYet, Success, Failure, Pending };
enum class FetchFailureReason { None, Error, Throttled };

struct ConfigInfo {
  LastFetchStatus lastFetchStatus = LastFetchStatus::NoFetchYet;
  FetchFailureReason lastFailureReason = FetchFailureReason::None;
  std::chrono::system_clock::time_point fetchTime;       // of the last successful fetch
  std::chrono::system_clock::time_point throttledEndTime;
};

std::string formatTime(std::chrono::system_clock::time_point t);   // "2024-05-01 12:00:00 UTC"

// ---------------------------------------------------------------- the service

class RemoteConfig {
public:
  RemoteConfig() = delete;

  // Game side
  static void setDefaults(const std::map<std::string, std::string>& defaults);
  static FetchTask fetch(std::chrono::seconds cacheExpiry);
  static bool activateFetched();   // false when there was nothing new to activate
  static ConfigInfo info();
  static RemoteValue getValue(const std::string& key);
};

}  // namespace hc
