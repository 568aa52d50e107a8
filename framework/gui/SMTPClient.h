#pragma once
// An invisible widget that hands one mail per request to an SMTP server, unauthenticated and in
// plain text, from a worker thread of its own. Like the HTTP clients, its per-frame update tells
// the owner "changed" whenever state or progress has moved. The mail goes out as MIME multipart:
// the text body in base64, plus an attachment in base64 when one is given.
//
// Header fields are checked before anything is sent: a host, recipient, sender or subject with
// control characters, or a recipient that is not a plain address, ends the request in state 1.
// Replies are read as whole lines (continuations "NNN-" included), size-capped, each wait bounded
// by the time-out and the whole mail by an overall limit.
//
// Threads: Send, Abort, Pause, DoUpdate and the destructor on the main thread; the worker alone
// uses the socket and shares only atomic flags, state and progress with the main thread.

#include <ctime>
#include <functional>
#include <string>

#include "framework/gui/NetClientStatus.h"
#include "framework/gui/Socket.h"
#include "framework/gui/Widget.h"

namespace wz::gui {

// The longest a whole mail exchange may last.
constexpr int kSMTPTransferLimitMs = 120000;

class CSMTPClient : public CWidget {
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

  static constexpr const char* kBoundary = "----------DA160DF1380FFA3";
  // The most of an attachment that is read.
  static constexpr std::size_t kMaxAttachment = 33554432;
  // The longest reply (all its lines) a server may give.
  static constexpr std::size_t kMaxReply = 64 * 1024;

  explicit CSMTPClient(const std::wstring& id);
  // Aborts a running exchange and joins the worker.
  ~CSMTPClient() override;

  // Checks and stores the fields and starts the worker. False when a mail is still being sent,
  // or (state 1, nothing sent) when a field is refused.
  bool Send(const std::wstring& host, const std::wstring& to, const std::wstring& from, const std::wstring& subject,
            const std::wstring& body, const std::wstring& attachment);
  // Raises the abort request and waits until the worker has ended.
  void Abort();
  void Pause(bool paused) { m_Core.SetPaused(paused); }
  int GetState() const { return m_Core.GetState(); }
  float GetProgress() const { return m_Core.GetProgress(); }
  bool IsBusy() const { return m_Core.IsBusy(); }

  void DoUpdate() override;

  // For tests: the server port (25), the time-out of each wait, the clock of the "DATE: " line.
  void SetPort(int port) { m_Port = port; }
  void SetTimeout(int milliseconds) { m_Socket.SetTimeout(milliseconds); }
  void SetClock(std::function<std::time_t()> clock) { m_Clock = std::move(clock); }

  // The message as it is sent after DATA.
  std::string BuildMessage() const;

 private:
  void SMTPSend();
  // Reads one whole reply; failed when the connection fails, the reply is too long, or its code
  // differs from `expected` (any code when empty). Failures are logged.
  bool ReadReply(const char* expected);
  void Fail(int state);
  std::string BuildAttachment(const std::string& name) const;

  wz::misc::CSocket m_Socket;
  std::wstring m_Host;
  std::wstring m_To;
  std::wstring m_From;
  std::wstring m_Subject;
  std::wstring m_Body;
  std::wstring m_Attachment;
  int m_Port = 25;
  std::function<std::time_t()> m_Clock;
  std::string m_Pending;  // bytes received after the last whole reply
  CNetClientCore m_Core;
};

// "Thu, 14 Oct 2010 09:05:00": the UTC date and time of the "DATE: " line.
std::string FormatMailDate(std::time_t time);
// True for a plain address "local@domain": printable ASCII without spaces, quotes, brackets
// or separators, one "@" with text on both sides.
bool IsPlainMailAddress(const std::wstring& address);

}  // namespace wz::gui
