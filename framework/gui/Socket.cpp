/*
 * Opens one TCP connection, straight to the server or to a proxy, and moves bytes over it. Connect
 * creates the socket, resolves the target by polling a background lookup and then connects,
 * closing the socket again if a later step fails. Waits share the cancel flag and deadline kept in
 * m_Limits, and results are explained by the thread's last network error.
 */
#include "framework/gui/Socket.h"

#include <algorithm>
#include <thread>

#include "framework/base/TextConv.h"
#include "framework/core/Log.h"
#include "platform/net/Resolver.h"

namespace wz::misc {

using wz::core::GetCoreLog;
using wz::core::LogError;
using wz::core::LogPrintW;

CSocket::CSocket() { Startup(); }

CSocket::~CSocket() { Close(); }

bool CSocket::Startup() { return true; }

void CSocket::Close() { m_Connection.Close(); }

// Takes effect at the next Connect and stays on for later ones.
void CSocket::SetProxy(const std::wstring& host, int port) {
  m_ProxyHost = host;
  m_ProxyPort = port;
  m_ProxyEnabled = true;
}

wz::net::WaitLimits CSocket::Limits() const {
  // The time-out is filled into a copy at each call, so a changed SetTimeout counts from the next
  // operation.
  wz::net::WaitLimits limits = m_Limits;
  limits.timeoutMs = m_Timeout;
  return limits;
}

bool CSocket::Connect(const std::wstring& host, int port) {
  m_Host = host;
  m_Port = port;
  if (!m_Connection.Create()) {
    LogPrintW(GetCoreLog(), LogError, L"Socket creation: failed. Error: %d", wz::net::GetLastError());
    return false;
  }
  const std::wstring& targetHost = m_ProxyEnabled ? m_ProxyHost : m_Host;
  const int targetPort = m_ProxyEnabled ? m_ProxyPort : m_Port;
  std::uint32_t address = 0;
  if (!ResolveHost(targetHost, address, m_Timeout)) {
    // Logged before Close, while the last error is still that of the lookup.
    LogPrintW(GetCoreLog(), LogError, L"Resolving host name: failed. Error: %d", wz::net::GetLastError());
    m_Connection.Close();
    return false;
  }
  if (!ConnectAddress(address, targetPort)) {
    LogPrintW(GetCoreLog(), LogError, L"Connection to server: failed. Error: %d", wz::net::GetLastError());
    m_Connection.Close();
    return false;
  }
  return true;
}

bool CSocket::ResolveHost(const std::wstring& name, std::uint32_t& address, int timeout) {
  const std::string narrow = WideToAnsi(name);
  // A name with a zero byte would be looked up cut short: refuse it.
  if (narrow.empty() || narrow.find('\0') != std::string::npos) {
    wz::net::SetLastError(EINVAL);
    return false;
  }
  std::unique_ptr<wz::net::CLookup> lookup = wz::net::GetResolver().Start(narrow);
  if (!lookup) {
    wz::net::SetLastError(EAGAIN);
    return false;
  }
  // A time-out of 250 gives steps of 100 and polls after about 100, 200 and 300 ms; one of 50
  // gives a single poll. With 0 or less the loop is skipped and the lookup times out at once.
  const int step = std::max(1, std::min(timeout, 100));
  for (int elapsed = 0; elapsed < timeout; elapsed += step) {
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    if (lookup->IsDone()) {
      if (lookup->GetAddress(address)) {
        wz::net::SetLastError(0);
        return true;
      }
      wz::net::SetLastError(lookup->GetError());
      return false;
    }
    // Checked after the result, so a lookup that has already finished wins over a cancel.
    if (m_Limits.cancel && m_Limits.cancel->load()) {
      wz::net::SetLastError(wz::net::kErrorCancelled);
      return false;
    }
    if (std::chrono::steady_clock::now() >= m_Limits.deadline) break;
  }
  wz::net::SetLastError(wz::net::kErrorTimedOut);
  return false;
}

bool CSocket::ConnectAddress(std::uint32_t address, int port) {
  return m_Connection.Connect(address, port, Limits());
}

int CSocket::Send(const void* bytes, int count) {
  // Clears the error so that callers do not take an older failure for this call's, and keeps a
  // negative count from becoming a huge size_t.
  if (count <= 0) {
    wz::net::SetLastError(0);
    return 0;
  }
  return static_cast<int>(m_Connection.Send(bytes, static_cast<std::size_t>(count), Limits()));
}

int CSocket::Receive(void* buffer, int capacity) {
  if (capacity <= 0) {
    wz::net::SetLastError(0);
    return 0;
  }
  return static_cast<int>(m_Connection.Receive(buffer, static_cast<std::size_t>(capacity), Limits()));
}

}  // namespace wz::misc
