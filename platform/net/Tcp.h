#pragma once
// IPv4 TCP client connections made of non-blocking calls, each wait bounded by a time-out and
// cut short by an optional cancel flag. Failures leave their reason in the thread's last
// network error (an errno value), which callers read right after each call, the way the
// clients of the socket expect.

#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace wz::net {

// The thread's last network error: 0 after a call that went well.
int GetLastError();
void SetLastError(int error);

// Error values beside the system's errno values.
constexpr int kErrorClosed = ESHUTDOWN;   // the peer closed the connection
constexpr int kErrorTimedOut = ETIMEDOUT; // a wait ran out
constexpr int kErrorCancelled = ECANCELED; // the cancel flag was raised or the deadline passed

// What bounds every wait of a connection: the time-out of one wait, an optional overall
// deadline, and an optional flag that ends the wait at once (checked every 20 ms).
struct WaitLimits {
  int timeoutMs = 10000;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  const std::atomic<bool>* cancel = nullptr;
};

class CTcpConnection {
 public:
  CTcpConnection() = default;
  ~CTcpConnection();
  CTcpConnection(const CTcpConnection&) = delete;
  CTcpConnection& operator=(const CTcpConnection&) = delete;

  // Creates a non-blocking IPv4 stream socket (closing any open one). False on failure.
  bool Create();
  bool IsOpen() const { return m_Descriptor >= 0; }
  // Connects to the address (host byte order) and port, waiting at most the limits.
  bool Connect(std::uint32_t address, int port, const WaitLimits& limits);
  // Sends bytes until all are sent or a wait fails: the count sent. Never raises SIGPIPE.
  std::size_t Send(const void* data, std::size_t count, const WaitLimits& limits);
  // Waits until bytes can be read, then reads at most `capacity` of them: the count read.
  // 0 when nothing arrived; then the last error says why (time-out, closed, failed, cancelled).
  std::size_t Receive(void* buffer, std::size_t capacity, const WaitLimits& limits);
  void Close();

 private:
  // Waits for `events` on the socket: 1 ready, 0 time-out or cancelled (error set), -1 failure.
  int Wait(short events, const WaitLimits& limits);

  int m_Descriptor = -1;
};

}  // namespace wz::net
