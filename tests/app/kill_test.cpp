// The real game, killed at random moments while it fetches its remote values and uploads
// analytics to a local server: every run must end in a clean exit (SIGTERM) or a clean kill
// (SIGKILL), never a crash or a hang, and nothing committed may be lost: every event put in
// the queue before a run is still queued or was acknowledged by the server, and the player's
// coins are what they were.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/packages/local_server.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs SQL on a database file the game is not running on; rows as text.
std::vector<std::vector<std::string>> sql(const std::string& file, const std::string& statement) {
  std::vector<std::vector<std::string>> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << file;
    sqlite3_close_v2(db);
    return rows;
  }
  sqlite3_busy_timeout(db, 2000);
  sqlite3_exec(
      db, statement.c_str(),
      [](void* out, int n, char** values, char**) {
        auto& r = *static_cast<std::vector<std::vector<std::string>>*>(out);
        r.emplace_back();
        for (int i = 0; i < n; ++i) r.back().emplace_back(values[i] ? values[i] : "");
        return 0;
      },
      &rows, nullptr);
  sqlite3_close_v2(db);
  return rows;
}

struct Outcome {
  int status = 0;
  bool hung = false;
};

class KillTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "hc-kill-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    data_ = dir_ + "/data";
    fs::create_directories(data_);
    // The player has given consent (so the splash fetches at once) and has coins.
    sql(data_ + "/prefs.db",
        "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
        "INSERT INTO prefs VALUES ('GDRPEnable', 1), ('TotalCoins', 777);");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  pid_t spawnGame(const std::string& server, std::vector<std::string> extra = {}) {
    // Each run fetches from the network, not from the last run's cache.
    std::error_code ec;
    fs::remove(data_ + "/remote_config.json", ec);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (!v.starts_with("HEROCITY_")) env.push_back(v);
    }
    env.push_back("HEROCITY_LOG_FILE=");
    env.push_back("HEROCITY_LOG_QUIET=1");
    env.push_back("HEROCITY_ANALYTICS_URL=" + server + "/events");
    std::vector<std::string> args = {HC_HEROCITY, "--headless", "--data-dir", data_, "--remote-config", server + "/values"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, HC_HEROCITY, nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
  }

  // Sends `signal` (0: none) and waits at most `limit` for the game to go (then it is a hang).
  static Outcome stop(pid_t pid, int signal, std::chrono::milliseconds limit = 10s) {
    Outcome out;
    if (signal != 0) ::kill(pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (::waitpid(pid, &out.status, WNOHANG) != pid) {
      if (std::chrono::steady_clock::now() > deadline) {
        out.hung = true;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &out.status, 0);
        break;
      }
      std::this_thread::sleep_for(2ms);
    }
    return out;
  }

  std::string events() const { return data_ + "/analytics.db"; }

  std::string dir_, data_;
};

// A game that ends in its first frames, as the first fetch is starting on its worker, exits
// cleanly: the HTTP library was set up before the worker and the worker is joined before
// main returns (it used to crash in the library's exit-time clean-up, or spin).
TEST_F(KillTest, EndingAsTheFirstFetchStartsIsAlwaysACleanExit) {
  LocalServer slow([&](httplib::Server& s) {
    s.Get("/values", [&](const httplib::Request&, httplib::Response& r) {
      std::this_thread::sleep_for(300ms);
      r.set_content(R"({"Fail": 1})", "application/json");
    });
    s.Post("/events", [&](const httplib::Request&, httplib::Response& r) { r.status = 200; });
  });
  // A server that answers slowly, and one that is not there at all.
  const std::string servers[] = {"http://127.0.0.1:" + std::to_string(slow.port()), "https://127.0.0.1:9"};
  for (int run = 0; run < 45; ++run) {
    const std::string& server = servers[run % 2];
    const pid_t pid = spawnGame(server, {"--frames", std::to_string(1 + run % 3)});
    ASSERT_GT(pid, 0);
    const Outcome out = stop(pid, 0);   // no signal: it ends by itself
    ASSERT_FALSE(out.hung) << "run " << run << " did not end";
    ASSERT_TRUE(WIFEXITED(out.status) && WEXITSTATUS(out.status) == 0) << "run " << run << ": status " << out.status;
  }
}

