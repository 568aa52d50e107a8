/*
 * Sends a mail by speaking SMTP over a socket on a worker thread. Send claims the busy flag,
 * checks and stores the fields, and starts SMTPSend, which goes through greeting, envelope,
 * message and QUIT, waiting for the server's reply between steps. The worker reads the stored
 * fields without a lock, so they must not change until busy is clear. Outcomes travel through
 * m_Core, and DoUpdate passes them to the parent on the main thread.
 */
#include "framework/gui/SMTPClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/Log.h"
#include "framework/gui/Base64.h"
#include "platform/os/File.h"
#include "platform/os/FileSystem.h"

namespace wz::gui {

using wz::core::GetCoreLog;
using wz::core::LogError;

namespace {

// Catches the control ranges below 0x20, 0x7F and 0x80 to 0x9F. A line break inside a field would
// end its header or command line and turn the rest into a line of its own.
bool HasControl(const std::wstring& text) {
  for (wchar_t c : text)
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return true;
  return false;
}

// The file-name part of a path ("\" or "/"), without quotes and control characters, which
// would break the header it is written into.
std::string AttachmentName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  std::wstring clean;
  for (wchar_t c : name)
    if (c != L'"' && c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) clean.push_back(c);
  return wz::misc::WideToAnsi(clean);
}

// Compares whole path components, not characters, so "/data/game2/a.xml" is not inside
// "/data/game" although the text begins the same.
bool IsInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    if (d->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return true;
}

// An attachment is read only from the game folder (the current folder) or the user's data
// folder, links resolved, so a script cannot mail out any file of the user.
bool IsAllowedAttachment(const std::string& nativePath) {
  std::error_code error;
  // Resolves links and ".." before the comparison, and also accepts a path whose last parts do not
  // exist. The roots get the same treatment below, since both sides must be in the same form to
  // match.
  const std::filesystem::path file = std::filesystem::weakly_canonical(nativePath, error);
  if (error) return false;
  std::vector<std::filesystem::path> roots;
  std::string folder;
  if (wz::os::GetCurrentFolder(folder)) roots.emplace_back(folder);
  if (wz::os::GetUserDataFolder(folder)) roots.emplace_back(folder);
  for (const auto& root : roots) {
    const std::filesystem::path canonicalRoot = std::filesystem::weakly_canonical(root, error);
    if (!error && IsInside(file, canonicalRoot)) return true;
  }
  return false;
}

}  // namespace

