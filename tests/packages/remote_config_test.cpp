/*
 * Runs the remote configuration through fetching, activation, caching, throttling, cancelling and
 * stopping, against local HTTP servers, files and the shipped values. The fixture sets "Fail" to 1
 * by default while the valid answers of the test servers set it to 0, so reading 0 proves that
 * fetched values became active and reading 1 that they did not. The service's state is static and
 * outlives a test, so it is reset between tests, and within a test to imitate a new run. A fetch
 * is either waited for directly, which activates nothing, or followed through a continuation that
 * needs engine frames to run.
 */
#include "platform/remote_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/static_state.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "tests/packages/local_server.h"
#include "packages/remote_config/remote_config_service.h"

namespace fs = std::filesystem;
using hc::RemoteConfig;
using hc::RemoteConfigService;
using namespace std::chrono_literals;

namespace {

class RemoteConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's, so it needs this writable string, which
    // afterwards holds the real path.
    std::string pattern = (fs::temp_directory_path() / "hc-remote-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    hc::RemoteConfigSettings settings;
    // Long enough for a local answer and well short of the 800 ms that the slow route below takes,
    // so that route times out.
    settings.timeout = 300ms;
    settings.minimumFetchInterval = 0s;
    RemoteConfigService::configure(settings);
    RemoteConfig::setDefaults({{"Fail", "1"}, {"Pause", "1"}});
  }
  void TearDown() override {
    hc::resetStaticState();   // a fetch still in flight ends before its folder goes
    // With an error code remove_all reports a failure instead of throwing, so a folder that can't
    // be deleted does not fail the test.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Fetches and waits for its continuation, which runs at the end of an engine frame.
  hc::TaskState fetchAndActivate(std::chrono::seconds expiry = 0s) {
    std::thread::id ranOn;
    bool ran = false;
    hc::TaskState state = hc::TaskState::Running;
    RemoteConfig::fetch(expiry).then([&](const hc::FetchTask& t) {
      ran = true;
      state = t.state();
      ranOn = std::this_thread::get_id();
      // A faulted or cancelled fetch activates nothing, so callers can compare the values with
      // what they were before.
      if (t.isCompleted()) RemoteConfig::activateFetched();
    });
    // The task is not waited for directly, since the continuation runs only inside step(). 300
    // rounds with 5 ms sleeps give a fetch at least 1.5 s, after which the test fails instead of
    // hanging.
    for (int i = 0; i < 300 && !ran; ++i) {
      engine.step(1.0 / 60);
      if (!ran) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(ran);
    // The continuation has to run on the thread that steps the engine, not on the one that
    // fetched. If it never ran, ranOn is still the empty id, which matches no thread.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    return state;
  }
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  std::string dir_;
};

TEST_F(RemoteConfigTest, ValuesReadAsTextIntegerAndDouble) {
  struct Case {
    const char* text;
    int64_t asLong;
    double asDouble;
  };
  // 9007199254740993 is 2^53 + 1: a 64-bit integer holds it, a double rounds it to ...992, so
  // asLong can't go through a double. The whole text must be an integer, so "2.5" and " 1" give 0
  // and are not cut or trimmed. Twenty nines overflow 64 bits and give 0, yet read as 1e20 as a
  // double.
  for (Case c : {Case{"1", 1, 1.0}, Case{"9007199254740993", 9007199254740993LL, 9007199254740992.0},
                 Case{"-3", -3, -3.0}, Case{"2.5", 0, 2.5}, Case{"on", 0, 0}, Case{"", 0, 0},
                 Case{" 1", 0, 0}, Case{"99999999999999999999", 0, 1e20}}) {
    hc::RemoteValue v(c.text, hc::ValueSource::Remote);
    EXPECT_EQ(v.asString(), c.text);
    EXPECT_EQ(v.asLong(), c.asLong) << c.text;
    EXPECT_DOUBLE_EQ(v.asDouble(), c.asDouble) << c.text;
  }
  const hc::RemoteValue unknown = RemoteConfig::getValue("NoSuchKey");
  EXPECT_EQ(unknown.source(), hc::ValueSource::Static);
  EXPECT_EQ(unknown.asString(), "");
  EXPECT_EQ(RemoteConfig::getValue("Fail").source(), hc::ValueSource::Default);
}

// The default address is the file shipped with the assets: the game works offline.
TEST_F(RemoteConfigTest, TheShippedFileIsTheDefaultAddress) {
  // rfind with position 0 can match only at the start, so this is a "starts with" test.
  EXPECT_EQ(RemoteConfigService::address().rfind("file://", 0), 0u);
  EXPECT_EQ(fetchAndActivate(), hc::TaskState::Completed);
  // "Fail" is 1 both in the defaults and in the shipped file, so only the source shows that the
  // file was used.
  EXPECT_EQ(RemoteConfig::getValue("Fail").source(), hc::ValueSource::Remote);
  EXPECT_EQ(RemoteConfig::getValue("Fail").asLong(), 1);
  EXPECT_EQ(RemoteConfig::getValue("AdDelay").asLong(), 60);
}

TEST_F(RemoteConfigTest, AServerAnswerIsActivatedOnlyWhenAskedFor) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/config", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(R"({"Fail": 0, "Ratio": 0.25, "Name": "city", "On": true})", "application/json");
    });
  });
  ASSERT_TRUE(RemoteConfigService::setAddress(server.address("/config")));
  hc::LogCapture log;
  hc::FetchTask task = RemoteConfig::fetch(0s);
  // Waiting here steps no engine and activates nothing, which lets the checks below see the state
  // between fetching and activating.
  ASSERT_TRUE(task.wait(2s));
  EXPECT_TRUE(task.isCompleted());
  EXPECT_TRUE(log.contains("application/json"));   // the declared type is logged
  EXPECT_EQ(RemoteConfig::getValue("Fail").asLong(), 1) << "fetched is not active yet";
  EXPECT_TRUE(RemoteConfig::activateFetched());
  EXPECT_FALSE(RemoteConfig::activateFetched()) << "nothing new the second time";
  EXPECT_EQ(RemoteConfig::getValue("Fail").asLong(), 0);
  EXPECT_DOUBLE_EQ(RemoteConfig::getValue("Ratio").asDouble(), 0.25);
  EXPECT_EQ(RemoteConfig::getValue("Name").asString(), "city");
  EXPECT_TRUE(RemoteConfig::getValue("On").asBool());
  EXPECT_EQ(RemoteConfig::getValue("Pause").asLong(), 1) << "defaults still answer keys the server lacks";
  const hc::ConfigInfo info = RemoteConfig::info();
  EXPECT_EQ(info.lastFetchStatus, hc::LastFetchStatus::Success);
  EXPECT_LT(std::chrono::system_clock::now() - info.fetchTime, 10s);
}

