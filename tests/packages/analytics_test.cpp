/*
 * Follows analytics events from the logging call to the places they end up: the record in memory,
 * the SQLite queue file, and the requests a local HTTP server receives. A background worker writes
 * and uploads, so a test either calls flush, after which the events are in the file, or polls with
 * eventually. setDirectory opens the queue in the test's own temporary folder and setUpload starts
 * the posting. The service is static and shared by the whole process, so each fixture test resets
 * it before removing its folder.
 */
#include "platform/analytics.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "engine/core/static_state.h"
#include "platform/log.h"
#include "tests/packages/local_server.h"
#include "packages/analytics/analytics_service.h"

namespace fs = std::filesystem;
using hc::AnalyticsLog;
using hc::AnalyticsService;
using namespace std::chrono_literals;

namespace {

// Rows of the queue file as another process would see them.
std::vector<std::string> storedNames(const std::string& db) {
  // Comes back empty both for an empty queue and for a file that can't be opened or has no events
  // table, so an expected empty result needs a second check beside it.
  std::vector<std::string> names;
  sqlite3* h = nullptr;
  // Read-only, so that looking never creates the file or changes it.
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    // If this fails, as when the table is missing, s stays null: the loop is skipped and
    // finalising null does nothing.
    sqlite3_prepare_v2(h, "SELECT name FROM events ORDER BY id", -1, &s, nullptr);
    while (s && sqlite3_step(s) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
  }
  // Called even after a failed open, because SQLite usually hands out a handle then too.
  sqlite3_close_v2(h);
  return names;
}

// Polls every 5 ms until the condition holds or the limit passes. The condition may run many
// times, so it must bear repeating.
template <class F> bool eventually(F&& condition, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last look after the deadline, in case the condition came true during the final sleep.
  return condition();
}

class AnalyticsTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "hc-analytics-XXXXXX").string();
    // mkdtemp fills in the X's in place, so the name is copied to dir_ only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    hc::resetStaticState();   // the queue file closes before its folder goes
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string db() const { return dir_ + "/data/analytics.db"; }
  // SetUp does not create this folder; opening the queue does, and one test checks the permissions
  // it gets.
  std::string data() const { return dir_ + "/data"; }

  // Short retry waits let several attempts fit into a test, and batches of three make a handful of
  // events need more than one post.
  static hc::AnalyticsUploadSettings fastUpload(const std::string& address) {
    hc::AnalyticsUploadSettings u;
    u.address = address;
    u.timeout = 1000ms;
    u.firstRetry = 20ms;
    u.maxRetry = 80ms;
    u.batchSize = 3;
    return u;
  }
  std::string dir_;
};

// No directory is set, so the record has to work without a queue file.
TEST_F(AnalyticsTest, RecordsNamesAndParametersOfThisRun) {
  ASSERT_TRUE(AnalyticsLog::logEvent("HomePage"));
  ASSERT_TRUE(AnalyticsLog::logEvent("spend_virtual_currency", "coins", 200));
  ASSERT_TRUE(AnalyticsLog::logEvent("item_updrade", "Bike", "red"));
  const auto events = AnalyticsService::events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "HomePage");
  EXPECT_EQ(events[0].parameter, "");
  EXPECT_EQ(events[1].parameter, "coins");
  EXPECT_EQ(events[1].number, 200);
  EXPECT_EQ(events[2].text, "red");
  // A text parameter leaves the number unset rather than zero.
  EXPECT_FALSE(events[2].number.has_value());
  EXPECT_GT(events[0].time, 1.6e9);   // wall-clock seconds
  EXPECT_TRUE(AnalyticsService::logged("HomePage"));
  // Names match as a whole: "Home" is not found in "HomePage".
  EXPECT_FALSE(AnalyticsService::logged("Home"));
}

