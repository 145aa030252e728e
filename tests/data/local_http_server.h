#pragma once

// A real HTTP server on 127.0.0.1 inside the test process, on a free port, for the HTTP client
// and the data service tests. Register routes on server() before the first request.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace mirkle::testing {

class LocalHttpServer {
 public:
  LocalHttpServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~LocalHttpServer() {
    closing_ = true;
    server_.stop();
    thread_.join();
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  httplib::Server& server() { return server_; }
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return base() + path; }

  // For handlers that hold an answer back: true once the test is tearing the server down, so
  // they return instead of keeping the shutdown waiting.
  bool closing() const { return closing_; }

  // Waits up to `max` in small steps while the server is not closing.
  void pause(std::chrono::milliseconds max) const {
    auto until = std::chrono::steady_clock::now() + max;
    while (!closing_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> closing_{false};
};

}  // namespace mirkle::testing
