#pragma once
// Blocking TCP client socket: name lookup, connect, send and receive, each waiting at most the
// time-out. If a proxy is set, connections go to it instead of the server. Failures are logged on
// the application's log channel and leave their reason in the thread's last network error
// (wz::net::GetLastError), which the clients read right after each call: Receive returns 0 both for
// "nothing yet" (error 0 or a time-out) and for a closed or failed connection (error set).
//
// Threads: a socket belongs to one thread at a time (normally a client's worker).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/Tcp.h"

namespace wz::misc {

class CSocket {
 public:
  CSocket();
  virtual ~CSocket();
  CSocket(const CSocket&) = delete;
  CSocket& operator=(const CSocket&) = delete;

  // Nothing to start on this system; true. Each Startup is matched by one Close.
  bool Startup();
  void Close();
  void SetProxy(const std::wstring& host, int port);
  void SetTimeout(int milliseconds) { m_Timeout = milliseconds; }
  int GetTimeout() const { return m_Timeout; }

  // Stores host and port, resolves the target (the proxy when one is set) and connects to it.
  bool Connect(const std::wstring& host, int port);
  // Sends count bytes: the number sent.
  int Send(const void* bytes, int count);
  // Receives at most capacity bytes: the number that arrived, 0 when none did.
  int Receive(void* buffer, int capacity);

  // Ends every wait early (within 20 ms) once the flag is set, and every wait at the deadline:
  // used by the clients so that an abort and a transfer's overall limit act during a wait.
  void SetCancelFlag(const std::atomic<bool>* flag) { m_Limits.cancel = flag; }
  void SetDeadline(std::chrono::steady_clock::time_point deadline) { m_Limits.deadline = deadline; }

  const std::wstring& GetHost() const { return m_Host; }
  int GetPort() const { return m_Port; }
  bool IsConnected() const { return m_Connection.IsOpen(); }

 private:
  // Polls the lookup every min(time-out, 100) ms until it ends or the time-out has passed.
  bool ResolveHost(const std::wstring& name, std::uint32_t& address, int timeout);
  bool ConnectAddress(std::uint32_t address, int port);
  wz::net::WaitLimits Limits() const;

  wz::net::CTcpConnection m_Connection;
  std::wstring m_Host;
  int m_Port = 0;
  bool m_ProxyEnabled = false;
  std::wstring m_ProxyHost;
  int m_ProxyPort = 0;
  int m_Timeout = 10000;
  wz::net::WaitLimits m_Limits;
};

}  // namespace wz::misc