TEST_F(AnalyticsTest, EmptyNamesAreRefusedWithoutAnEvent) {
  EXPECT_FALSE(AnalyticsLog::logEvent(""));
  // An empty parameter name is refused like an empty event name, even with a value present.
  EXPECT_FALSE(AnalyticsLog::logEvent("earn_virtual_currency", "", 5));
  EXPECT_FALSE(AnalyticsLog::logEvent("item_updrade", "", "x"));
  const hc::Status refused = AnalyticsLog::logEvent("");
  EXPECT_NE(refused.error.find("missing"), std::string::npos);
  EXPECT_TRUE(AnalyticsService::events().empty());
}

TEST_F(AnalyticsTest, EventsQueuedBeforeOpeningReachTheFileWithTimeAndSession) {
  // No file is open yet, so this event has to wait in memory and still come out ahead of "Later".
  AnalyticsLog::logEvent("Early");
  ASSERT_TRUE(AnalyticsService::setDirectory(data()));
  AnalyticsLog::logEvent("Later", "coins", 7);
  // The checks below read through connections of their own, which see only what has been
  // committed.
  ASSERT_TRUE(AnalyticsService::flush());
  EXPECT_EQ(storedNames(db()), (std::vector<std::string>{"Early", "Later"}));
  EXPECT_EQ(AnalyticsService::storedCount(), 2u);

  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db().c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(h, "SELECT session, time, parameter, number FROM events WHERE name = 'Later'", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  // The text belongs to the statement and is gone once it is finalised, so it is compared before
  // that.
  EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), AnalyticsLog::sessionId());
  EXPECT_EQ(AnalyticsLog::sessionId().size(), 32u);
  EXPECT_GT(sqlite3_column_double(s, 1), 1.6e9);
  EXPECT_EQ(sqlite3_column_int(s, 3), 7);
  sqlite3_finalize(s);
  sqlite3_close_v2(h);

  struct stat info {};
  ASSERT_EQ(::stat(db().c_str(), &info), 0);
  // The mask drops the file type bits. Only the owner may read or write the file, and only the
  // owner may enter the folder.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(data().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The worker commits promptly: a process killed right after its flush loses nothing.
