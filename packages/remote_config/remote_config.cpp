// Remote configuration: defaults, a cached and throttled fetch on a worker thread, activation.
#include "platform/remote_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "packages/analytics/http_client.h"
#include "engine/core/data_file.h"
#include "platform/log.h"
#include "platform/reflect.h"
#include "packages/remote_config/remote_config_service.h"
#include "platform/engine.h"

namespace hc {
namespace remote_detail {
void dropCompletions();   // fetch_task.cpp
}
namespace {

using SystemClock = std::chrono::system_clock;
using Values = std::map<std::string, std::string>;

// A set of fetched values and the wall-clock time they arrived. The time is saved to disk and
// compared again in later runs, which a steady clock would not allow.
struct Cached {
  Values values;
  SystemClock::time_point time;
};

// The single state behind the whole API. `mutex` guards all of it except the atomic `cancel` and
// `workerRunning`, which has `workerMutex`; where both locks are held, `mutex` is taken first. A
// finished fetch only fills `fetched`, so getValue() keeps its answers until activateFetched()
// moves them to `active`.
struct Service {
  std::mutex mutex;
  Values defaults;
  Values active;
  std::optional<Values> fetched;            // waiting for activation
  ConfigInfo info;
  RemoteConfigSettings settings;
  std::string directory;                    // of the cache file; "" in memory only
  std::optional<Cached> cache;              // the last successful answer
  bool cacheRead = false;
  std::optional<SystemClock::time_point> lastNetworkFetch;
  std::thread worker;
  // Its own lock: fetch() joins a finished worker while holding `mutex`.
  std::mutex workerMutex;
  bool workerRunning = false;               // until the worker's last statement
  std::condition_variable workerEnded;
  std::optional<FetchTask> inFlight;
  std::atomic<bool> cancel{false};

