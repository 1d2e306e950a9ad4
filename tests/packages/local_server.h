// A cpp-httplib server on 127.0.0.1 for the service tests; it stops when it goes.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

class LocalServer {
public:
  // Routes are set before the server starts (httplib does not allow adding them later); a free
  // port, or the given one (to come back where an earlier server was).
  explicit LocalServer(const std::function<void(httplib::Server&)>& routes, int port = 0) {
    routes(server);
    if (port == 0) port_ = server.bind_to_any_port("127.0.0.1");
    else port_ = server.bind_to_port("127.0.0.1", port) ? port : -1;
    thread_ = std::thread([this] { server.listen_after_bind(); });
    for (int i = 0; i < 200 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~LocalServer() { stop(); }
  void stop() {
    server.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

  httplib::Server server;

private:
  int port_ = 0;
  std::thread thread_;
};