TEST_F(AnalyticsTest, EventsSurviveAKilledProcess) {
  // fork copies only the calling thread, so the child opens the queue itself, and the parent opens
  // it after the child has died.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AnalyticsService::setDirectory(data());
    for (int i = 0; i < 20; ++i) AnalyticsLog::logEvent("Crash_" + std::to_string(i));
    // SIGKILL runs no destructors or exit handlers, so the parent finds only what was committed by
    // this point.
    AnalyticsService::flush();
    ::raise(SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Makes sure the child died by the kill and did not reach its normal exit.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  ASSERT_TRUE(AnalyticsService::setDirectory(data()));
  // The count covers rows left by an earlier process, not just this run's events.
  EXPECT_EQ(AnalyticsService::storedCount(), 20u);
  const auto names = storedNames(db());
  ASSERT_EQ(names.size(), 20u);
  EXPECT_EQ(names.front(), "Crash_0");
  EXPECT_EQ(names.back(), "Crash_19");
}

// Without a flush, events reach the file on the writer's next tick (within a second), all
// of one moment together; the count of stored events follows without reading the table.
TEST_F(AnalyticsTest, EventsReachTheFileWithinASecondWithoutAFlush) {
  ASSERT_TRUE(AnalyticsService::setDirectory(data()));
  for (int i = 0; i < 40; ++i) AnalyticsLog::logEvent("Tick_" + std::to_string(i));
  // The limit leaves slack over the one-second tick for a busy machine.
  EXPECT_TRUE(eventually([&] { return storedNames(db()).size() == 40; }, 2500ms));
  // The count may trail the commit a little, so it is polled as well.
  EXPECT_TRUE(eventually([] { return AnalyticsService::storedCount() == 40; }, 500ms));
}

// A player's game keeps no record of its events for checks (tests and scenario runs do, the
// newest 10,000): menu and level round trips must not grow the memory.
TEST_F(AnalyticsTest, TheRecordForChecksIsKeptOnlyWhenAskedAndBounded) {
  AnalyticsService::keepRecord(false);
  for (int i = 0; i < 100; ++i) AnalyticsLog::logEvent("Unrecorded");
  EXPECT_TRUE(AnalyticsService::events().empty());
  EXPECT_FALSE(AnalyticsService::logged("Unrecorded"));
  AnalyticsService::keepRecord(true);
  for (int i = 0; i < 10050; ++i) AnalyticsLog::logEvent("Recorded_" + std::to_string(i));
  const auto events = AnalyticsService::events();
  ASSERT_EQ(events.size(), 10000u);
  // Of 10,050 events the newest 10,000 stay, so numbers 0 to 49 are dropped and 50 is the oldest
  // left.
  EXPECT_EQ(events.front().name, "Recorded_50");
  AnalyticsService::clearEvents();
}

TEST_F(AnalyticsTest, ADamagedFileIsSetAsideAndANewQueueStarts) {
  // The stream below can create a file but not its folder.
  fs::create_directories(data());
  std::ofstream(db()) << "this is not a database, just some text that is long enough to look like a header....";
  hc::LogCapture log;
  ASSERT_TRUE(AnalyticsService::setDirectory(data()));
  AnalyticsLog::logEvent("AfterDamage");
  ASSERT_TRUE(AnalyticsService::flush());
  // The new queue takes over the usual file name, and holds only what was logged after the damage.
  EXPECT_EQ(storedNames(db()), std::vector<std::string>{"AfterDamage"});
  EXPECT_TRUE(log.contains("moved to"));
  int aside = 0;
  // Each match adds one. The damaged file must still be there under another name, not deleted.
  for (auto& e : fs::directory_iterator(data())) aside += e.path().filename().string().find("corrupt") != std::string::npos;
  EXPECT_EQ(aside, 1);
}

TEST_F(AnalyticsTest, UploadAddressesMustBeHttpsOrThisMachine) {
  struct Case {
    const char* address;
    bool accepted;
  };
  for (Case c : {Case{"https://collect.example/events", true}, Case{"http://127.0.0.1:9/e", true},
                 Case{"http://localhost/e", true}, Case{"http://[::1]:80/e", true},
                 Case{"http://collect.example/events", false}, Case{"ftp://127.0.0.1/e", false},
                 Case{"file:///tmp/events", false}, Case{"https://a b/e", false}, Case{"https:///e", false},
                 Case{"http://127.0.0.1.evil.example/e", false}}) {
    hc::LogCapture quiet;
    hc::AnalyticsUploadSettings u;
    u.address = c.address;
    EXPECT_EQ(bool(AnalyticsService::setUpload(u)), c.accepted) << c.address;
  }
}

// Batches are posted as JSON with the key as a bearer token, and removed once acknowledged.
TEST_F(AnalyticsTest, AcknowledgedBatchesLeaveTheQueue) {
  // The handler fills these lists on a server thread, hence the mutex. They are declared before
  // the server so that they outlive it.
  std::mutex mutex;
  std::vector<std::string> received;
  std::vector<std::string> authorisations;
  LocalServer server([&](httplib::Server& s) {
    s.Post("/events", [&](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex);
      authorisations.push_back(request.get_header_value("Authorization"));
      const nlohmann::json body = nlohmann::json::parse(request.body);
      for (auto& e : body["events"]) {
        received.push_back(e["name"].get<std::string>());
        // A number travels under its parameter's own name, as {"coins": 200}.
        if (e["name"] == "spend_virtual_currency") {
          EXPECT_EQ(e["parameters"]["coins"], 200);
        }
        EXPECT_EQ(e["session"], AnalyticsLog::sessionId());
      }
      response.status = 204;
    });
  });
  hc::LogCapture log;
  ASSERT_TRUE(AnalyticsService::setDirectory(data()));
  auto upload = fastUpload(server.address("/events"));
  // An unusual word, so that the search through the log below finds the key if any line contains
  // it.
  upload.key = "sekrit-upload-key";
  ASSERT_TRUE(AnalyticsService::setUpload(upload));
  for (int i = 0; i < 7; ++i) AnalyticsLog::logEvent("Up_" + std::to_string(i));
  AnalyticsLog::logEvent("spend_virtual_currency", "coins", 200);

  // Eight events in batches of at most three need several posts, so the test waits for the queue
  // to run empty.
  ASSERT_TRUE(eventually([] { return AnalyticsService::flush() && AnalyticsService::storedCount() == 0; }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(received.size(), 8u);
  // Eight received and eight different names together rule out both a lost event and one sent
  // twice.
  EXPECT_EQ(std::set<std::string>(received.begin(), received.end()).size(), 8u);   // each once
  for (const std::string& a : authorisations) EXPECT_EQ(a, "Bearer sekrit-upload-key");
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("sekrit"), std::string::npos) << line;
  EXPECT_EQ(storedNames(db()).size(), 0u);
}

// A server that fails, then a server that is gone, then one that is back: nothing is lost and
// nothing is removed before it was acknowledged.
TEST_F(AnalyticsTest, FailuresKeepEventsUntilTheServerIsBack) {
  // Counted on a server thread while the test polls it, so it must be atomic.
  std::atomic<int> attempts{0};
  std::atomic<int> acknowledged{0};
  int port = 0;
  ASSERT_TRUE(AnalyticsService::setDirectory(data()));
  hc::LogCapture log;
  {
    LocalServer failing([&](httplib::Server& s) {
      s.Post("/events", [&](const httplib::Request&, httplib::Response& response) {
        ++attempts;
        response.status = 500;
      });
    });
    // Kept so that the later server can listen on the same port; the upload address is never set
    // again.
    port = failing.port();
    ASSERT_TRUE(AnalyticsService::setUpload(fastUpload(failing.address("/events"))));
    for (int i = 0; i < 5; ++i) AnalyticsLog::logEvent("Kept_" + std::to_string(i));
    ASSERT_TRUE(eventually([&] { return attempts >= 3; }));   // retried, with back-off
    EXPECT_TRUE(AnalyticsService::uploadFailing());
    EXPECT_EQ(AnalyticsService::storedCount(), 5u);
  }
  // Offline: nothing listens on the port any more.
  AnalyticsLog::logEvent("WhileOffline");
  // Longer than the longest retry wait of 80 ms, so there is time for an attempt to meet the
  // closed port.
  std::this_thread::sleep_for(150ms);
  // Flushing is about the file alone, so it succeeds although nothing can be uploaded.
  ASSERT_TRUE(AnalyticsService::flush());
  EXPECT_EQ(AnalyticsService::storedCount(), 6u);
  // The 500 replies and the refused connections count as one streak, because no upload succeeded
  // in between.
  EXPECT_EQ(log.count("Analytics: upload to"), 1);   // a failing streak is reported once

  std::mutex mutex;
  std::vector<std::string> received;
  LocalServer back([&](httplib::Server& s) {
    s.Post("/events", [&](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex);
      const nlohmann::json body = nlohmann::json::parse(request.body);
      for (auto& e : body["events"]) received.push_back(e["name"].get<std::string>());
      ++acknowledged;
      response.status = 200;
    });
  }, port);
  // On any other port the uploads would never find this server.
  ASSERT_EQ(back.port(), port);
  ASSERT_TRUE(eventually([] { return AnalyticsService::storedCount() == 0; }));
  EXPECT_FALSE(AnalyticsService::uploadFailing());
  std::lock_guard lock(mutex);
  // The exact list shows that order is kept across batches, and that the failed attempts led to no
  // duplicates.
  EXPECT_EQ(received, (std::vector<std::string>{"Kept_0", "Kept_1", "Kept_2", "Kept_3", "Kept_4", "WhileOffline"}));
}