std::string FormatMailDate(std::time_t time) {
  // Own tables keep the names English; strftime would follow the program's locale.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm utc{};
  // gmtime_r fills the caller's struct instead of a shared one, which matters as this runs on the
  // worker. A time it cannot convert gives an empty string.
  if (!gmtime_r(&time, &utc)) return "";
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, so 110 and 9 print as 2010 and Oct.
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d", kDays[utc.tm_wday % 7], utc.tm_mday,
                kMonths[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

bool IsPlainMailAddress(const std::wstring& address) {
  const std::size_t at = address.find(L'@');
  // "a@b" passes; "@b", "a@" and "a@b@c" do not.
  if (at == std::wstring::npos || at == 0 || at + 1 == address.size() || address.find(L'@', at + 1) != std::wstring::npos)
    return false;
  for (wchar_t c : address) {
    if (c <= 0x20 || c >= 0x7F) return false;
    // The address is later written between "<" and ">" in the RCPT TO command, where a bracket of
    // its own would end it early.
    if (std::wstring(L"<>()[]\\,;:\"").find(c) != std::wstring::npos) return false;
  }
  return true;
}

CSMTPClient::CSMTPClient(const std::wstring& id)
    : CWidget(id, 0, 0), m_Clock([] { return std::time(nullptr); }) {}

// The worker uses this object's fields and socket, so it has to be joined while they still exist.
CSMTPClient::~CSMTPClient() { m_Core.StopWorker(); }

bool CSMTPClient::Send(const std::wstring& host, const std::wstring& to, const std::wstring& from,
                       const std::wstring& subject, const std::wstring& body, const std::wstring& attachment) {
  // Claimed before any field is touched, because a running worker may be reading them.
  if (!m_Core.TryBeginBusy()) return false;
  if (host.empty() || HasControl(host) || HasControl(to) || HasControl(from) || HasControl(subject) ||
      !IsPlainMailAddress(to)) {
    m_Core.SetState(StateConnectingFailed);
    m_Core.EndBusy();
    return false;
  }
  m_Host = host;
  m_To = to;
  m_From = from;
  m_Subject = subject;
  m_Body = body;
  m_Attachment = attachment;
  // An abort left over from the previous mail would cancel this one at its first check, so the
  // flag is cleared before the thread starts.
  m_Core.ClearAbort();
  m_Core.SetPaused(false);
  return m_Core.StartWorker([this] { SMTPSend(); });
}

void CSMTPClient::Abort() { m_Core.Abort(10); }

void CSMTPClient::DoUpdate() {
  CWidget::DoUpdate();
  CBaseWidget* owner = GetParent();
  // Without a parent nothing is taken from the queue, so waiting states stay there for a later
  // update.
  if (!owner) return;
  m_Core.Deliver([this, owner] { owner->OnChildAction(L"changed", this); });
}

void CSMTPClient::Fail(int state) {
  m_Core.SetState(state);
  m_Socket.Close();
  // Busy is cleared last: from then on Send may overwrite the fields and start another worker on
  // the same socket.
  m_Core.EndBusy();
}

// Lines are gathered until one ends the reply: "250-SIZE" continues, "250 OK" completes it. Bytes
// received beyond that line stay in m_Pending for the next call, since one receive may bring parts
// of two replies.
bool CSMTPClient::ReadReply(const char* expected) {
  std::string reply;
  for (;;) {
    // Whole lines move from the pending bytes into the reply; the last line of a reply has no
    // "-" after its code.
    bool complete = false;
    std::size_t end;
    while (!complete && (end = m_Pending.find('\n')) != std::string::npos) {
      const std::string line = m_Pending.substr(0, end + 1);
      m_Pending.erase(0, end + 1);
      reply += line;
      complete = line.size() < 4 || line[3] != '-';
    }
    if (complete) break;
    // Counts finished lines and the unfinished rest together, so neither endless continuations nor
    // one endless line can grow past the limit.
    if (reply.size() + m_Pending.size() > kMaxReply) {
      wz::core::LogPrintA(GetCoreLog(), LogError, "%s", reply.substr(0, 256).c_str());
      return false;
    }
    char buffer[256];
    const int received = m_Socket.Receive(buffer, sizeof buffer);
    if (received > 0) {
      m_Pending.append(buffer, static_cast<std::size_t>(received));
      continue;
    }
    const int error = wz::net::GetLastError();
    if (error != 0) {
      const std::string message = std::error_code(error, std::generic_category()).message();
      wz::core::LogPrintW(GetCoreLog(), LogError, L"%s", wz::misc::AnsiToWide(message).c_str());
      return false;
    }
  }
  // The last argument-free check compares just the three-digit code; an empty expectation accepts
  // any reply.
  if (expected[0] != 0 && reply.compare(0, 3, expected) != 0) {
    wz::core::LogPrintA(GetCoreLog(), LogError, "%s", reply.c_str());
    return false;
  }
  return true;
}

std::string CSMTPClient::BuildAttachment(const std::string& name) const {
  const std::string boundary = kBoundary;
  std::string part = "--" + boundary + "\r\n";
  part += "Content-Type: application/xml; name=\"" + name + "\"\r\n";
  part += "Content-transfer-encoding: base64\r\n";
  part += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
  part += "\r\n";
  const std::string path = wz::misc::WideToAnsi(m_Attachment);
  wz::os::CFile file;
  // A file that is refused, is a folder or cannot be opened leaves this part with headers and no
  // content; the mail is still sent.
  if (IsAllowedAttachment(wz::os::NativePath(path)) && !wz::os::IsFolder(path) && file.OpenRead(path)) {
    std::uint64_t size = 0;
    // With the size unknown, room for the maximum is reserved and cut to what was read below.
    if (!file.GetSize(size)) size = kMaxAttachment;
    std::vector<unsigned char> content(static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxAttachment)));
    // Shrinking to the bytes actually read keeps a short read from encoding trailing zeros.
    content.resize(file.ReadFully(content.data(), content.size()));
    wz::misc::CBase64 base64;
    // FF FE is the UTF-16 little-endian byte order mark. Such text is converted to narrow
    // characters without the mark and cut at the first NUL; other content is encoded byte for
    // byte.
    if (content.size() >= 2 && content[0] == 0xFF && content[1] == 0xFE) {
      std::wstring text = wz::misc::Utf16LEToWide(content.data() + 2, content.size() - 2);
      const std::size_t nul = text.find(L'\0');
      if (nul != std::wstring::npos) text.resize(nul);
      const std::string narrow = wz::misc::WideToAnsi(text);
      part += base64.Encode(narrow.data(), narrow.size());
    } else {
      part += base64.Encode(content.data(), content.size());
    }
  }
  part += "\r\n\r\n";
  return part;
}

