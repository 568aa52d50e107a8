/*
 * Runs an IPv4 TCP client connection on a non-blocking descriptor. Connect, Send and Receive make
 * their system call first and turn to Wait only when it cannot finish at once. Wait alone applies
 * the time-out, the deadline and the cancel flag, and it leaves its reason in a per-thread error
 * value that the callers pass on unchanged. Create has to succeed before Connect can be used.
 */
#include "platform/net/Tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace wz::net {

namespace {

thread_local int t_LastError = 0;

// The cancel flag is looked at this often while a wait lasts.
constexpr int kCancelCheckMs = 20;

}  // namespace

int GetLastError() { return t_LastError; }
void SetLastError(int error) { t_LastError = error; }

CTcpConnection::~CTcpConnection() { Close(); }

bool CTcpConnection::Create() {
  Close();
  m_Descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_Descriptor < 0) {
    SetLastError(errno);
    return false;
  }
  SetLastError(0);
  return true;
}

void CTcpConnection::Close() {
  if (m_Descriptor >= 0) ::close(m_Descriptor);
  m_Descriptor = -1;
}

int CTcpConnection::Wait(short events, const WaitLimits& limits) {
  using Clock = std::chrono::steady_clock;
  // The time-out starts afresh with each Wait, so a Send that keeps making progress may last
  // longer than timeoutMs in total; only the deadline bounds the whole. A timeoutMs of 0 or less
  // ends the wait before poll is called.
  const Clock::time_point start = Clock::now();
  const Clock::time_point end =
      std::min(limits.deadline, start + std::chrono::milliseconds(std::max(limits.timeoutMs, 0)));
  for (;;) {
    if (limits.cancel && limits.cancel->load()) {
      SetLastError(kErrorCancelled);
      return 0;
    }
    const Clock::time_point now = Clock::now();
    if (now >= end) {
      SetLastError(now >= limits.deadline ? kErrorCancelled : kErrorTimedOut);
      return 0;
    }
    // Rounded up, because 0.4 ms left would truncate to 0 and make poll return at once, spinning
    // until the end. With a cancel flag, 500 ms left becomes slices of 20 ms; a slice that runs
    // out just goes round the loop.
    long long left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1;
    left = std::min<long long>(left, limits.cancel ? kCancelCheckMs : 1000000);
    pollfd entry{m_Descriptor, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      SetLastError(errno);
      return -1;
    }
    // Also taken when poll reports an error or hang-up; the caller's next system call then finds
    // out which.
    if (ready > 0) return 1;
  }
}

bool CTcpConnection::Connect(std::uint32_t address, int port, const WaitLimits& limits) {
  if (m_Descriptor < 0 || port < 0 || port > 65535) {
    SetLastError(m_Descriptor < 0 ? EBADF : EINVAL);
    return false;
  }
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<std::uint16_t>(port));
  target.sin_addr.s_addr = htonl(address);
  if (::connect(m_Descriptor, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
    SetLastError(0);
    return true;
  }
  if (errno != EINPROGRESS) {
    SetLastError(errno);
    return false;
  }
  if (Wait(POLLOUT, limits) <= 0) return false;
  // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded, with 0
  // for connected.
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(m_Descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  SetLastError(error);
  return error == 0;
}

std::size_t CTcpConnection::Send(const void* data, std::size_t count, const WaitLimits& limits) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t sent = 0;
  SetLastError(m_Descriptor < 0 ? EBADF : 0);
  while (m_Descriptor >= 0 && sent < count) {
    const ssize_t n = ::send(m_Descriptor, bytes + sent, count - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Wait(POLLOUT, limits) <= 0) break;
      continue;
    }
    SetLastError(n < 0 ? errno : kErrorClosed);
    break;
  }
  if (sent == count) SetLastError(0);
  return sent;
}

std::size_t CTcpConnection::Receive(void* buffer, std::size_t capacity, const WaitLimits& limits) {
  if (m_Descriptor < 0) {
    SetLastError(EBADF);
    return 0;
  }
  // Handled apart because recv with no room can return 0, which below would be taken for a closed
  // connection.
  if (capacity == 0) {
    SetLastError(0);
    return 0;
  }
  for (;;) {
    const ssize_t n = ::recv(m_Descriptor, buffer, capacity, 0);
    if (n > 0) {
      SetLastError(0);
      return static_cast<std::size_t>(n);
    }
    if (n == 0) {
      SetLastError(kErrorClosed);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      SetLastError(errno);
      return 0;
    }
    if (Wait(POLLIN, limits) <= 0) return 0;
  }
}

}  // namespace wz::net
