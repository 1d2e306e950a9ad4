// The data-file reader: regular files only, within a size, and every settings file treating a
// folder, pipe or device in its place like any unreadable file (a log line and the defaults).
#include "engine/core/data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/devices/bindings.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/remote_config.h"
#include "packages/remote_config/remote_config_service.h"
#include "packages/analytics/analytics_service.h"
#include "packages/ads/ad_service_control.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh, uniquely named folder and removes it afterwards; at() turns a name in
// it into the full path that error messages are expected to quote.
class DataFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "hc-data-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and pattern holds the real folder name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code form reports failure without throwing. Symbolic links are removed, not
    // followed, so the link to /dev/zero goes and the device stays.
    fs::remove_all(dir, ec);
  }
  std::string at(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

TEST_F(DataFileTest, OnlyRegularFilesWithinTheLimitAreRead) {
  std::ofstream(at("small.json")) << "0123456789abcdef";   // 16 bytes
  fs::create_directory(at("folder.json"));
  ASSERT_EQ(::mkfifo(at("pipe.json").c_str(), 0600), 0);
  // The refusal has to look at what the link points to, since the link itself sits among ordinary
  // files.
  fs::create_symlink("/dev/zero", at("zero.json"));
  // The 16-byte file is read with a limit of 16 and refused with 15, so the limit itself is still
  // allowed.
  const struct {
    const char* file;
    size_t limit;
    const char* problem;   // "" when it is read
  } cases[] = {
      {"small.json", 16, ""},
      {"small.json", 15, "larger than 15 bytes"},
      {"folder.json", 1024, "is a folder, not a file"},
      {"pipe.json", 1024, "not a regular file"},   // refused at once, not waiting for a writer
      {"zero.json", 1024, "not a regular file"},   // would grow without end
      {"nowhere.json", 1024, "no such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    hc::Result<std::string> text = hc::readFileText(at(c.file), c.limit);
    if (!*c.problem) {
      ASSERT_TRUE(text) << text.error();
      EXPECT_EQ(*text, "0123456789abcdef");
    } else {
      ASSERT_FALSE(text);
      // The whole message is compared: path, colon, problem. Only the size error has a further
      // ending, which is added here to keep the table short.
      EXPECT_EQ(text.error(), at(c.file) + ": " + c.problem + (std::string(c.problem).starts_with("larger") ? ", the most read from such a file" : ""));
    }
  }
  bool missing = false;
  // Passing the flag changes the outcome for an absent file: the call succeeds and sets missing,
  // whereas the same name without the flag is an error in the table above.
  hc::Result<std::string> none = hc::readFileText(at("nowhere.json"), 16, &missing);
  EXPECT_TRUE(none);
  EXPECT_TRUE(missing);
}

TEST_F(DataFileTest, RecordsAreReadWithTheLoadersRulesAndMessages) {
  struct Settings {
    using Self = Settings;
    // The initial values differ from what the text supplies, so the checks can tell a field that
    // was read from one that was left alone.
    int count = 1;
    std::string name = "kept";
    std::map<std::string, float> speeds;
    static void reflect(hc::RecordReflector<Settings>& r) { r.HC_FIELD(count).HC_FIELD(name).HC_FIELD(speeds); }
  };
  Settings s;
  // The text has no "name", which is allowed and leaves the field as it was. The whole number 2 is
  // accepted for a float.
  ASSERT_TRUE(hc::parseRecordText("s.json", R"({"count": 3, "speeds": {"walk": 2, "run": 5.5}})", hc::typeOf<Settings>(), &s));
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.name, "kept");
  EXPECT_EQ(s.speeds, (std::map<std::string, float>{{"run", 5.5f}, {"walk", 2}}));
  // Messages start with the file name given by the caller and, for a wrong value, the path to it,
  // such as speeds.walk for an entry inside the map.
  const std::pair<const char*, const char*> bad[] = {
      {R"({"count": "3"})", "s.json: count: expected a whole number, found \"3\""},
      {R"({"cuont": 3})", "s.json: unknown field \"cuont\""},
      {R"({"speeds": {"walk": true}})", "s.json: speeds.walk: expected a number, found true"},
      {R"({"count": 1, "count": 2})", "s.json: duplicate key \"count\""},
      {R"([1])", "s.json: expected an object {...} at the top, found [1]"},
      {R"({"count": )", "s.json: parse error at line 1"},
  };
  for (const auto& [text, problem] : bad) {
    // A new record for each text, so nothing stored before an error can carry over into the next
    // case.
    Settings t;
    hc::Status st = hc::parseRecordText("s.json", text, hc::typeOf<Settings>(), &t);
    EXPECT_FALSE(st) << text;
    EXPECT_EQ(st.error.rfind(problem, 0), 0u) << st.error;
  }
}

// A folder where a settings file is expected aborted the game (an uncaught exception).
TEST_F(DataFileTest, AFolderInThePlaceOfASettingsFileGivesTheDefaults) {
  // create_directories makes the last component a folder as well, so "config/ads.json" is itself a
  // directory, and config is created on the way.
  for (const char* file : {"project.json", "config/ads.json", "config/analytics.json", "config/remote_config.json",
                           "config/app.json", "bindings.json"})
    fs::create_directories(dir / file);
  hc::LogCapture log;
  {
    // The engine lives only in this block, so the services below are checked after it is gone,
    // while the outer log capture covers both.
    hc::Engine engine{hc::EngineSettings{.assetsDir = dir.string()}};
    engine.step(1.0 / 60);
    EXPECT_TRUE(log.contains(at("project.json") + ": is a folder, not a file"));
  }
  EXPECT_FALSE(hc::AdServiceControl::instance()->loadSettings(dir.string()));
  EXPECT_TRUE(log.contains(at("config/ads.json") + ": is a folder, not a file"));
  // The service is a shared instance that outlives the test, so its state is reset here.
  hc::AdServiceControl::instance()->reset();

  const hc::AnalyticsUploadSettings upload = hc::AnalyticsService::loadUploadSettings(dir.string());
  EXPECT_EQ(upload.address, "");
  EXPECT_TRUE(log.contains(at("config/analytics.json") + ": is a folder, not a file"));

  const hc::RemoteConfigSettings remote = hc::RemoteConfigService::loadSettings(dir.string());
  // Compared with a default-constructed record, so the test keeps holding if the default interval
  // is changed.
  EXPECT_EQ(remote.minimumFetchInterval, hc::RemoteConfigSettings{}.minimumFetchInterval);
  EXPECT_TRUE(log.contains(at("config/remote_config.json") + ": is a folder, not a file"));

  const hc::Bindings keys = hc::Bindings::load(at("bindings.json"));
  EXPECT_EQ(keys.buttons, hc::Bindings::defaults().buttons);
  EXPECT_TRUE(log.contains(at("bindings.json") + ": is a folder, not a file"));
}

}  // namespace
