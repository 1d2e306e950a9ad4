// One blocking HTTP(S) or file transfer through libcurl, for the services' worker threads.
// Shared by the analytics upload and the remote configuration fetch.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hc::net {

struct Request {
  std::string address;
  bool post = false;
  std::string body;                        // sent when post
  std::vector<std::string> headers;        // "Name: value"; may carry secrets, never logged
  std::chrono::milliseconds timeout{10000};
  std::size_t maxBytes = 1 << 20;          // a longer answer is abandoned (tooLarge)
  bool keepBody = true;                    // false: the answer's body is read and dropped (any size)
  const std::atomic<bool>* abort = nullptr;   // set it to abandon the transfer
};

struct Response {
  bool transferred = false;   // the transfer ran to its end (whatever the status)
  long status = 0;            // HTTP status; 0 for file addresses
  std::string body;
  std::string contentType;    // as the server declared it; "" for files or when absent
  std::string error;          // why it did not transfer
  bool aborted = false;
  bool tooLarge = false;
  bool ok() const { return transferred && (status == 0 || (status >= 200 && status < 300)); }
};

// Blocks for at most about request.timeout (a file address as well) and stops within a
// second of *abort being set. file:// addresses are read directly, regular files only.
Response perform(const Request& request);

// Sets up the HTTP library. Call once on the main thread at start, before any worker can make
// a transfer, and shutDown() once after every worker has been joined.
void initialise();
void shutDown();

// Why an address is refused, or nullptr when it is fine: https anywhere; http only to this
// machine (127.0.0.0/8, localhost, [::1]); file:// when allowFile; no spaces or control
// characters; at most 2048 characters.
const char* addressRefusal(std::string_view address, bool allowFile);

// The address for a log line: scheme, host and path, without user information or query.
std::string printableAddress(std::string_view address);

}  // namespace hc::net
