/*
 * Decides whether a string has the form of an http or https address, and starts a program with one
 * argument. The check goes from the cheap tests on length and characters to the scheme and then
 * the host and port, returning the first reason for refusal. Starting is separate and does no
 * checking, so callers must check first.
 */
#include "engine/app/address.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

#include "platform/log.h"

extern char** environ;

namespace hc {
namespace {

// Only `a` is lowered, so `b` must be given in lower case.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool allDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

const char* addressRefusal(std::string_view address) {
  if (address.empty()) return "empty";
  if (address.size() > kMaxAddressLength) return "longer than 2048 characters";
  for (char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return "contains whitespace or control characters";
    if (byte >= 0x80) return "contains non-ASCII characters";
  }

  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos) return "has no scheme";
  const std::string_view scheme = address.substr(0, colon);
  if (!equalsIgnoringCase(scheme, "http") && !equalsIgnoringCase(scheme, "https"))
    return "scheme is not http or https";

  std::string_view rest = address.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return "has no host";
  rest.remove_prefix(2);
  // The host part ends at the first slash, question mark or hash, or at the end of the address.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Drops any user part before splitting off the port; otherwise the colon in "user:1@host:80"
  // would be taken for the port's.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);

  std::string_view host, port;
  if (!authority.empty() && authority.front() == '[') {   // IPv6 literal
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return "has a bad host";
    // The brackets keep the literal's own colons apart from the port's: "[::1]:8080" gives host
    // "::1" and port "8080".
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return "has a bad host";
    if (!after.empty()) port = after.substr(1);
  } else {
    const std::size_t portColon = authority.find(':');
    host = authority.substr(0, portColon);
    if (portColon != std::string_view::npos) port = authority.substr(portColon + 1);
  }
  if (host.empty()) return "has no host";
  if (!allDigits(port)) return "has a bad port";
  return nullptr;
}

pid_t spawnDetached(const char* program, const std::string& argument) {
  // posix_spawnp wants mutable strings; copies keep the caller's untouched.
  std::string programArg = program;
  std::string addressArg = argument;
  char* argv[] = {programArg.data(), addressArg.data(), nullptr};

  pid_t pid = -1;
  // posix_spawnp returns its error code directly, so errno is not consulted.
  const int error = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
  if (error != 0) {
    logWarning("app: cannot start ", program, ": ", std::strerror(error));
    return -1;
  }
  try {
    // The id is captured by value because the thread outlives this call. The wait is repeated when
    // a signal interrupts it.
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    }).detach();
  } catch (const std::system_error& e) {
    // The program runs anyway; its exit entry stays until this process ends.
    logWarning("app: cannot watch ", program, " (", e.what(), ")");
  }
  return pid;
}

}  // namespace hc
