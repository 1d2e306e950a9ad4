// What logging an analytics event costs the calling frame, with the worker writing to SQLite
// in the background, against the raw cost of copying the same event into a locked vector.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <filesystem>
#include <mutex>
#include <string>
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

// The events are logged in bursts of 32 with the worker catching up between bursts, as a game
// logs a few events in one frame and none in most.
constexpr int kBurst = 32;

void BM_LogEvent(benchmark::State& state) {
  OpenQueue queue;
  int burst = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hc::AnalyticsLog::logEvent("Mission_Mode_LvL_12_Started"));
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
  int burst = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hc::AnalyticsLog::logEvent("spend_virtual_currency", "coins", 200));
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
  int burst = 0;
  for (auto _ : state) {
    CustomAnalytics::logDesignEvent("Mission Mode LvL 12 Started");
    if (++burst == kBurst) {
      state.PauseTiming();
      hc::AnalyticsService::flush();
      burst = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_DesignEvent)->Iterations(100000);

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
