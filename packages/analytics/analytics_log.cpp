// The analytics queue: the caller's frame only copies the event; the worker writes and uploads.
#include "platform/analytics.h"
#include "platform/prefs.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "engine/core/data_file.h"
#include "packages/analytics/event_store.h"
#include "packages/analytics/http_client.h"
#include "platform/log.h"
#include "engine/prefs/prefs_store.h"
#include "packages/analytics/analytics_service.h"
#include "platform/engine.h"

namespace hc {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kRecordLimit = 10000;   // this run's record, for tests and scenarios
constexpr std::size_t kQueueLimit = 10000;    // unwritten: before a file is open, or while writes fail
constexpr auto kWriteRetry = std::chrono::seconds(1);
// Events are written in batches, on a tick of this period: one transaction for all that came
// since the last (a transaction costs some hundred microseconds; an event in one a few). A
// killed process loses at most this last moment; what was committed survives it.
constexpr auto kWriteDelay = std::chrono::milliseconds(1000);
constexpr std::size_t kWriteBatch = 512;   // written at once when this many wait

std::string newSessionId() {
  std::random_device device;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string id(32, '0');
  for (char& c : id) c = "0123456789abcdef"[digit(device)];
  return id;
}

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct Shared {
  std::mutex mutex;
  std::condition_variable wake;      // the worker: work arrived or settings changed
  std::condition_variable progress;  // flush(): a commit happened
  std::deque<AnalyticsEvent> queue;  // logged, not yet written
  bool writeNow = false;             // flush() wants them on disk without the batching delay
  uint64_t queuedCount = 0;          // events ever queued
  uint64_t committedCount = 0;       // of those, written to the file
  std::deque<AnalyticsEvent> record;   // only while keepingRecord
  bool keepingRecord = false;
  bool droppedWarned = false;

  std::thread worker;
  bool workerActive = false;         // until the worker's loop has ended
  bool running = false;
  bool stop = false;
  std::atomic<bool> abortTransfer{false};
  std::unique_ptr<analytics::EventStore> store;
  std::size_t stored = 0;
  bool uploadFailing = false;
  AnalyticsUploadSettings upload;
  uint64_t uploadGeneration = 0;     // bumped by setUpload so the worker drops its back-off
  const std::string session = newSessionId();

  // A game that never called close(): stop the worker rather than terminate at exit.
  ~Shared() {
    {
      std::lock_guard lock(mutex);
      stop = true;
      abortTransfer = true;
      wake.notify_all();
    }
    if (worker.joinable()) worker.join();
  }
};

Shared& shared() {
  static Shared s;
  return s;
}

Status push(AnalyticsEvent event) {
  Shared& s = shared();
  std::lock_guard lock(s.mutex);
  if (s.keepingRecord) {
    if (s.record.size() >= kRecordLimit) s.record.pop_front();
    s.record.push_back(event);
  }
  if (s.queue.size() >= kQueueLimit) {
    if (!s.droppedWarned) logWarning("Analytics: ", kQueueLimit, " events wait unwritten; the oldest are dropped");
    s.droppedWarned = true;
    s.queue.pop_front();
  }
  s.queue.push_back(std::move(event));
  ++s.queuedCount;
  // The writer's tick collects it; only a pile-up wakes the writer early.
  if (s.queue.size() == kWriteBatch && s.running) s.wake.notify_one();
  return Status::success();
}

std::string uploadBody(const std::vector<analytics::StoredEvent>& rows) {
  nlohmann::json events = nlohmann::json::array();
  for (const analytics::StoredEvent& r : rows) {
    nlohmann::json e = {{"id", r.id}, {"session", r.session}, {"time", r.event.time}, {"name", r.event.name}};
    nlohmann::json params = nlohmann::json::object();
    if (!r.event.parameter.empty()) {
      if (r.event.number) params[r.event.parameter] = *r.event.number;
      else params[r.event.parameter] = r.event.text;
    }
    e["parameters"] = std::move(params);
    events.push_back(std::move(e));
  }
  // Invalid UTF-8 in a name must not stop the upload of the whole queue.
  return nlohmann::json{{"events", std::move(events)}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One upload attempt of the oldest batch; true when the server acknowledged it.
bool uploadOnce(Shared& s, const AnalyticsUploadSettings& settings, bool wasFailing) {
  const std::vector<analytics::StoredEvent> rows = s.store->oldest(std::max(1, settings.batchSize));
  if (rows.empty()) return true;
  net::Request request;
  request.address = settings.address;
  request.post = true;
  request.body = uploadBody(rows);
  request.headers = {"Content-Type: application/json"};
  if (!settings.key.empty()) request.headers.push_back("Authorization: Bearer " + settings.key);
  request.timeout = settings.timeout;
  request.keepBody = false;   // the status is the answer; a long body must not undo it
  request.abort = &s.abortTransfer;
  const net::Response response = net::perform(request);
  // A 2xx status means the server has the batch, whatever happened to the body after it.
  const bool accepted = response.status >= 200 && response.status < 300;
  if (!accepted && response.aborted) return false;
  if (!accepted) {
    if (!wasFailing) {
      logWarning("Analytics: upload to ", net::printableAddress(settings.address), " failed (",
                 response.transferred ? "HTTP " + std::to_string(response.status) : response.error,
                 "); ", rows.size(), " events stay queued and will be sent again");
    }
    return false;
  }
  if (Status removed = s.store->remove(rows); !removed) {
    // Acknowledged but still on disk: they go again, which the server must tolerate.
    logError("Analytics: ", removed.error);
    return false;
  }
  if (wasFailing) logInfo("Analytics: uploading works again");
  return true;
}

void workerLoop() {
  Shared& s = shared();
  auto retryDelay = std::chrono::milliseconds(0);
  Clock::time_point nextUpload = Clock::now();
  Clock::time_point nextWrite = Clock::now();
  Clock::time_point nextTick = Clock::now() + kWriteDelay;
  uint64_t generation = 0;
  std::unique_lock lock(s.mutex);
  for (;;) {
    if (generation != s.uploadGeneration) {
      generation = s.uploadGeneration;
      retryDelay = std::chrono::milliseconds(0);
      nextUpload = Clock::now();
    }
    // No new uploads on the way out: only what is queued still goes to the file.
    const bool uploading = !s.stop && !s.upload.address.empty() && s.stored > 0;
    // The writer runs on a tick: whatever came since the last one goes in one transaction,
    // and the game's thread never has to wake it.
    const Clock::time_point now = Clock::now();
    const bool tick = now >= nextTick;
    if (tick) nextTick = now + kWriteDelay;
    const bool due = tick || s.stop || s.writeNow || s.queue.size() >= kWriteBatch;
    const bool canWrite = !s.queue.empty() && now >= nextWrite && due;
    const bool canUpload = uploading && now >= nextUpload;
    if (!canWrite && !canUpload) {
      if (s.stop && (s.queue.empty() || !s.store)) break;
      Clock::time_point until = nextTick;
      if (!s.queue.empty() && nextWrite > now) until = std::max(until, nextWrite);
      if (uploading) until = std::min(until, nextUpload);
      s.wake.wait_until(lock, until);
      continue;
    }
    if (canWrite) {
      std::deque<AnalyticsEvent> batch;
      batch.swap(s.queue);
      s.writeNow = false;
      const uint64_t upTo = s.queuedCount;
      lock.unlock();
      const Status written = s.store->append(batch, s.session);
      const std::size_t stored = s.store->count();
      lock.lock();
      if (written) {
        s.committedCount = upTo;
        nextWrite = Clock::now();
      } else {
        // Keep them, in order, ahead of what came meanwhile; try again in a moment.
        logError("Analytics: ", batch.size(), " events not written to ", s.store->path(), ": ", written.error);
        s.queue.insert(s.queue.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
        nextWrite = Clock::now() + kWriteRetry;
        if (s.stop) break;   // nothing more can be done on the way out
      }
      s.stored = stored;
      s.progress.notify_all();
      continue;
    }
    const AnalyticsUploadSettings settings = s.upload;
    const bool wasFailing = s.uploadFailing;
    lock.unlock();
    const bool acknowledged = uploadOnce(s, settings, wasFailing);
    const std::size_t stored = s.store->count();
    lock.lock();
    s.stored = stored;
    if (acknowledged) {
      s.uploadFailing = false;
      retryDelay = std::chrono::milliseconds(0);
      nextUpload = Clock::now();
    } else if (!s.abortTransfer) {
      s.uploadFailing = true;
      retryDelay = retryDelay.count() == 0 ? settings.firstRetry : std::min(settings.maxRetry, retryDelay * 2);
      nextUpload = Clock::now() + retryDelay;
    }
    s.progress.notify_all();
  }
  s.workerActive = false;
  s.progress.notify_all();
}

Status validName(std::string_view name, const char* what) {
  if (name.empty()) return Status::failure(std::string("the ") + what + " is missing");
  return Status::success();
}

}  // namespace

Status AnalyticsLog::logEvent(std::string_view name) {
  if (Status ok = validName(name, "event name"); !ok) return ok;
  return push(AnalyticsEvent{std::string(name), {}, {}, std::nullopt, nowSeconds()});
}

Status AnalyticsLog::logEvent(std::string_view name, std::string_view parameter, std::string_view text) {
  if (Status ok = validName(name, "event name"); !ok) return ok;
  if (Status ok = validName(parameter, "parameter name"); !ok) return ok;
  return push(AnalyticsEvent{std::string(name), std::string(parameter), std::string(text), std::nullopt, nowSeconds()});
}

Status AnalyticsLog::logEvent(std::string_view name, std::string_view parameter, int32_t number) {
  if (Status ok = validName(name, "event name"); !ok) return ok;
  if (Status ok = validName(parameter, "parameter name"); !ok) return ok;
  return push(AnalyticsEvent{std::string(name), std::string(parameter), std::to_string(number), number, nowSeconds()});
}

void AnalyticsService::keepRecord(bool on) {
  std::lock_guard lock(shared().mutex);
  shared().keepingRecord = on;
  if (!on) shared().record = {};
}

std::vector<AnalyticsEvent> AnalyticsService::events() {
  std::lock_guard lock(shared().mutex);
  return {shared().record.begin(), shared().record.end()};
}

bool AnalyticsService::logged(std::string_view name) {
  std::lock_guard lock(shared().mutex);
  for (const AnalyticsEvent& e : shared().record)
    if (e.name == name) return true;
  return false;
}

void AnalyticsService::clearEvents() {
  std::lock_guard lock(shared().mutex);
  shared().record.clear();
  if (!shared().running) shared().queue.clear();
}

const std::string& AnalyticsLog::sessionId() { return shared().session; }

Status AnalyticsService::setDirectory(const std::string& directory) {
  close();
  Status status;
  std::unique_ptr<analytics::EventStore> store = analytics::EventStore::open(directory, status);
  if (!store) {
    logError("Analytics: ", status.error, "; events are not kept");
    return status;
  }
  Shared& s = shared();
  std::lock_guard lock(s.mutex);
  s.store = std::move(store);
  s.stored = s.store->count();
  s.committedCount = s.queuedCount - s.queue.size();   // events dropped while closed count as done
  s.stop = false;
  s.abortTransfer = false;
  s.running = true;
  s.workerActive = true;
  s.worker = std::thread(workerLoop);
  logInfo("Analytics: queue in ", s.store->path(), " (", s.stored, " events from earlier runs)");
  return status;
}

Status AnalyticsService::openDefault() {
  const std::string directory = PrefsStore::defaultDirectory();
  if (directory.empty()) {
    const Status status = Status::failure("no data directory: HEROCITY_DATA_DIR, XDG_DATA_HOME and HOME are unset");
    logError("Analytics: ", status.error);
    return status;
  }
  return setDirectory(directory);
}

namespace {
// config/analytics.json; the key is never in it.
struct UploadFile {
  using Self = UploadFile;
  std::string uploadAddress;
  int batchSize = 50;
  float timeoutSeconds = 10, firstRetrySeconds = 2, maxRetrySeconds = 300;
  static void reflect(RecordReflector<UploadFile>& r) {
    r.HC_FIELD(uploadAddress).HC_FIELD(batchSize).HC_FIELD(timeoutSeconds).HC_FIELD(firstRetrySeconds)
        .HC_FIELD(maxRetrySeconds);
  }
};
}  // namespace

AnalyticsUploadSettings AnalyticsService::loadUploadSettings(const std::string& assetsDir) {
  AnalyticsUploadSettings settings;
  const std::string path = assetsDir + "/config/analytics.json";
  UploadFile file;
  bool missing = false;
  Status st = readRecordFile(path, fileLimit::kSettings, file, &missing);
  if (st && (file.batchSize < 1 || file.batchSize > 1000)) st = fileProblem(path, "batchSize", "must be 1 to 1000");
  for (auto [name, value] : {std::pair{"timeoutSeconds", file.timeoutSeconds},
                             std::pair{"firstRetrySeconds", file.firstRetrySeconds},
                             std::pair{"maxRetrySeconds", file.maxRetrySeconds}})
    if (st && !(value > 0 && value < 1e6f)) st = fileProblem(path, name, "must be above 0 and below 1000000 seconds");
  if (!st) {
    logError("Analytics: ", st.error, "; nothing is uploaded");
    return {};
  }
  if (!missing) {
    auto ms = [](float seconds) { return std::chrono::milliseconds(int64_t(double(seconds) * 1000)); };
    settings.address = file.uploadAddress;
    settings.batchSize = file.batchSize;
    settings.timeout = ms(file.timeoutSeconds);
    settings.firstRetry = ms(file.firstRetrySeconds);
    settings.maxRetry = ms(file.maxRetrySeconds);
  }
  // The key never comes from a shipped file: only from the environment of this machine.
  if (const char* url = std::getenv("HEROCITY_ANALYTICS_URL"); url && *url) settings.address = url;
  if (const char* key = std::getenv("HEROCITY_ANALYTICS_KEY"); key && *key) settings.key = key;
  return settings;
}

Status AnalyticsService::setUpload(const AnalyticsUploadSettings& settings) {
  if (!settings.address.empty()) {
    if (const char* refusal = net::addressRefusal(settings.address, false)) {
      logError("Analytics: upload address refused: ", refusal, "; nothing is uploaded");
      return Status::failure(refusal);
    }
  }
  Shared& s = shared();
  std::lock_guard lock(s.mutex);
  s.upload = settings;
  ++s.uploadGeneration;
  s.uploadFailing = false;
  s.wake.notify_all();
  if (!settings.address.empty()) logInfo("Analytics: uploading to ", net::printableAddress(settings.address));
  return Status::success();
}

bool AnalyticsService::flush(std::chrono::milliseconds timeout) {
  Shared& s = shared();
  std::unique_lock lock(s.mutex);
  if (!s.running) return false;
  const uint64_t target = s.queuedCount;
  if (s.committedCount < target) {
    s.writeNow = true;
    s.wake.notify_all();
  }
  return s.progress.wait_for(lock, timeout, [&] { return s.committedCount >= target || !s.running; }) &&
         s.committedCount >= target;
}

std::size_t AnalyticsService::storedCount() {
  std::lock_guard lock(shared().mutex);
  return shared().stored;
}

bool AnalyticsService::uploadFailing() {
  std::lock_guard lock(shared().mutex);
  return shared().uploadFailing;
}

bool AnalyticsService::close(std::chrono::milliseconds limit) {
  Shared& s = shared();
  std::thread worker;
  {
    std::unique_lock lock(s.mutex);
    if (!s.running) return true;
    s.stop = true;
    s.abortTransfer = true;
    s.wake.notify_all();
    if (!s.progress.wait_for(lock, limit, [&] { return !s.workerActive; })) {
      // Still inside a write or a transfer: leave it the store rather than pull it away.
      logError("Analytics: the worker did not stop within ", limit.count(), " ms; leaving it");
      s.worker.detach();
      return false;
    }
    worker = std::move(s.worker);
  }
  if (worker.joinable()) worker.join();   // not when an earlier close() had to leave it
  std::lock_guard lock(s.mutex);
  if (!s.queue.empty()) logError("Analytics: ", s.queue.size(), " events could not be written before closing");
  s.queue.clear();
  s.store.reset();
  s.running = false;
  s.stop = false;
  s.stored = 0;
  s.progress.notify_all();
  return true;
}

// A fresh process: no queue file open, no upload, nothing recorded.
HC_REGISTER_STATIC_RESET(AnalyticsLog, [] {
  AnalyticsService::close();
  AnalyticsService::setUpload({});
  AnalyticsService::clearEvents();
});

}  // namespace hc
