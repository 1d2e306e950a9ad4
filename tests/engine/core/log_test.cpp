#include "platform/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& p) {
  struct stat info {};
  return ::stat(p.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The log names the player's files and addresses: private like the databases, whatever the
// umask, for a new file and for one an older build left readable by all.
TEST(LogFile, IsPrivateWhateverTheUmask) {
  std::string pattern = (fs::temp_directory_path() / "hc-log-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const mode_t old = ::umask(0);
  const fs::path fresh = dir / "state" / "herocity.log";
  hc::setLogFile(fresh.string());
  hc::logError("log file mode check");
  const fs::path loose = dir / "loose.log";
  { std::ofstream(loose) << "old line\n"; }
  ::chmod(loose.c_str(), 0666);
  hc::setLogFile(loose.string());
  hc::logError("second line");
  hc::setLogFile("");
  ::umask(old);

  EXPECT_EQ(modeOf(fresh), 0600u);
  EXPECT_EQ(modeOf(loose), 0600u);
  std::ifstream in(loose);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "old line");   // appended, not truncated
  EXPECT_NE(second.find("second line"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
