// A small HTTP/1.1 server on 127.0.0.1 for one test: a port the OS picks, one thread that answers
// one request per connection (then closes it), routes by path, and records every request target.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace updatetest {

class TestHttpServer {
 public:
  // How the body's end is told: its Content-Length, chunks, or the end of the connection.
  enum class Framing { Length, Chunked, Close };
  struct Response {
    int status = 200;
    std::string body;
    int delayMs = 0;    // wait this long before answering
    size_t repeat = 1;  // the body is sent this many times over (a large answer from a small text)
    Framing framing = Framing::Length;
    unsigned long long announced = 0;  // a Content-Length to state instead of the real one
    bool holdOpen = false;             // after the body, keep the connection until the client ends it
  };

  TestHttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0) return;
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~TestHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void route(const std::string& path, Response response) {
    std::lock_guard<std::mutex> guard(lock_);
    routes_[path] = std::move(response);
  }
  // Request targets (path and query) in the order they came.
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }

  // How many connections were answered and closed.
  size_t finished() const { return finished_; }
  // The body bytes of the last answer that the connection took before it ended.
  unsigned long long lastSent() {
    std::lock_guard<std::mutex> guard(lock_);
    return lastSent_;
  }

  // A port on 127.0.0.1 where nothing listens.
  static int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      answer(c);
      ::close(c);
      ++finished_;
    }
  }

  void answer(int c) {
    std::string request;
    char buf[4096];
    auto start = std::chrono::steady_clock::now();
    while (request.find("\r\n\r\n") == std::string::npos && !stop_ &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, static_cast<size_t>(n));
    }
    size_t sp1 = request.find(' ');
    size_t sp2 = request.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return;
    std::string target = request.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string path = target.substr(0, target.find('?'));
    Response r{404, "not found", 0};
    {
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back(target);
      auto it = routes_.find(path);
      if (it != routes_.end()) r = it->second;
    }
    for (int waited = 0; waited < r.delayMs && !stop_; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (stop_) return;
    const unsigned long long length = r.announced ? r.announced : r.body.size() * r.repeat;
    std::string head =
        "HTTP/1.1 " + std::to_string(r.status) + " Status\r\nContent-Type: text/plain; charset=utf-8\r\n";
    if (r.framing == Framing::Length) head += "Content-Length: " + std::to_string(length) + "\r\n";
    if (r.framing == Framing::Chunked) head += "Transfer-Encoding: chunked\r\n";
    head += "Connection: close\r\n\r\n";
    {
      std::lock_guard<std::mutex> guard(lock_);
      lastSent_ = 0;
    }
    if (!sendAll(c, head)) return;
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", r.body.size());
    for (size_t i = 0; i < r.repeat && !stop_; ++i) {
      if (r.framing == Framing::Chunked && !sendAll(c, size)) return;
      if (!sendAll(c, r.body)) return;
      if (r.framing == Framing::Chunked && !sendAll(c, "\r\n")) return;
      std::lock_guard<std::mutex> guard(lock_);
      lastSent_ += r.body.size();
    }
    if (r.framing == Framing::Chunked && !sendAll(c, "0\r\n\r\n")) return;
    // Until the client closes its end (bounded by the server's own end).
    while (r.holdOpen && !stop_) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      if (::recv(c, buf, sizeof buf, 0) <= 0) return;
    }
  }

  bool sendAll(int c, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size() && !stop_) {
      ssize_t n = ::send(c, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return done == bytes.size();
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::map<std::string, Response> routes_;
  std::vector<std::string> requests_;
  unsigned long long lastSent_ = 0;
  std::atomic<size_t> finished_{0};
};

}  // namespace updatetest