TEST_F(KillTest, KilledAtRandomDuringFetchesAndUploadsEndsCleanlyAndLosesNothing) {
  std::mutex mutex;
  std::set<std::string> acknowledged;    // names the server answered 2xx for
  std::atomic<int> fetches{0}, uploads{0};
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> serverDelayMs(0, 60);
  LocalServer server([&](httplib::Server& s) {
    s.Get("/values", [&](const httplib::Request&, httplib::Response& r) {
      ++fetches;
      int ms;
      {
        std::lock_guard lock(mutex);
        ms = serverDelayMs(random);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      r.set_content(R"({"Fail": 1, "Pause": 1})", "application/json");
    });
    s.Post("/events", [&](const httplib::Request& request, httplib::Response& r) {
      ++uploads;
      const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
      int ms;
      {
        std::lock_guard lock(mutex);
        ms = serverDelayMs(random);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      std::lock_guard lock(mutex);
      if (body.is_object())
        for (const auto& e : body["events"]) acknowledged.insert(e["name"].get<std::string>());
      r.status = 200;
    });
  });
  ASSERT_GT(server.port(), 0);
  const std::string address = "http://127.0.0.1:" + std::to_string(server.port());

  // A first run makes the queue's file and shows how long the game takes to reach the network
  // on this machine (sanitizer builds are slower); the kills are spread over about that time.
  const auto begun = std::chrono::steady_clock::now();
  const pid_t warmUp = spawnGame(address);
  ASSERT_GT(warmUp, 0);
  while (fetches == 0 && std::chrono::steady_clock::now() - begun < 60s) std::this_thread::sleep_for(1ms);
  const auto toFetch = std::chrono::steady_clock::now() - begun;
  ASSERT_GT(fetches, 0) << "the game never fetched its remote values";
  std::this_thread::sleep_for(100ms);
  const Outcome warm = stop(warmUp, SIGTERM);
  ASSERT_FALSE(warm.hung);
  ASSERT_TRUE(WIFEXITED(warm.status) && WEXITSTATUS(warm.status) == 0) << warm.status;
  ASSERT_TRUE(fs::exists(events()));

  std::set<std::string> seeded;
  const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(toFetch * 2 + 150ms);
  std::uniform_int_distribution<long> moment(0, long(longest.count()));
  std::mt19937 chance(1224);   // the test's own: the server's threads share `random`
  int terms = 0, kills = 0;
  for (int run = 0; run < 100; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // Events waiting for upload when the game starts: it begins to post them at once.
    std::string insert = "BEGIN;";
    for (int i = 0; i < 15; ++i) {
      const std::string name = "Seed_" + std::to_string(run) + "_" + std::to_string(i);
      seeded.insert(name);
      insert += "INSERT INTO events (time, session, name) VALUES (1.7e9, 'seed', '" + name + "');";
    }
    sql(events(), insert + "COMMIT;");

    const int signal = chance() % 2 ? SIGTERM : SIGKILL;
    (signal == SIGTERM ? terms : kills)++;
    const pid_t pid = spawnGame(address);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(chance)));
    const Outcome out = stop(pid, signal);
    ASSERT_FALSE(out.hung) << "the game did not end within 10 s of " << (signal == SIGTERM ? "SIGTERM" : "SIGKILL");
    if (signal == SIGTERM) {
      // A clean exit; or, in the first instants before main, the default action of the signal.
      const bool clean = (WIFEXITED(out.status) && WEXITSTATUS(out.status) == 0) ||
                         (WIFSIGNALED(out.status) && WTERMSIG(out.status) == SIGTERM);
      ASSERT_TRUE(clean) << "status " << out.status;
    } else {
      ASSERT_TRUE(WIFSIGNALED(out.status) && WTERMSIG(out.status) == SIGKILL) << "status " << out.status;
    }

    // Nothing committed is lost: every seeded event is still queued or the server has it.
    std::set<std::string> held = [&] {
      std::lock_guard lock(mutex);
      return acknowledged;
    }();
    for (const auto& row : sql(events(), "SELECT name FROM events")) held.insert(row[0]);
    for (const std::string& name : seeded) ASSERT_TRUE(held.count(name)) << name << " was lost";
    ASSERT_EQ(sql(events(), "PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
    ASSERT_EQ(sql(data_ + "/prefs.db", "SELECT value FROM prefs WHERE key = 'TotalCoins'"),
              (std::vector<std::vector<std::string>>{{"777"}}));
  }
  EXPECT_GT(terms, 20);
  EXPECT_GT(kills, 20);
  // The kills met the game at work, not only before or after it.
  EXPECT_GT(fetches, 50);
  EXPECT_GT(uploads, 20);
}

}  // namespace