  // A worker left by a failed stop() is detached, so nothing waits for it here; otherwise
  // stop() has joined it already.
  ~Service() {
    // Raised before the join so that a transfer watching the flag can end early instead of holding
    // up the exit.
    cancel = true;
    if (worker.joinable()) worker.join();
  }
};

Service& service() {
  static Service s;
  return s;
}

std::string cachePath(const std::string& directory) { return directory + "/remote_config.json"; }

// A JSON object of key to string, number or bool: what a fetch answers.
std::optional<Values> parseValues(const nlohmann::json& j, std::string& problem) {
  if (!j.is_object()) {
    problem = "the answer is not a JSON object";
    return std::nullopt;
  }
  Values out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const nlohmann::json& v = it.value();
    if (v.is_string()) out[it.key()] = v.get<std::string>();
    else if (v.is_boolean()) out[it.key()] = v.get<bool>() ? "true" : "false";
    else if (v.is_number_integer()) out[it.key()] = v.dump();
    else if (v.is_number()) {
      // Seventeen significant digits let a double be read back exactly: 0.1 becomes
      // "0.10000000000000001" and 3.0 becomes "3". Integers were caught above and printed by
      // dump(), so large ones lose no digits on the way through a double.
      std::ostringstream text;
      text.precision(17);
      text << v.get<double>();
      out[it.key()] = text.str();
    } else {
      // One null, array or nested object rejects the whole answer, so a partly read set of values
      // is never returned.
      problem = "the value of \"" + it.key() + "\" is not a string, number or bool";
      return std::nullopt;
    }
  }
  return out;
}

// Called with `mutex` held. The flag is set before reading, so a missing or damaged file is tried
// once per directory and not again on every fetch.
void readCache(Service& s) {
  if (s.cacheRead || s.directory.empty()) return;
  s.cacheRead = true;
  bool missing = false;
  Result<std::string> text = readFileText(cachePath(s.directory), fileLimit::kCache, &missing);
  if (missing) return;
  if (!text) {
    logWarning("RemoteConfig: ", text.error(), "; the cache is ignored");
    return;
  }
  // With exceptions turned off, broken JSON gives a discarded value. That is not an object, so it
  // ends at the warning below.
  const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  std::string problem;
  if (j.is_object() && j.contains("fetchTime") && j["fetchTime"].is_number() && j.contains("values")) {
    if (auto values = parseValues(j["values"], problem)) {
      const auto since = std::chrono::duration<double>(j["fetchTime"].get<double>());
      s.cache = Cached{std::move(*values), SystemClock::time_point(std::chrono::duration_cast<SystemClock::duration>(since))};
      return;
    }
  }
  logWarning("RemoteConfig: ", cachePath(s.directory), " is not a cache file; it is ignored");
}

// Written to a temporary file and renamed, so a crash leaves the old cache or the new one.
void writeCache(const std::string& directory, const Cached& cache) {
  if (directory.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  const std::string path = cachePath(directory);
  const std::string temp = path + ".tmp";
  const nlohmann::json j = {
      {"fetchTime", std::chrono::duration<double>(cache.time.time_since_epoch()).count()},
      {"values", cache.values}};
  // Text that is not valid UTF-8 gets replacement characters. The default handler would throw, and
  // an exception leaving the worker thread ends the process.
  const std::string text = j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  // close() can report a late write error, so the rename needs both it and a complete write to
  // succeed. A short write counts as a failure too.
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  if (ok) std::filesystem::rename(temp, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    logWarning("RemoteConfig: the fetched values could not be cached in ", path);
  }
}

std::string defaultAddress() {
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::absolute(Assets::root() + "/config/remote_values.json", ec);
  return "file://" + file.lexically_normal().string();
}

std::string addressOf(const Service& s) { return s.settings.address.empty() ? defaultAddress() : s.settings.address; }

// Body of the worker thread. The order matters: record the result under the lock, write the cache
// file, finish the task, and only then declare the worker ended.
void runFetch(FetchTask task, net::Request request, std::string directory) {
  Service& s = service();
  const net::Response response = net::perform(request);
  std::optional<Values> values;
  std::string problem;
  bool throttled = false;
  // Tested before anything else, so a cancel that arrives after a complete transfer still discards
  // the answer.
  if (response.aborted || s.cancel) {
    problem = "cancelled";
  } else if (!response.transferred) {
    problem = response.error;
  } else if (response.status == 429) {
    throttled = true;
    problem = "the server asks to fetch less often (HTTP 429)";
  } else if (!response.ok()) {
    problem = "HTTP " + std::to_string(response.status);
  } else {
    // Any type is read as JSON (servers label it loosely); the label helps when it is not.
    if (response.status != 0)
      logInfo("RemoteConfig: answer from ", net::printableAddress(request.address), " is ",
              response.contentType.empty() ? "of no declared type" : response.contentType);
    const nlohmann::json j = nlohmann::json::parse(response.body, nullptr, false);
    if (j.is_discarded()) problem = "the answer is not valid JSON";
    else values = parseValues(j, problem);
  }

  const bool cancelled = problem == "cancelled";
  const bool succeeded = values.has_value();
  std::optional<Cached> toCache;
  {
    std::lock_guard lock(s.mutex);
    // Cleared together with the status, so a later fetch() starts afresh. After this block the
    // worker does not take `mutex` again, which is what lets fetch() join it while holding that
    // lock.
    s.inFlight.reset();
    if (values) {
      const auto now = SystemClock::now();
      s.fetched = *values;
      s.cache = Cached{std::move(*values), now};
      // A copy, so that the disk is written without the lock and getValue() does not wait for it.
      toCache = s.cache;
      s.info.lastFetchStatus = LastFetchStatus::Success;
      s.info.lastFailureReason = FetchFailureReason::None;
      s.info.fetchTime = now;
    } else {
      // A cancelled fetch is recorded as a failure as well; only the task's own state tells the
      // two apart.
      s.info.lastFetchStatus = LastFetchStatus::Failure;
      s.info.lastFailureReason = throttled ? FetchFailureReason::Throttled : FetchFailureReason::Error;
      if (throttled) s.info.throttledEndTime = SystemClock::now() + s.settings.minimumFetchInterval;
    }
  }
  if (toCache) writeCache(directory, *toCache);
  if (succeeded) {
    task.finish(TaskState::Completed);
  } else if (cancelled) {
    task.finish(TaskState::Cancelled, problem);
  } else {
    logWarning("RemoteConfig: fetch from ", net::printableAddress(request.address), " failed: ", problem);
    task.finish(TaskState::Faulted, problem);
  }
  std::lock_guard lock(s.workerMutex);
  // Comes after finish() has queued the continuations, so once waitForFetch() returns true the
  // next delivery will run them.
  s.workerRunning = false;
  s.workerEnded.notify_all();
}

// The whole text must be one number in range. from_chars takes no leading plus, so it is skipped
// here: "+42" gives 42, while "", "+", "42x" and "99999999999999999999" fail.
bool parseLong(const std::string& text, int64_t& out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [p, ec] = std::from_chars(begin, end, out);
  return ec == std::errc() && p == end && begin != end;
}

}  // namespace

// ---------------------------------------------------------------- values

int64_t RemoteValue::asLong() const {
  int64_t v = 0;
  return parseLong(text_, v) ? v : 0;
}

double RemoteValue::asDouble() const {
  double v = 0;
  const char* begin = text_.data();
  const char* end = begin + text_.size();
  auto [p, ec] = std::from_chars(begin, end, v);
  // "1e999" is out of range and "inf" parses but is not finite; both give 0, as does trailing
  // text.
  return ec == std::errc() && p == end && std::isfinite(v) ? v : 0;
}

bool RemoteValue::asBool() const {
  std::string t;
  // tolower() is undefined for negative values, which a plain char can hold for bytes above 127.
  for (char c : text_) t += char(std::tolower(static_cast<unsigned char>(c)));
  return t == "true" || t == "1";
}

std::string formatTime(SystemClock::time_point t) {
  const std::time_t seconds = SystemClock::to_time_t(t);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

// ---------------------------------------------------------------- the service

void RemoteConfig::setDefaults(const std::map<std::string, std::string>& defaults) {
  std::lock_guard lock(service().mutex);
  service().defaults = defaults;
}

// Joins a running fetch, else answers from a fresh cache, else refuses when throttled or the
// address is bad, and only then starts a worker. Cache hits and refusals return a task that is
// already finished; a continuation attached to it still waits for the next delivery.
FetchTask RemoteConfig::fetch(std::chrono::seconds cacheExpiry) {
  Service& s = service();
  std::lock_guard lock(s.mutex);
  FetchTask task;
  if (s.inFlight) return *s.inFlight;   // one fetch at a time: join the one under way
  readCache(s);
  const auto now = SystemClock::now();
  // With an expiry of 3600 s, values cached 600 s ago are used without the network; an expiry of 0
  // always goes past the cache. The second test rejects a cache time in the future, as after the
  // clock was set back.
  if (s.cache && now - s.cache->time < cacheExpiry && now >= s.cache->time) {
    s.fetched = s.cache->values;
    s.info.lastFetchStatus = LastFetchStatus::Success;
    s.info.lastFailureReason = FetchFailureReason::None;
    s.info.fetchTime = s.cache->time;
    task.finish(TaskState::Completed);
    return task;
  }
  // With an interval of 60 s and a network fetch begun 20 s ago, this one fails and reports an end
  // time 40 s ahead.
  if (s.lastNetworkFetch && now - *s.lastNetworkFetch < s.settings.minimumFetchInterval) {
    s.info.lastFetchStatus = LastFetchStatus::Failure;
    s.info.lastFailureReason = FetchFailureReason::Throttled;
    s.info.throttledEndTime = *s.lastNetworkFetch + s.settings.minimumFetchInterval;
    task.finish(TaskState::Faulted, "throttled until " + formatTime(s.info.throttledEndTime));
    return task;
  }
  const std::string address = addressOf(s);
  if (const char* refusal = net::addressRefusal(address, true)) {
    s.info.lastFetchStatus = LastFetchStatus::Failure;
    s.info.lastFailureReason = FetchFailureReason::Error;
    task.finish(TaskState::Faulted, refusal);
    return task;
  }
  if (s.worker.joinable()) s.worker.join();   // the previous one has finished: inFlight is empty
  net::Request request;
  request.address = address;
  request.timeout = s.settings.timeout;
  request.maxBytes = s.settings.maxBytes;
  request.abort = &s.cancel;
  // Lowered only after the old worker is joined, and before the new one starts, so an earlier
  // cancel() cannot abort this fetch.
  s.cancel = false;
  // Counted from the start, so a fetch that later fails also holds back the next one.
  s.lastNetworkFetch = now;
  s.info.lastFetchStatus = LastFetchStatus::Pending;
  s.inFlight = task;
  {
    std::lock_guard running(s.workerMutex);
    s.workerRunning = true;
  }
  // The directory is passed by value: the worker uses it without the lock, and a setDirectory()
  // meanwhile does not redirect this fetch's cache file.
  s.worker = std::thread(runFetch, task, std::move(request), s.directory);
  return task;
}

bool RemoteConfig::activateFetched() {
  Service& s = service();
  std::lock_guard lock(s.mutex);
  if (!s.fetched) return false;
  // Replaces the active set as a whole. A key absent from the new answer falls back to its
  // default, even if an earlier answer had it.
  s.active = std::move(*s.fetched);
  s.fetched.reset();
  return true;
}

ConfigInfo RemoteConfig::info() {
  std::lock_guard lock(service().mutex);
  return service().info;
}

RemoteValue RemoteConfig::getValue(const std::string& key) {
  Service& s = service();
  std::lock_guard lock(s.mutex);
  if (auto it = s.active.find(key); it != s.active.end()) return {it->second, ValueSource::Remote};
  if (auto it = s.defaults.find(key); it != s.defaults.end()) return {it->second, ValueSource::Default};
  return {};
}

namespace {
// config/remote_config.json; numbers are positive and at most 1e7.
struct SettingsFile {
  using Self = SettingsFile;
  std::string address;
  float timeoutSeconds = 10, minimumFetchIntervalSeconds = 60;
  int maxBytes = 64 * 1024;
  static void reflect(RecordReflector<SettingsFile>& r) {
    r.HC_FIELD(address).HC_FIELD(timeoutSeconds).HC_FIELD(minimumFetchIntervalSeconds).HC_FIELD(maxBytes);
  }
};
}  // namespace

RemoteConfigSettings RemoteConfigService::loadSettings(const std::string& assetsDir) {
  RemoteConfigSettings settings;
  const std::string path = assetsDir + "/config/remote_config.json";
  SettingsFile file;
  bool missing = false;
  Status st = readRecordFile(path, fileLimit::kSettings, file, &missing);
  // Written as a negated range test so that NaN is rejected too. The first problem is kept, and
  // any problem discards the entire file, its address included.
  for (auto [name, value] : {std::pair{"timeoutSeconds", double(file.timeoutSeconds)},
                             std::pair{"minimumFetchIntervalSeconds", double(file.minimumFetchIntervalSeconds)},
                             std::pair{"maxBytes", double(file.maxBytes)}})
    if (st && !(value > 0 && value <= 1e7)) st = fileProblem(path, name, "must be above 0 and at most 10000000");
  if (!st) {
    logError("RemoteConfig: ", st.error, "; the built-in settings are used");
  } else if (!missing) {
    settings.address = file.address;
    // Fractions are cut to whole units: a timeout of 2.5 s becomes 2500 ms, an interval of 1.9 s
    // becomes 1 s.
    settings.timeout = std::chrono::milliseconds(int64_t(double(file.timeoutSeconds) * 1000));
    settings.minimumFetchInterval = std::chrono::seconds(int64_t(file.minimumFetchIntervalSeconds));
    settings.maxBytes = std::size_t(file.maxBytes);
  }
  // Applied last, so it wins over the file and still counts when the file was missing or rejected.
  if (const char* address = std::getenv("HEROCITY_REMOTE_CONFIG"); address && *address) settings.address = address;
  return settings;
}

void RemoteConfigService::configure(const RemoteConfigSettings& settings) {
  RemoteConfigSettings checked = settings;
  if (!checked.address.empty()) {
    if (const char* refusal = net::addressRefusal(checked.address, true)) {
      logError("RemoteConfig: address refused: ", refusal, "; the shipped values are used");
      checked.address.clear();
    }
  }
  std::lock_guard lock(service().mutex);
  service().settings = checked;
}

Status RemoteConfigService::setAddress(const std::string& address) {
  if (const char* refusal = net::addressRefusal(address, true)) {
    logError("RemoteConfig: address refused: ", refusal);
    return Status::failure(refusal);
  }
  std::lock_guard lock(service().mutex);
  service().settings.address = address;
  return Status::success();
}

std::string RemoteConfigService::address() {
  std::lock_guard lock(service().mutex);
  return addressOf(service());
}

void RemoteConfigService::setDirectory(const std::string& directory) {
  std::lock_guard lock(service().mutex);
  service().directory = directory;
  // Dropping the cache and the flag makes the next fetch() read from the new directory.
  service().cache.reset();
  service().cacheRead = false;
}

void RemoteConfigService::cancel() { service().cancel = true; }

bool RemoteConfigService::waitForFetch(std::chrono::milliseconds limit) {
  Service& s = service();
  std::unique_lock lock(s.workerMutex);
  return s.workerEnded.wait_for(lock, limit, [&] { return !s.workerRunning; });
}

bool RemoteConfigService::stop(std::chrono::milliseconds limit) {
  Service& s = service();
  s.cancel = true;
  bool ended = false;
  {
    std::unique_lock lock(s.workerMutex);
    ended = s.workerEnded.wait_for(lock, limit, [&] { return !s.workerRunning; });
  }
  std::thread worker;
  {
    std::lock_guard lock(s.mutex);
    // Taken out under the lock but joined outside it, because a worker still running needs `mutex`
    // to record its result.
    worker = std::move(s.worker);
  }
  if (!worker.joinable()) return true;
  if (ended) {
    worker.join();
    return true;
  }
  logError("RemoteConfig: the fetch did not stop within ", limit.count(), " ms; leaving it");
  worker.detach();
  return false;
}

void RemoteConfigService::reset() {
  Service& s = service();
  // Unlike stop(), the join below has no time limit, so it relies on the transfer noticing this
  // flag.
  s.cancel = true;
  std::thread worker;
  {
    std::lock_guard lock(s.mutex);
    worker = std::move(s.worker);
  }
  if (worker.joinable()) worker.join();
  // Must follow the join: a worker that is just finishing can still queue continuations until it
  // has ended.
  remote_detail::dropCompletions();
  std::lock_guard lock(s.mutex);
  s.defaults.clear();
  s.active.clear();
  s.fetched.reset();
  s.info = {};
  s.settings = {};
  s.directory.clear();
  s.cache.reset();
  s.cacheRead = false;
  s.lastNetworkFetch.reset();
  s.inFlight.reset();
  s.cancel = false;
}

HC_REGISTER_STATIC_RESET(RemoteConfig, [] { RemoteConfigService::reset(); });

}  // namespace hc
