/*
 * Sends log messages to stderr and to a file only its owner can read, and copies them to open
 * captures. One lazily built logger holds the level, the outputs and the capture list, and its
 * mutex guards them. A message reaches the captures first, then has to pass the level, then goes
 * to the outputs. The default file opens at the first message that passes, unless setLogFile has
 * already chosen one.
 */
#include "platform/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace hc {
namespace {

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

// An empty result means no log file. HEROCITY_LOG_FILE wins even when set to an empty string,
// while an empty XDG_STATE_HOME or HOME counts as unset.
std::string defaultLogFile() {
  if (const char* f = std::getenv("HEROCITY_LOG_FILE")) return f;
  std::filesystem::path dir;
  if (const char* s = std::getenv("XDG_STATE_HOME"); s && *s) dir = s;
  else if (const char* h = std::getenv("HOME"); h && *h) dir = std::filesystem::path(h) / ".local/state";
  else return "";
  return (dir / "herocity" / "herocity.log").string();
}

LogLevel levelFromEnv() {
  const char* v = std::getenv("HEROCITY_LOG_LEVEL");
  if (!v) return LogLevel::Info;
  std::string s = v;
  if (s == "debug") return LogLevel::Debug;
  if (s == "warning") return LogLevel::Warning;
  if (s == "error") return LogLevel::Error;
  return LogLevel::Info;
}

struct Logger {
  std::mutex mutex;
  LogLevel minimum = levelFromEnv();
  bool toStderr = !std::getenv("HEROCITY_LOG_QUIET");
  // Set by openFile even when opening fails, so logMessage does not try again for each message.
  bool fileChosen = false;
  std::string filePath;
  std::FILE* file = nullptr;
  // Borrowed pointers into the live LogCapture objects, which remove their own before freeing it.
  std::vector<std::vector<std::string>*> captures;

  // Runs with the mutex held by the caller.
  void openFile() {
    fileChosen = true;
    if (file) { std::fclose(file); file = nullptr; }
    if (filePath.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(filePath).parent_path(), ec);
    // Private like the databases, whatever the umask: the log names the player's files.
    const int fd = ::open(filePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    struct stat info {};
    // Asked of the open descriptor, so the answer concerns the very file that would be written;
    // anything but a regular file is refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      return;
    }
    // The mode passed to open only applies when it creates the file, so an existing log with wider
    // permissions is narrowed here.
    if ((info.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
    file = ::fdopen(fd, "a");
    if (!file) ::close(fd);
  }
  ~Logger() { if (file) std::fclose(file); }
};

Logger& logger() {
  static Logger l;
  return l;
}

}  // namespace

struct LogCapture::State { std::vector<std::string> lines; };

void logMessage(LogLevel level, std::string_view text) {
  Logger& l = logger();
  std::lock_guard lock(l.mutex);
  // Ahead of the level check, so captures also see messages the outputs drop.
  for (auto* c : l.captures) c->emplace_back(text);
  if (level < l.minimum) return;
  if (l.toStderr) std::fprintf(stderr, "[%s] %.*s\n", levelName(level), int(text.size()), text.data());
  if (!l.fileChosen) { l.filePath = defaultLogFile(); l.openFile(); }
  if (l.file) {
    std::fprintf(l.file, "[%s] %.*s\n", levelName(level), int(text.size()), text.data());
    // Flushed per message, so the last lines survive a crash.
    std::fflush(l.file);
  }
}

void setLogLevel(LogLevel minimum) { std::lock_guard lock(logger().mutex); logger().minimum = minimum; }
void setLogToStderr(bool on) { std::lock_guard lock(logger().mutex); logger().toStderr = on; }
void setLogFile(const std::string& path) {
  std::lock_guard lock(logger().mutex);
  logger().filePath = path;
  logger().openFile();
}

LogCapture::LogCapture() : state_(new State) {
  std::lock_guard lock(logger().mutex);
  logger().captures.push_back(&state_->lines);
}
LogCapture::~LogCapture() {
  {
    std::lock_guard lock(logger().mutex);
    auto& c = logger().captures;
    // Unlisted under the lock before the state is deleted; otherwise another thread's message
    // could be appended to freed memory.
    c.erase(std::remove(c.begin(), c.end(), &state_->lines), c.end());
  }
  delete state_;
}
std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(logger().mutex);
  return state_->lines;
}
bool LogCapture::contains(std::string_view fragment) const { return count(fragment) > 0; }
int LogCapture::count(std::string_view fragment) const {
  std::lock_guard lock(logger().mutex);
  return int(std::count_if(state_->lines.begin(), state_->lines.end(),
                           [&](const std::string& s) { return s.find(fragment) != std::string::npos; }));
}

}  // namespace hc
