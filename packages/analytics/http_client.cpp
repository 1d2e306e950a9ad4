/*
 * Runs one blocking transfer per call and reports the outcome in a Response. File addresses are
 * read directly, while http and https go through curl, whose callbacks enforce the size limit and
 * watch the abort flag. addressRefusal holds the rules on which addresses are acceptable; perform
 * does not repeat them, so callers check an address first. initialise and shutDown bracket curl's
 * global state and share one atomic flag with perform.
 */
#include "packages/analytics/http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace hc::net {
namespace {

// Set by initialise() on the main thread; a transfer before it (a tool or test that never
// called it) initialises lazily, which is only safe while no other thread is starting up.
std::atomic<bool> g_initialised{false};

// What onData needs during a transfer. tooLarge lets perform tell a stop at the size limit from
// other write errors.
struct Sink {
  std::string* body;
  std::size_t maxBytes;
  bool keep = true;
  bool tooLarge = false;
};

size_t onData(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // Unwanted data is still reported as consumed, because curl treats a smaller count as a failure.
  // The size limit is not applied in this case.
  if (!sink->keep) return n;
  // With a limit of 100 and 90 bytes held, a chunk of 20 is refused whole and the 90 stay in the
  // body, so only transferred tells that a body is complete.
  if (sink->body->size() + n > sink->maxBytes) {
    sink->tooLarge = true;
    return 0;   // tells curl to stop
  }
  sink->body->append(data, n);
  return n;
}

// A non-zero result makes curl end with CURLE_ABORTED_BY_CALLBACK, which perform reports as
// aborted. Without a flag the transfer cannot be cancelled.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* abort = static_cast<const std::atomic<bool>*>(user);
  return abort && abort->load() ? 1 : 0;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// Host of "scheme://[user@]host[:port]/...", without brackets for IPv6.
std::string hostOf(std::string_view rest) {
  // "u@LocalHost:80/x" is cut to "u@LocalHost:80", then loses the user part and the port, giving
  // "localhost". The search for @ runs from the end, so an earlier one counts as part of the user
  // name.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    // For "[::1]:80" the bracket closes at index 4, so three characters from index 1 give "::1".
    // The colons inside must not be taken for a port.
    size_t close = authority.find(']');
    return lower(authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  return lower(authority.substr(0, authority.find(':')));
}

// localhost, [::1] or a dotted 127.x.y.z literal (not a name that merely starts with "127.").
bool loopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3;
}

int fromHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a file:// address, percent-decoded; "" when it is not one we read.
std::string filePath(std::string_view address) {
  // An empty result sends perform on to curl, which is limited to http and https there and so will
  // not read a file either.
  const size_t sep = address.find("://");
  if (sep == std::string_view::npos || lower(address.substr(0, sep)) != "file") return "";
  std::string_view rest = address.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    // "%20" becomes 2 * 16 + 0 = 32, a space. An incomplete or non-hex escape is copied as it
    // stands.
    if (rest[i] == '%' && i + 2 < rest.size() && fromHex(rest[i + 1]) >= 0 && fromHex(rest[i + 2]) >= 0) {
      const char c = char(fromHex(rest[i + 1]) * 16 + fromHex(rest[i + 2]));
      // A zero byte would end the path early once it is passed on as a C string.
      if (c == '\0') return "";
      out += c;
      i += 2;
    } else {
      out += rest[i];
    }
  }
  return out;
}

// A local file without the HTTP library: opening never waits (a FIFO or device is refused
// after a non-blocking open), and the read keeps to the size limit, the time-out and abort.
Response readFile(const std::string& path, const Request& request) {
  Response response;
  // The steady clock keeps the time-out unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + request.timeout;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    response.error = "cannot open " + path + ": " + std::strerror(errno);
    return response;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    response.error = path + " is not a regular file";
    return response;
  }
  // Refuses by the reported size before reading anything, even when the body is not kept.
  if (std::size_t(info.st_size) > request.maxBytes) {
    ::close(fd);
    response.tooLarge = true;
    response.error = "the answer is larger than " + std::to_string(request.maxBytes) + " bytes";
    return response;
  }
  char buffer[16384];
  for (;;) {
    // Abort and deadline are looked at between reads, so either takes effect after at most one
    // buffer of 16384 bytes.
    if (request.abort && request.abort->load()) {
      response.aborted = true;
      response.error = "cancelled";
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      response.error = "reading " + path + " timed out";
      break;
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      response.error = "cannot read " + path + ": " + std::strerror(errno);
      break;
    }
    // Reaching the end of the file is the only way to success; each other exit leaves transferred
    // unset.
    if (n == 0) {
      response.transferred = true;
      break;
    }
    if (request.keepBody) {
      if (response.body.size() + std::size_t(n) > request.maxBytes) {   // it grew while read
        response.tooLarge = true;
        response.error = "the answer is larger than " + std::to_string(request.maxBytes) + " bytes";
        break;
      }
      response.body.append(buffer, std::size_t(n));
    }
  }
  ::close(fd);
  // A partial file is never handed out. status is not set for files, so callers judge them by
  // transferred.
  if (!response.transferred) response.body.clear();
  return response;
}

}  // namespace

