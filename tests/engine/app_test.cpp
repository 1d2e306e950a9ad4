/*
 * Exercises App's contact with the world outside the game: the quit flag, handing web addresses to
 * an opener, starting a detached program, and reading the store identifier from config/app.json.
 * The address tests install a recording lambda as the opener, so they can compare what would be
 * opened with what was asked. The spawn tests start real processes and poll for their effects.
 * App's state outlives a single test, so the fixtures set it up beforehand and reset it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/app/address.h"
#include "platform/app.h"
#include "platform/reflect.h"
#include "platform/log.h"

namespace hc {
namespace {

namespace fs = std::filesystem;

// Polls until `done` holds or a generous limit passes; for effects of other processes.
template <class F> bool eventually(F done) {
  // 500 waits of 10 ms allow about 5 seconds; the call after the loop catches an effect that
  // arrives during the last sleep.
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(App, QuitIsRequestedUntilCleared) {
  App::clearQuitRequest();
  EXPECT_FALSE(App::quitRequested());
  App::quit();
  EXPECT_TRUE(App::quitRequested());
  App::clearQuitRequest();
  EXPECT_FALSE(App::quitRequested());
}

class OpenAddressTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The lambda holds this fixture's address, so TearDown must remove it before the fixture is
    // destroyed. It records the address before returning, which lets a test see the attempt even
    // when the opener reports failure.
    App::setAddressOpener([this](const std::string& address) {
      opened.push_back(address);
      return openerSucceeds;
    });
  }
  void TearDown() override { App::setAddressOpener(nullptr); }

  std::vector<std::string> opened;
  bool openerSucceeds = true;
};

TEST_F(OpenAddressTest, AcceptsHttpAndHttpsWithAHost) {
  const std::string longest = "https://hero.city/" + std::string(kMaxAddressLength - 18, 'a');
  const std::string accepted[] = {
      "http://hero.city",
      "https://hero.city/news?id=3&x=%20y#top",
      "HTTPS://Hero.City/",
      "http://player@hero.city:8080/profile",
      "http://[::1]:8080/",
      longest,
  };
  for (const std::string& address : accepted) {
    LogCapture log;
    opened.clear();
    EXPECT_TRUE(App::openAddress(address)) << address;
    ASSERT_EQ(opened.size(), 1u) << address;
    EXPECT_EQ(opened[0], address);
    EXPECT_TRUE(log.lines().empty()) << address;
  }
}

TEST_F(OpenAddressTest, RefusesEverythingElseWithOneWarning) {
  // Several entries differ from an accepted address in a single point: no "//", a user name with
  // no host after it, a port with a letter, a space, a control character, or a byte outside ASCII.
  const std::string refused[] = {
      "javascript:alert(1)",
      "file:///etc/passwd",
      "ftp://hero.city/",
      "http://",
      "https:///path",
      "http://player@/",
      "http:hero.city",
      "http://hero.city:80x/",
      "http://hero city/",
      "http://hero.city/\nX-Injected: 1",
      "http://hero.city/\tx",
      "http://h\xc3\xa9ro.city/",
      "-x",
      "--help http://hero.city",
      "",
      "https://hero.city/" + std::string(kMaxAddressLength - 17, 'a'),
  };
  for (const std::string& address : refused) {
    LogCapture log;
    opened.clear();
    EXPECT_FALSE(App::openAddress(address)) << address;
    EXPECT_TRUE(opened.empty()) << address;
    const auto lines = log.lines();
    // Exactly one line has to exist before lines[0] is read, so this check stops the test instead
    // of merely recording a failure.
    ASSERT_EQ(lines.size(), 1u) << address;
    EXPECT_NE(lines[0].find("refused"), std::string::npos);
    EXPECT_EQ(lines[0].find('\n'), std::string::npos) << "log line must stay one line";
    EXPECT_LT(lines[0].size(), 200u) << "long addresses are cut in the log";
  }
}

TEST_F(OpenAddressTest, ReportsWhetherTheOpenerStarted) {
  openerSucceeds = false;
  EXPECT_FALSE(App::openAddress("https://hero.city"));
  EXPECT_EQ(opened.size(), 1u);
}

TEST(SpawnDetached, PassesTheAddressAsOneArgumentAndLeavesNoZombie) {
  const fs::path dir = fs::temp_directory_path() / ("hc_spawn_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The space and semicolon would matter to a shell: it would touch "two" and "words", then run a
  // second command creating "injected". Passed as one argument, the whole text is a single file
  // name.
  const fs::path target = dir / "two words; touch injected";

  const pid_t pid = spawnDetached("touch", target.string());
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(eventually([&] { return fs::exists(target); }));
  // kill(pid, 0) still succeeds on a zombie, so ESRCH means the child was reaped.
  EXPECT_TRUE(eventually([&] { return kill(pid, 0) == -1 && errno == ESRCH; }));
  EXPECT_FALSE(fs::exists(dir / "two"));
  // A relative path, because a second command would have created its file in the working directory
  // rather than in dir.
  EXPECT_FALSE(fs::exists("injected"));
  fs::remove_all(dir);
}

TEST(SpawnDetached, MissingProgramFailsAndIsLogged) {
  LogCapture log;
  EXPECT_EQ(spawnDetached("hc-no-such-program", "https://hero.city"), -1);
  EXPECT_TRUE(log.contains("hc-no-such-program"));
}

class LoadSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id separates parallel runs and the counter separates tests within one process,
    // giving endings such as 4242_0 and then 4242_1.
    static int run = 0;
    dir = fs::temp_directory_path() /
          ("hc_app_settings_" + std::to_string(getpid()) + "_" + std::to_string(run++));
    fs::create_directories(dir / "config");
    // A marker that none of the files contain: a successful load must replace it, and a refused
    // one must leave it as it is.
    App::setStoreIdentifier("before.load");
  }
  void TearDown() override {
    fs::remove_all(dir);
    App::setStoreIdentifier("");
  }
  // The temporary stream is closed at the end of the statement, so the text is on disk before
  // loadSettings reads it. Opening also truncates, so a loop can reuse the same file.
  void write(const std::string& text) { std::ofstream(dir / "config" / "app.json") << text; }

  fs::path dir;
};

TEST_F(LoadSettingsTest, ReadsTheRepositoryFile) {
  EXPECT_TRUE(App::loadSettings(hc::Assets::shippedRoot()));
  EXPECT_EQ(App::storeIdentifier(), "city.hero.game");
}

TEST_F(LoadSettingsTest, ReadsAGoodFile) {
  write(R"({"storeIdentifier": "city.hero.test_2"})");
  EXPECT_TRUE(App::loadSettings(dir.string()));
  EXPECT_EQ(App::storeIdentifier(), "city.hero.test_2");
}

TEST_F(LoadSettingsTest, MissingFileIsAnErrorNamingIt) {
  fs::remove_all(dir / "config");
  LogCapture log;
  EXPECT_FALSE(App::loadSettings(dir.string()));
  EXPECT_TRUE(log.contains((dir / "config" / "app.json").string()));
  EXPECT_EQ(App::storeIdentifier(), "before.load");
}

TEST_F(LoadSettingsTest, BadFilesAreRefusedAndKeepTheIdentifier) {
  // Each text is paired with a fragment its log line must contain. The misspelt "storeIdentifer"
  // is deliberate: it must be reported as an unknown field under the spelling found in the file.
  const std::pair<const char*, const char*> cases[] = {
      {"{\"storeIdentifier\": ", "line 1"},
      {"[\"city.hero.game\"]", "object"},
      {"{}", "missing"},
      {"{\"storeIdentifer\": \"city.hero.game\"}", "unknown field \"storeIdentifer\""},
      {"{\"storeIdentifier\": 7}", "string"},
      {"{\"storeIdentifier\": \"\"}", "missing or empty"},
      {"{\"storeIdentifier\": \"city.hero/../game\"}", "dot-separated"},
      {"{\"storeIdentifier\": \"city..game\"}", "dot-separated"},
  };
  for (const auto& [text, problem] : cases) {
    write(text);
    LogCapture log;
    EXPECT_FALSE(App::loadSettings(dir.string())) << text;
    EXPECT_TRUE(log.contains("app.json")) << text;
    EXPECT_TRUE(log.contains(problem)) << text << " should report " << problem;
    EXPECT_EQ(App::storeIdentifier(), "before.load") << text;
  }
}

}  // namespace
}  // namespace hc
