// What logging an analytics event costs: the calling frame's share (the benchmark's time), and
// the whole cost end to end (counter cpu_us_per_event: the caller's CPU time in the call plus
// the worker's, user and kernel, writing to SQLite, per event), against the raw cost of
// copying the same event into a locked vector.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <time.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/analytics.h"
#include "services/CustomAnalytics.h"
#include "packages/analytics/analytics_service.h"

namespace {

// A queue file in a fresh folder for the whole run of one benchmark.
class OpenQueue {
public:
  OpenQueue() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hc-bench-analytics-XXXXXX").string();
    if (::mkdtemp(pattern.data())) dir_ = pattern;
    hc::AnalyticsService::setDirectory(dir_);
  }
  ~OpenQueue() {
    hc::AnalyticsService::flush(std::chrono::seconds(30));
    hc::AnalyticsService::close();
    hc::AnalyticsService::clearEvents();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

private:
  std::string dir_;
};

double cpuSeconds(clockid_t clock) {
  timespec t {};
  ::clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The whole cost of each event: the caller's CPU time inside its logEvent calls plus all the
// CPU the rest of the process (the worker: SQLite, the kernel's writes) spent meanwhile.
// Counters: caller_us, worker_us and cpu_us_per_event, each per event.
class EndToEnd {
public:
  explicit EndToEnd(benchmark::State& state)
      : state_(state), process_(cpuSeconds(CLOCK_PROCESS_CPUTIME_ID)), thread_(cpuSeconds(CLOCK_THREAD_CPUTIME_ID)) {}
  // The call never blocks, so its wall time is its CPU time; the steady clock is read without
  // a system call, where the thread's CPU clock would cost more than the call.
  template <class F> void call(F&& log) {
    const auto before = std::chrono::steady_clock::now();
    log();
    caller_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  }
  ~EndToEnd() {
    hc::AnalyticsService::flush(std::chrono::seconds(60));
    const double events = double(state_.iterations());
    const double others = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process_) - (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread_);
    state_.counters["caller_us"] = caller_ * 1e6 / events;
    state_.counters["worker_us"] = others * 1e6 / events;
    state_.counters["cpu_us_per_event"] = (caller_ + others) * 1e6 / events;
  }

private:
  benchmark::State& state_;
  double process_, thread_;
  double caller_ = 0;
};

// The events are logged in bursts of 32 with the worker catching up between bursts, as a game
// logs a few events in one frame and none in most.
constexpr int kBurst = 32;

void BM_LogEvent(benchmark::State& state) {
  OpenQueue queue;
  EndToEnd cost(state);
  int burst = 0;
  for (auto _ : state) {
    cost.call([] { benchmark::DoNotOptimize(hc::AnalyticsLog::logEvent("Mission_Mode_LvL_12_Started")); });
    if (++burst == kBurst) {
      state.PauseTiming();
      hc::AnalyticsService::flush();
      burst = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_LogEvent)->Iterations(100000);

void BM_LogEventWithParameter(benchmark::State& state) {
  OpenQueue queue;
  EndToEnd cost(state);
  int burst = 0;
  for (auto _ : state) {
    cost.call([] { benchmark::DoNotOptimize(hc::AnalyticsLog::logEvent("spend_virtual_currency", "coins", 200)); });
    if (++burst == kBurst) {
      state.PauseTiming();
      hc::AnalyticsService::flush();
      burst = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_LogEventWithParameter)->Iterations(100000);

// The game's own call: name normalisation and the debug line (dropped below the log level).
void BM_DesignEvent(benchmark::State& state) {
  OpenQueue queue;
  EndToEnd cost(state);
  int burst = 0;
  for (auto _ : state) {
    cost.call([] { CustomAnalytics::logDesignEvent("Mission Mode LvL 12 Started"); });
    if (++burst == kBurst) {
      state.PauseTiming();
      hc::AnalyticsService::flush();
      burst = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_DesignEvent)->Iterations(100000);

// The worst case for the writer: one event per frame, 60 frames a second, as a level's flow
// logs them. The worker groups what arrives within a frame or two into one transaction.
void BM_OneEventPerFrame(benchmark::State& state) {
  OpenQueue queue;
  EndToEnd cost(state);
  auto next = std::chrono::steady_clock::now();
  for (auto _ : state) {
    cost.call([] { benchmark::DoNotOptimize(hc::AnalyticsLog::logEvent("Mission_Mode_LvL_12_Started")); });
    state.PauseTiming();
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OneEventPerFrame)->Iterations(600);

// The floor: the same event copied into a vector under a lock, nothing else.
void BM_RawLockedPush(benchmark::State& state) {
  std::mutex mutex;
  std::vector<std::string> queue;
  for (auto _ : state) {
    std::lock_guard lock(mutex);
    queue.emplace_back("Mission_Mode_LvL_12_Started");
    if (queue.size() == kBurst) queue.clear();
  }
}
BENCHMARK(BM_RawLockedPush);

}  // namespace

HC_BENCHMARK_MAIN();