void initialise() {
  // The exchange lets only the first call through, so repeated calls do nothing.
  if (g_initialised.exchange(true)) return;
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

void shutDown() {
  // Cleans up only after initialise, as the lazy set-up in perform does not set the flag. curl
  // requires that no transfer is still running here.
  if (!g_initialised.exchange(false)) return;
  curl_global_cleanup();
}

// Returns null for an acceptable address, otherwise a reason as a string literal that nobody has
// to free. The scheme is compared without regard to case.
const char* addressRefusal(std::string_view address, bool allowFile) {
  if (address.empty()) return "the address is empty";
  if (address.size() > 2048) return "the address is longer than 2048 characters";
  for (unsigned char c : address)
    if (c <= 0x20 || c >= 0x7f) return "the address holds spaces, control or non-ASCII characters";
  const size_t sep = address.find("://");
  if (sep == std::string_view::npos) return "the address has no scheme";
  const std::string scheme = lower(address.substr(0, sep));
  const std::string_view rest = address.substr(sep + 3);
  // Three slashes leave a rest such as "/x", which passes; with two, the rest is "x" and is
  // refused.
  if (scheme == "file") return allowFile ? (rest.starts_with('/') ? nullptr : "a file address needs an absolute path") : "file addresses are not allowed here";
  const std::string host = hostOf(rest);
  if (host.empty()) return "the address has no host";
  if (scheme == "https") return nullptr;
  if (scheme == "http") return loopbackHost(host) ? nullptr : "plain http is only allowed to this machine; use https";
  return "only https, http to this machine and file addresses are allowed";
}

// Makes an address fit for messages by dropping the parts that may hold credentials: after the
// scheme, "u:p@h/a?k=1" becomes "h/a".
std::string printableAddress(std::string_view address) {
  const size_t sep = address.find("://");
  if (sep == std::string_view::npos) return "(bad address)";
  std::string_view rest = address.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string_view authority = rest.substr(0, rest.find('/'));
  std::string_view path = rest.substr(authority.size());
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return std::string(address.substr(0, sep + 3)) + std::string(authority) + std::string(path);
}

Response perform(const Request& request) {
  if (const std::string path = filePath(request.address); !path.empty()) return readFile(path, request);
  if (!g_initialised.load()) {
    // Only reached without the main thread's initialise(): tools and tests that make one
    // transfer at a time.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }
  Response response;
  CURL* curl = curl_easy_init();
  if (!curl) {
    response.error = "the transfer could not be set up";
    return response;
  }
  // curl keeps pointers to the sink, the error buffer and the header list, so all three must
  // outlive curl_easy_perform.
  Sink sink{&response.body, request.maxBytes, request.keepBody};
  char errorText[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;
  for (const std::string& h : request.headers) headers = curl_slist_append(headers, h.c_str());

  curl_easy_setopt(curl, CURLOPT_URL, request.address.c_str());
  // Only what addressRefusal allows, and no redirects that could leave it.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);   // worker threads: no SIGALRM for time-outs
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(request.timeout.count()));
  // Connecting may use up the whole allowance, since the overall time-out above covers it as well.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  // curl skips the progress callback by default; without this line the abort flag would go
  // unnoticed.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, request.abort);
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (request.post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // curl does not copy the body, so it must stay unchanged until the transfer ends. The explicit
    // size below lets it contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
  }

  const CURLcode code = curl_easy_perform(curl);
  // An HTTP error such as 404 or 500, or a redirect, still counts as transferred, so callers must
  // check status too.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  response.tooLarge = sink.tooLarge;
  response.aborted = code == CURLE_ABORTED_BY_CALLBACK;
  // The type string belongs to the curl handle and has to be copied before the clean-up below.
  if (const char* type = nullptr; curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
    response.contentType = type;
  if (code == CURLE_OK) {
    response.transferred = true;
  } else if (sink.tooLarge) {
    response.error = "the answer is larger than " + std::to_string(request.maxBytes) + " bytes";
  } else {
    // curl does not fill the error buffer for every failure, hence the general text as a fallback.
    response.error = errorText[0] ? errorText : curl_easy_strerror(code);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

}  // namespace hc::net