// Every bad answer faults the fetch and leaves the values as they were.
TEST_F(RemoteConfigTest, BadAnswersFaultAndChangeNothing) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/500", [](const httplib::Request&, httplib::Response& r) { r.status = 500; });
    s.Get("/malformed", [](const httplib::Request&, httplib::Response& r) { r.set_content("{\"Fail\": 0,", "application/json"); });
    s.Get("/array", [](const httplib::Request&, httplib::Response& r) { r.set_content("[0]", "application/json"); });
    s.Get("/nested", [](const httplib::Request&, httplib::Response& r) { r.set_content(R"({"Fail": {"x": 0}})", "application/json"); });
    s.Get("/huge", [](const httplib::Request&, httplib::Response& r) {
      // Well-formed JSON with a 200 KB value, so its size is the only reason to refuse it.
      r.set_content("{\"Fail\": \"" + std::string(200 * 1024, '0') + "\"}", "application/json");
    });
    s.Get("/slow", [](const httplib::Request&, httplib::Response& r) {
      std::this_thread::sleep_for(800ms);
      r.set_content(R"({"Fail": 0})", "application/json");
    });
  });
  hc::LogCapture log;
  // "/missing" has no route, so the server answers 404. The fixture's minimum interval of 0 lets
  // the seven fetches follow one another without being throttled.
  for (const char* path : {"/500", "/malformed", "/array", "/nested", "/huge", "/slow", "/missing"}) {
    ASSERT_TRUE(RemoteConfigService::setAddress(server.address(path)));
    hc::FetchTask task = RemoteConfig::fetch(0s);
    ASSERT_TRUE(task.wait(3s)) << path;
    EXPECT_TRUE(task.isFaulted()) << path;
    EXPECT_FALSE(RemoteConfig::activateFetched()) << path;
    EXPECT_EQ(RemoteConfig::getValue("Fail").asLong(), 1) << path;
    const hc::ConfigInfo info = RemoteConfig::info();
    EXPECT_EQ(info.lastFetchStatus, hc::LastFetchStatus::Failure) << path;
    EXPECT_EQ(info.lastFailureReason, hc::FetchFailureReason::Error) << path;
  }
  EXPECT_TRUE(log.contains("HTTP 500"));
  EXPECT_TRUE(log.contains("larger than"));
}