// A 2xx is the acknowledgement, whatever the body that comes with it: a chatty server must
// not get the same batch again for ever.
TEST_F(AnalyticsTest, ATwoHundredWithAHugeBodyStillAcknowledges) {
  std::atomic<int> posts{0};
  LocalServer chatty([&](httplib::Server& s) {
    s.Post("/events", [&](const httplib::Request&, httplib::Response& response) {
      ++posts;
      response.status = 200;
      // 200 KiB of reply. If its size made the upload count as failed, the batch would be posted
      // again and posts would pass two.
      response.set_content(std::string(200 * 1024, 'x'), "text/plain");
    });
  });
  ASSERT_TRUE(AnalyticsService::setDirectory(data()));
  ASSERT_TRUE(AnalyticsService::setUpload(fastUpload(chatty.address("/events"))));
  for (int i = 0; i < 5; ++i) AnalyticsLog::logEvent("Chatty_" + std::to_string(i));
  ASSERT_TRUE(eventually([] { return AnalyticsService::flush() && AnalyticsService::storedCount() == 0; }));
  EXPECT_EQ(posts, 2);   // batches of three: 3 + 2, each sent once
  EXPECT_FALSE(AnalyticsService::uploadFailing());
}

// Closing abandons an upload that hangs: its events stay for the next run.
TEST_F(AnalyticsTest, CloseDoesNotWaitForAHangingServer) {
  std::atomic<bool> release{false};
  LocalServer slow([&](httplib::Server& s) {
    s.Post("/events", [&](const httplib::Request&, httplib::Response& response) {
      // Holds the reply for up to 2 s (200 times 10 ms), or until the test lets go.
      for (int i = 0; i < 200 && !release; ++i) std::this_thread::sleep_for(10ms);
      response.status = 200;
    });
  });
  ASSERT_TRUE(AnalyticsService::setDirectory(data()));
  auto upload = fastUpload(slow.address("/events"));
  // Longer than the handler's 2 s, so the upload can't time out by itself before close is called.
  upload.timeout = 5000ms;
  AnalyticsService::setUpload(upload);
  AnalyticsLog::logEvent("Pending");
  // Returns while the server is still holding back its reply, because only the write to the file
  // is waited for.
  ASSERT_TRUE(AnalyticsService::flush());
  std::this_thread::sleep_for(50ms);   // the post is under way
  AnalyticsService::close();
  // Set only after close has returned, so close gets no help from the server; then the handler can
  // finish early.
  release = true;
  // The reply never counted as an acknowledgement, so the row is still there.
  EXPECT_EQ(storedNames(db()), std::vector<std::string>{"Pending"});
}

