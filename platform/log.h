// Debug log: levels, to stderr and to a file in the user's state directory.
//
//   logInfo("loaded ", name, " in ", ms, " ms");   // pieces are streamed in order
//   LogCapture capture;                             // tests: records lines while alive
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace hc {

enum class LogLevel { Debug, Info, Warning, Error };

void logMessage(LogLevel level, std::string_view text);   // thread-safe

template <class... A> std::string concat(const A&... pieces) {
  std::ostringstream out;
  (out << ... << pieces);
  return out.str();
}
template <class... A> void logDebug(const A&... a) { logMessage(LogLevel::Debug, concat(a...)); }
template <class... A> void logInfo(const A&... a) { logMessage(LogLevel::Info, concat(a...)); }
template <class... A> void logWarning(const A&... a) { logMessage(LogLevel::Warning, concat(a...)); }
template <class... A> void logError(const A&... a) { logMessage(LogLevel::Error, concat(a...)); }

// Lines below this level are dropped (default Info; HEROCITY_LOG_LEVEL=debug|info|warning|error).
void setLogLevel(LogLevel minimum);
// stderr output on or off (tests turn it off through HEROCITY_LOG_QUIET=1).
void setLogToStderr(bool on);
// The log file; "" turns file output off. Default: $XDG_STATE_HOME/herocity/herocity.log
// (fallback ~/.local/state/herocity/herocity.log), or HEROCITY_LOG_FILE when set.
void setLogFile(const std::string& path);

// Records every line logged (all levels) while it exists; captures nest.
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<std::string> lines() const;
  bool contains(std::string_view fragment) const;
  int count(std::string_view fragment) const;   // lines containing the fragment
private:
  struct State;
  State* state_;
};

}  // namespace hc