TEST_F(RemoteConfigTest, AFetchWithinTheExpiryIsServedFromTheDiskCache) {
  // Atomic because the handlers run on the server's threads; declared before the server, so it is
  // still there when the server's destructor joins them.
  std::atomic<int> hits{0};
  LocalServer server([&](httplib::Server& s) {
    s.Get("/config", [&](const httplib::Request&, httplib::Response& r) {
      ++hits;
      r.set_content(R"({"Fail": 0})", "application/json");
    });
  });
  RemoteConfigService::setDirectory(dir_);
  ASSERT_TRUE(RemoteConfigService::setAddress(server.address("/config")));
  // The folder is still empty, so even a five-hour expiry has to go to the server; the answer is
  // then stored for the second half of the test.
  ASSERT_EQ(fetchAndActivate(5h), hc::TaskState::Completed);
  EXPECT_EQ(hits, 1);
  struct stat info {};
  ASSERT_EQ(::stat((dir_ + "/remote_config.json").c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: the owner may read and write,
  // nobody else anything.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The next run: a fresh service with the same directory does not go to the server.
  RemoteConfigService::reset();
  RemoteConfigService::setDirectory(dir_);
  RemoteConfig::setDefaults({{"Fail", "1"}});
  ASSERT_TRUE(RemoteConfigService::setAddress(server.address("/config")));
  ASSERT_EQ(fetchAndActivate(5h), hc::TaskState::Completed);
  // The count stays at 1 while "Fail" reads 0 against a default of 1, so the value can only have
  // come from the cache file.
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(RemoteConfig::getValue("Fail").asLong(), 0);
  // An expired cache goes to the server again.
  ASSERT_EQ(fetchAndActivate(0s), hc::TaskState::Completed);
  EXPECT_EQ(hits, 2);
}

// A folder in the place of the cache aborted every start; it is ignored like a bad cache.
TEST_F(RemoteConfigTest, AFolderInThePlaceOfTheCacheIsIgnored) {
  LocalServer server([&](httplib::Server& s) {
    s.Get("/config", [&](const httplib::Request&, httplib::Response& r) { r.set_content(R"({"Fail": 0})", "application/json"); });
  });
  // A directory at the cache's own path can't be read as a file; the fetch has to complete from
  // the server all the same.
  fs::create_directories(dir_ + "/remote_config.json");
  hc::LogCapture log;
  RemoteConfigService::setDirectory(dir_);
  ASSERT_TRUE(RemoteConfigService::setAddress(server.address("/config")));
  ASSERT_EQ(fetchAndActivate(5h), hc::TaskState::Completed);
  EXPECT_EQ(RemoteConfig::getValue("Fail").asLong(), 0);
  EXPECT_TRUE(log.contains(dir_ + "/remote_config.json: is a folder, not a file"));
}

TEST_F(RemoteConfigTest, RepeatedNetworkFetchesAreThrottled) {
  std::atomic<int> hits{0};
  LocalServer server([&](httplib::Server& s) {
    s.Get("/config", [&](const httplib::Request&, httplib::Response& r) {
      ++hits;
      r.set_content(R"({"Fail": 0})", "application/json");
    });
    s.Get("/busy", [&](const httplib::Request&, httplib::Response& r) { r.status = 429; });
  });
  hc::RemoteConfigSettings settings;
  settings.timeout = 300ms;
  settings.minimumFetchInterval = 3600s;
  RemoteConfigService::configure(settings);
  ASSERT_TRUE(RemoteConfigService::setAddress(server.address("/config")));
  ASSERT_TRUE(RemoteConfig::fetch(0s).wait(2s));
  // Refused by the service itself within the hour set above: the task faults and the hit count
  // stays at 1.
  hc::FetchTask second = RemoteConfig::fetch(0s);
  ASSERT_TRUE(second.wait(1s));
  EXPECT_TRUE(second.isFaulted());
  EXPECT_EQ(hits, 1);
  const hc::ConfigInfo info = RemoteConfig::info();
  EXPECT_EQ(info.lastFetchStatus, hc::LastFetchStatus::Failure);
  EXPECT_EQ(info.lastFailureReason, hc::FetchFailureReason::Throttled);
  EXPECT_GT(info.throttledEndTime, std::chrono::system_clock::now() + 3500s);

  // A server that says "too many requests" throttles as well.
  RemoteConfigService::reset();
  // With no minimum interval of its own, the service can only report throttling here because of
  // the server's 429.
  settings.minimumFetchInterval = 0s;
  RemoteConfigService::configure(settings);
  ASSERT_TRUE(RemoteConfigService::setAddress(server.address("/busy")));
  hc::FetchTask busy = RemoteConfig::fetch(0s);
  ASSERT_TRUE(busy.wait(2s));
  EXPECT_TRUE(busy.isFaulted());
  EXPECT_EQ(RemoteConfig::info().lastFailureReason, hc::FetchFailureReason::Throttled);
}

TEST_F(RemoteConfigTest, AFetchInFlightIsJoinedAndCanBeCancelled) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/slow", [](const httplib::Request&, httplib::Response& r) {
      std::this_thread::sleep_for(400ms);
      r.set_content(R"({"Fail": 0})", "application/json");
    });
  });
  hc::RemoteConfigSettings settings;
  // Far longer than the 400 ms answer, so the cancel is what ends the fetch and not the timeout.
  settings.timeout = 5000ms;
  settings.minimumFetchInterval = 0s;
  RemoteConfigService::configure(settings);
  ASSERT_TRUE(RemoteConfigService::setAddress(server.address("/slow")));
  hc::FetchTask first = RemoteConfig::fetch(0s);
  EXPECT_EQ(RemoteConfig::info().lastFetchStatus, hc::LastFetchStatus::Pending);
  hc::FetchTask again = RemoteConfig::fetch(0s);
  // Gives the request time to get under way, yet cancels well before the answer is due at 400 ms.
  std::this_thread::sleep_for(50ms);
  RemoteConfigService::cancel();
  ASSERT_TRUE(first.wait(3s));
  EXPECT_TRUE(first.isCancelled());
  EXPECT_TRUE(again.isCancelled()) << "the second call joined the first";
  EXPECT_EQ(RemoteConfig::getValue("Fail").asLong(), 1);
}