// Closing keeps to its limit even while the worker is still getting out of a transfer: it
// says so, and a later close finishes the job once the worker is out.
TEST_F(AnalyticsTest, CloseKeepsToItsLimitAndALaterCloseFinishes) {
  std::atomic<bool> release{false};
  LocalServer slow([&](httplib::Server& s) {
    s.Post("/events", [&](const httplib::Request&, httplib::Response& response) {
      // Up to 3 s here, far longer than either close should need.
      for (int i = 0; i < 300 && !release; ++i) std::this_thread::sleep_for(10ms);
      response.status = 200;
    });
  });
  ASSERT_TRUE(AnalyticsService::setDirectory(data()));
  auto upload = fastUpload(slow.address("/events"));
  upload.timeout = 5000ms;
  AnalyticsService::setUpload(upload);
  AnalyticsLog::logEvent("Pending");
  ASSERT_TRUE(AnalyticsService::flush());
  std::this_thread::sleep_for(50ms);   // the post is under way
  hc::LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  // One millisecond is too short for the worker to leave the transfer, so close gives up and
  // reports failure.
  EXPECT_FALSE(AnalyticsService::close(1ms));
  // A loose bound that allows for a slow machine but still lies far below the handler's 3 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_TRUE(log.contains("did not stop within 1 ms"));
  EXPECT_TRUE(AnalyticsService::close());   // the abandoned transfer ends within a second
  // Comes after the second close, which therefore had to succeed while the server was still
  // silent.
  release = true;
  // Neither the close that gave up nor the one that finished may drop the unacknowledged event.
  EXPECT_EQ(storedNames(db()), std::vector<std::string>{"Pending"});
}

}  // namespace
