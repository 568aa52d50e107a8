#pragma once
// Test helper: a TCP server on 127.0.0.1 with an ephemeral port. Every accepted connection is
// handed to the handler on a thread of its own; Stop (or the destructor) closes the listener,
// shuts the open connections down and joins every thread (each within the generous bound of
// tests/support/Bounded.h: a handler that never returns ends the process, saying so).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Bounded.h"

namespace wz::test {

class LoopbackServer {
 public:
  using Handler = std::function<void(int fd, LoopbackServer& server)>;

  // backlog 0 with `accept` false gives a listener that never takes a connection.
  explicit LoopbackServer(Handler handler, bool accept = true, int backlog = 16)
      : m_Handler(std::move(handler)) {
    m_Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_Listener, backlog);
    socklen_t length = sizeof address;
    ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_Port = ntohs(address.sin_port);
    if (accept)
      m_Acceptor = std::make_unique<BoundedThread>("the loopback server's acceptor", [this] { AcceptLoop(); });
  }
  ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return m_Port; }
  bool Stopping() const { return m_Stop.load(); }
  int Accepted() const { return m_Accepted.load(); }

  void Stop() {
    if (m_Stop.exchange(true)) return;
    if (m_Acceptor) m_Acceptor->Join();
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      for (int fd : m_Open) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : m_Workers) t.Join();
    ::close(m_Listener);
  }

  // Reads until `terminator` has arrived (true) or the peer closes, the server stops or 10 s
  // pass; every byte read is appended to `out`.
  bool ReadUntil(int fd, std::string& out, const std::string& terminator) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out.find(terminator) == std::string::npos) {
      if (m_Stop.load() || std::chrono::steady_clock::now() > end) return false;
      pollfd entry{fd, POLLIN, 0};
      if (::poll(&entry, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Reads exactly `count` more bytes into `out` (false when they do not come).
  bool ReadCount(int fd, std::string& out, std::size_t count) {
    const std::size_t want = out.size() + count;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out.size() < want) {
      if (m_Stop.load() || std::chrono::steady_clock::now() > end) return false;
      pollfd entry{fd, POLLIN, 0};
      if (::poll(&entry, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, want - out.size()), 0);
      if (n <= 0) return false;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  static bool WriteAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Sleeps for the duration or until the server stops.
  void Sleep(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (!m_Stop.load() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Waits until the peer closes the connection or the server stops.
  void WaitForClose(int fd) {
    for (;;) {
      if (m_Stop.load()) return;
      pollfd entry{fd, POLLIN, 0};
      if (::poll(&entry, 1, 20) <= 0) continue;
      char buffer[4096];
      if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
    }
  }

 private:
  void AcceptLoop() {
    while (!m_Stop.load()) {
      pollfd entry{m_Listener, POLLIN, 0};
      if (::poll(&entry, 1, 20) <= 0) continue;
      const int fd = ::accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++m_Accepted;
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Open.push_back(fd);
      m_Workers.emplace_back("a loopback connection's handler", [this, fd] {
        m_Handler(fd, *this);
        std::lock_guard<std::mutex> guard(m_Lock);
        for (auto& open : m_Open)
          if (open == fd) open = -1;
        ::close(fd);
      });
    }
  }

  Handler m_Handler;
  int m_Listener = -1;
  int m_Port = 0;
  std::atomic<bool> m_Stop{false};
  std::atomic<int> m_Accepted{0};
  std::unique_ptr<BoundedThread> m_Acceptor;
  std::mutex m_Lock;
  std::vector<int> m_Open;
  std::list<BoundedThread> m_Workers;
};

}  // namespace wz::test