// Local sources are read only when they are regular files, and never block: a FIFO nobody
// writes to, a device that never ends and a folder all fault at once.
TEST_F(RemoteConfigTest, FileSourcesAreRegularFilesOnlyAndNeverBlock) {
  // Opening a FIFO for reading normally blocks until someone opens it for writing, which nobody
  // does here.
  const std::string fifo = dir_ + "/values.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir_ + "/big.json";
  { std::ofstream(big) << "{\"Fail\": \"" << std::string(100 * 1024, '0') << "\"}"; }
  // The address carries %20 while the file on disk has a real space in its name, so it is found
  // only if the path is decoded.
  const std::string good = dir_ + "/values%20file.json";
  { std::ofstream(dir_ + "/values file.json") << R"({"Fail": 0})"; }
  hc::LogCapture log;
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir_, big, dir_ + "/missing.json"}) {
    ASSERT_TRUE(RemoteConfigService::setAddress("file://" + path));
    const auto start = std::chrono::steady_clock::now();
    hc::FetchTask task = RemoteConfig::fetch(0s);
    ASSERT_TRUE(task.wait(2s)) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << path;
    EXPECT_TRUE(task.isFaulted()) << path;
  }
  EXPECT_TRUE(log.contains("is not a regular file"));
  EXPECT_TRUE(log.contains("larger than"));
  ASSERT_TRUE(RemoteConfigService::setAddress("file://" + good));   // percent-encoded like any address
  EXPECT_EQ(fetchAndActivate(), hc::TaskState::Completed);
  EXPECT_EQ(RemoteConfig::getValue("Fail").asLong(), 0);
}

