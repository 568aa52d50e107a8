#pragma once
// An invisible widget that fetches the reply to a single GET or POST into a file, either on a
// worker thread of its own or on the calling thread. Its per-frame update passes each change of
// state or progress on to the owner as the action "changed".
//
// The transfer is the virtual HTTPSend of the derived clients. A request while one is still
// prepared or running is refused. The body is written to a temporary file that replaces the
// target only when the whole answer arrived with a 2xx status, so a failed transfer keeps the
// old file.
//
// Threads: Get, Post, Abort, Pause, DoUpdate and the destructor on the main thread; the worker
// shares only atomic flags, state and progress with it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/gui/NetClientStatus.h"
#include "framework/gui/Widget.h"

namespace wz::os {
class CAtomicFileWriter;
}

namespace wz::gui {

// The time-out of every wait of a transfer (connect, send, receive, silence).
constexpr int kHTTPTimeoutMs = 10000;
// The longest a whole transfer may last; it also bounds a synchronous Get on the main thread.
constexpr int kHTTPTransferLimitMs = 120000;

class CBaseHTTPClient : public CWidget {
 public:
  enum State : int {
    StateConnecting = wz::gui::StateConnecting,
    StateConnectingFailed = wz::gui::StateConnectingFailed,
    StateConnectingSuccessful = wz::gui::StateConnectingSuccessful,
    StateTransferring = wz::gui::StateTransferring,
    StateTransferringFailed = wz::gui::StateTransferringFailed,
    StateTransferringSuccessful = wz::gui::StateTransferringSuccessful,
    StateCancelled = wz::gui::StateCancelled,
  };

  CBaseHTTPClient(const std::wstring& id, bool useProxy);
  // Aborts a running transfer and joins the worker.
  ~CBaseHTTPClient() override;

  // Prepares the request and runs HTTPSend on a worker (threaded) or here. False, and nothing
  // started, while a transfer is still prepared or running.
  bool Get(const std::wstring& url, const std::wstring& file, bool threaded);
  bool Post(const std::wstring& url, const std::wstring& data, const std::wstring& file, bool threaded);
  // Raises the abort request and waits until the transfer has ended.
  void Abort();
  void Pause(bool paused) { m_Core.SetPaused(paused); }
  int GetState() const { return m_Core.GetState(); }
  float GetProgress() const { return m_Core.GetProgress(); }
  bool IsBusy() const { return m_Core.IsBusy(); }

  // The base update, then the owner hears "changed" for each change not yet told.
  void DoUpdate() override;
  // The transfer; here it transfers nothing and only clears busy.
  virtual void HTTPSend();

  const std::wstring& GetHost() const { return m_Host; }
  const std::wstring& GetPath() const { return m_Path; }
  int GetPort() const { return m_Port; }
  bool IsSecure() const { return m_Secure; }

  // For tests: the time-out of each wait and the overall limit of a transfer.
  void SetTimeouts(int waitMs, int transferLimitMs) {
    m_TimeoutMs = waitMs;
    m_TransferLimitMs = transferLimitMs;
  }

 protected:
  // Splits the url into host (upper case), port and path and stores the request. False when a
  // transfer is still prepared or running.
  bool PrepareRequest(const std::wstring& url, const std::wstring& data, const std::wstring& file);
  void SetState(int state) { m_Core.SetState(state); }
  void SetProgress(float fraction) { m_Core.SetProgress(fraction); }
  // Sets the state and clears busy: the last step of every way out of HTTPSend.
  void Finish(int state);
  // Derived destructors call this first, so no worker runs their HTTPSend while they go.
  void StopWorker() { m_Core.StopWorker(); }
  bool IsAbortRequested() const { return m_Core.IsAbortRequested(); }
  std::atomic<bool>& AbortFlag() { return m_Core.AbortFlag(); }
  std::chrono::steady_clock::time_point TransferDeadline() const;

  // The target file's writer: opened before the body, committed only for a whole 2xx answer.
  bool OpenTarget(std::unique_ptr<wz::os::CAtomicFileWriter>& writer) const;

  bool m_UseProxy;
  std::wstring m_Host;
  std::wstring m_Path;
  int m_Port = 80;
  bool m_Secure = false;
  std::wstring m_PostData;
  std::wstring m_TargetFile;
  int m_TimeoutMs = kHTTPTimeoutMs;
  int m_TransferLimitMs = kHTTPTransferLimitMs;
  std::chrono::steady_clock::time_point m_Started;

 private:
  bool Start(const std::wstring& url, const std::wstring& data, const std::wstring& file, bool threaded);

  CNetClientCore m_Core;
};

// The client scripts get: the libcurl one.
boost::intrusive_ptr<CBaseHTTPClient> CreateHTTPClient(const std::wstring& id, bool useProxy);

}  // namespace wz::gui