std::string CSMTPClient::BuildMessage() const {
  const std::string boundary = kBoundary;
  std::string message = "DATE: " + FormatMailDate(m_Clock()) + "\r\n";
  message += "FROM: " + wz::misc::WideToAnsi(m_From) + "\r\n";
  message += "To: " + wz::misc::WideToAnsi(m_To) + "\r\n";
  message += "Subject: " + wz::misc::WideToAnsi(m_Subject) + "\r\n";
  message += "MIME-Version: 1.0\r\n";
  message += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
  message += "\r\n";
  message += "--" + boundary + "\r\n";
  message += "Content-Type: text/plain; charset=us-ascii\r\n";
  message += "Content-Transfer-Encoding: base64\r\n";
  message += "\r\n";
  const std::string body = wz::misc::WideToAnsi(m_Body);
  wz::misc::CBase64 base64;
  // Base64 has no "." in its alphabet, so the body cannot contain the lone dot that ends the DATA
  // phase.
  message += base64.Encode(body.data(), body.size());
  message += "\r\n";
  if (!m_Attachment.empty()) message += BuildAttachment(AttachmentName(m_Attachment));
  // The trailing "--" marks the last boundary of the multipart message; the lone dot after it
  // tells the server that the mail is complete.
  message += "--" + boundary + "--\r\n";
  message += "\r\n.\r\n";
  return message;
}

void CSMTPClient::SMTPSend() {
  m_Socket.Startup();
  m_Socket.SetCancelFlag(&m_Core.AbortFlag());
  m_Socket.SetDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(kSMTPTransferLimitMs));
  // Bytes left from an earlier connection would be read as this server's greeting.
  m_Pending.clear();
  m_Core.SetProgress(0.0f);
  m_Core.SetState(StateConnecting);
  auto send = [this](const std::string& command) { m_Socket.Send(command.data(), static_cast<int>(command.size())); };
  // A failed step ends in `state`, or in 6 when the failure came from an abort.
  auto failed = [this](int state) { Fail(m_Core.IsAbortRequested() ? StateCancelled : state); };

  if (!m_Socket.Connect(m_Host, m_Port)) return failed(StateConnectingFailed);
  if (!ReadReply("220")) return failed(StateConnectingFailed);
  if (m_Core.IsAbortRequested()) return Fail(StateCancelled);
  send("EHLO " + wz::misc::WideToAnsi(m_Host) + "\r\n");
  if (!ReadReply("250")) return failed(StateConnectingFailed);
  if (m_Core.IsAbortRequested()) return Fail(StateCancelled);
  m_Core.SetState(StateConnectingSuccessful);
  // Both states are queued, so the owner is told of each although they follow at once.
  m_Core.SetState(StateTransferring);

  const std::string steps[][2] = {
      {"MAIL FROM: <>\r\n", "250"},
      {"RCPT TO: <" + wz::misc::WideToAnsi(m_To) + ">\r\n", "250"},
      {"DATA\r\n", "354"},
  };
  for (const auto& step : steps) {
    send(step[0]);
    if (!ReadReply(step[1].c_str())) return failed(StateTransferringFailed);
    if (m_Core.IsAbortRequested()) return Fail(StateCancelled);
  }

  const std::string message = BuildMessage();
  for (std::size_t start = 0; start <= message.size(); start += 1024) {
    // A message of 2500 bytes goes out as 1024, 1024 and 452, with progress at about 0.41, 0.82
    // and 1.
    const std::size_t count = std::min<std::size_t>(1024, message.size() - start);
    m_Socket.Send(message.data() + start, static_cast<int>(count));
    // Tested before the socket error, so an abort that also made the send fail is reported as
    // cancelled.
    if (m_Core.IsAbortRequested()) return Fail(StateCancelled);
    if (wz::net::GetLastError() != 0) return Fail(StateTransferringFailed);
    m_Core.SetProgress(static_cast<float>(static_cast<double>(start + count) / static_cast<double>(message.size())));
  }
  // The server takes responsibility for the mail with this reply, so full progress alone does not
  // mean success.
  if (!ReadReply("250")) return failed(StateTransferringFailed);

  send("QUIT\r\n");
  // The result is ignored because the mail has already been accepted.
  ReadReply("");
  m_Core.SetState(StateTransferringSuccessful);
  m_Socket.Close();
  m_Core.EndBusy();
}

}  // namespace wz::gui