// At exit the worker is stopped and joined within the limit, even in a fetch that hangs.
TEST_F(RemoteConfigTest, StopJoinsAHangingFetchWithinItsLimit) {
  // Declared before the server, so the handler can still read it while the server's destructor
  // waits for it.
  std::atomic<bool> release{false};
  LocalServer hanging([&](httplib::Server& s) {
    s.Get("/hang", [&](const httplib::Request&, httplib::Response& r) {
      // Holds the answer for up to 5 s, and the fetch may take 10 s, so neither side ends the
      // transfer before stop() is called.
      for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(10ms);
      r.set_content(R"({"Fail": 0})", "application/json");
    });
  });
  hc::RemoteConfigSettings settings;
  settings.timeout = 10000ms;
  settings.minimumFetchInterval = 0s;
  RemoteConfigService::configure(settings);
  ASSERT_TRUE(RemoteConfigService::setAddress(hanging.address("/hang")));
  hc::FetchTask task = RemoteConfig::fetch(0s);
  std::this_thread::sleep_for(100ms);   // the request is with the server
  const auto start = std::chrono::steady_clock::now();
  hc::LogCapture log;
  // One millisecond is too short for the transfer to end, so stop() gives up, returns false and
  // leaves the worker to finish.
  EXPECT_FALSE(RemoteConfigService::stop(1ms)) << "the transfer takes a moment to give up";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_TRUE(log.contains("did not stop within 1 ms"));
  EXPECT_TRUE(RemoteConfigService::stop(3s));   // a later stop waits for the worker that was left
  // Counted from before the first stop: both together stay far below the handler's 5 s, so the
  // transfer was broken off and not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_TRUE(task.isCancelled());
  EXPECT_TRUE(RemoteConfigService::stop(10ms)) << "nothing left to stop";
  // Lets the handler leave its loop, so the server's destructor need not wait out the rest of the
  // 5 s.
  release = true;
}

TEST_F(RemoteConfigTest, RefusedAddressesAndSettings) {
  hc::LogCapture log;
  for (const char* bad : {"ftp://127.0.0.1/x", "http://config.example/x", "file://relative/x", "", "https://a b"})
    EXPECT_FALSE(RemoteConfigService::setAddress(bad)) << bad;
  EXPECT_TRUE(RemoteConfigService::setAddress("https://config.example/values.json"));
  const hc::RemoteConfigSettings shipped = RemoteConfigService::loadSettings(hc::Assets::shippedRoot());
  EXPECT_EQ(shipped.address, "");
  EXPECT_EQ(shipped.minimumFetchInterval, 60s);
}

}  // namespace
