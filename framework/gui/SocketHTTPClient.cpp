/*
 * Performs one HTTP transfer and stores the body in a file. HTTPSend picks the route, sends the
 * text from BuildRequest and feeds what arrives to a parser, whose callback writes the body
 * through an atomic file writer. The writer is committed only after a complete 2xx answer. The
 * paths out of HTTPSend end in one Finish call, and a requested abort turns a failure into a
 * cancellation.
 */
#include "framework/gui/SocketHTTPClient.h"

#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/Format.h"
#include "framework/core/OsUtils.h"
#include "framework/gui/HTTPResponseParser.h"
#include "framework/gui/Socket.h"
#include "platform/os/AtomicFileWriter.h"
#include "platform/os/System.h"

namespace wz::gui {

namespace {

// Changes only A to Z and ignores the locale, which is enough for comparing host names.
wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// True when no_proxy names the host (itself or a domain above it) or is "*".
bool IsProxyBypassed(const std::wstring& host) {
  std::string list;
  // The upper-case variable is read only when the lower-case one is not available.
  if (!wz::os::GetEnvironmentValue("no_proxy", list) && !wz::os::GetEnvironmentValue("NO_PROXY", list)) return false;
  std::wstring name;
  for (wchar_t c : host) name.push_back(Lower(c));
  std::wstring entries = wz::misc::Utf8ToWide(list);
  std::size_t start = 0;
  // The last entry sets end to the size and start to one past it, which ends the loop; an empty
  // list passes once with an empty entry.
  while (start <= entries.size()) {
    std::size_t end = entries.find(L',', start);
    if (end == std::wstring::npos) end = entries.size();
    std::wstring entry;
    for (std::size_t i = start; i < end; ++i)
      if (entries[i] != L' ' && entries[i] != L'\t') entry.push_back(Lower(entries[i]));
    start = end + 1;
    // A leading dot makes no difference: ".site.lan" is treated as "site.lan".
    if (!entry.empty() && entry[0] == L'.') entry.erase(0, 1);
    if (entry.empty()) continue;
    if (entry == L"*" || entry == name) return true;
    if (name.size() > entry.size() && name.compare(name.size() - entry.size(), entry.size(), entry) == 0 &&
        name[name.size() - entry.size() - 1] == L'.')
      return true;
  }
  return false;
}

}  // namespace

CSocketHTTPClient::CSocketHTTPClient(const std::wstring& id, bool useProxy) : CBaseHTTPClient(id, useProxy) {}

CSocketHTTPClient::~CSocketHTTPClient() { StopWorker(); }

std::wstring CSocketHTTPClient::BuildRequest() const {
  const bool post = !m_PostData.empty();
  std::wstring request = post ? L"POST " : L"GET ";
  // A proxy needs the full address to find the server, and HTTP/1.1 servers accept this form as
  // well.
  request += wz::misc::FormatW(L"HTTP://%s:%i%s", m_Host.c_str(), m_Port, m_Path.c_str());
  request += L" HTTP/1.1\r\n";
  request += L"Accept: image/gif, image/x-xbitmap, ";
  request += L"image/jpeg, image/pjpeg, ";
  request += L"application/vnd.ms-excel, ";
  request += L"application/msword, ";
  request += L"application/vnd.ms-powerpoint, */*\r\n";
  request += L"Accept-Language: en-us\r\n";
  request += L"User-Agent: Mozilla/4.0\r\n";
  if (post)
    request += wz::misc::FormatW(L"Content-Length: %ld\r\n", static_cast<long>(wz::misc::WideToAnsi(m_PostData).size()));
  request += L"Host: " + m_Host + L"\r\n";
  if (post) request += L"Content-Type: application/x-www-form-urlencoded\r\n";
  request += L"\r\n";
  if (post) request += m_PostData;
  return request;
}

void CSocketHTTPClient::HTTPSend() {
  wz::misc::CSocket socket;
  socket.SetTimeout(m_TimeoutMs);
  // With the flag and the deadline set, a blocking call ends early on an abort or when the whole
  // transfer's time is up.
  socket.SetCancelFlag(&AbortFlag());
  socket.SetDeadline(TransferDeadline());
  if (m_UseProxy && !IsProxyBypassed(m_Host)) {
    wz::misc::ProxySettings proxy;
    if (wz::misc::GetProxySettings(proxy) && proxy.Enable) socket.SetProxy(proxy.Host, proxy.Port);
  }
  const std::wstring request = BuildRequest();

  SetState(StateConnecting);
  // This client has no TLS: an https address is refused rather than sent in plain text.
  if (m_Secure || !socket.Connect(m_Host, m_Port)) {
    // An abort also makes Connect fail, so the flag decides which of the two states is reported.
    Finish(IsAbortRequested() ? StateCancelled : StateConnectingFailed);
    return;
  }
  // Catches an abort that came too late to interrupt Connect.
  if (IsAbortRequested()) {
    Finish(StateCancelled);
    return;
  }
  SetState(StateConnectingSuccessful);
  SetState(StateTransferring);

  // A failed step: the abort request wins over the socket's error.
  auto fail = [this] { Finish(IsAbortRequested() ? StateCancelled : StateTransferringFailed); };

  // A request of exactly 2048 characters gives a third, empty piece; Send accepts it and clears
  // the error, so it does no harm.
  for (std::size_t start = 0; start <= request.size(); start += 1024) {
    const std::string piece = wz::misc::WideToAnsi(request.substr(start, 1024));
    socket.Send(piece.data(), static_cast<int>(piece.size()));
    if (IsAbortRequested() || wz::net::GetLastError() != 0) {
      fail();
      return;
    }
  }

  // Opened at the first body bytes, so a refused or failed answer without a body never opens the
  // target.
  std::unique_ptr<wz::os::CAtomicFileWriter> writer;
  bool writeFailed = false;
  CHTTPResponseParser parser([&](const char* data, std::size_t size) {
    if (!writer && !OpenTarget(writer)) {
      writeFailed = true;
      return false;
    }
    if (!writer->Write(data, size)) writeFailed = true;
    return !writeFailed;
  });
  auto isSuccess = [&] { return parser.GetStatus() >= 200 && parser.GetStatus() <= 299; };

  std::vector<char> buffer(kReceiveSlice);
  CHTTPResponseParser::Result result = CHTTPResponseParser::NeedMore;
  while (result == CHTTPResponseParser::NeedMore) {
    // The deadline is tested here too, because a server that keeps sending small pieces would
    // never let a single wait run out.
    if (IsAbortRequested() || std::chrono::steady_clock::now() >= TransferDeadline()) {
      fail();
      return;
    }
    const int received = socket.Receive(buffer.data(), static_cast<int>(buffer.size()));
    // Read right after Receive, before the parser and the file calls can change it.
    const int error = wz::net::GetLastError();
    if (received > 0) {
      result = parser.Feed(buffer.data(), static_cast<std::size_t>(received));
      // Only a 2xx answer is stored: any other ends here, its body unread.
      if (parser.IsHeadDone() && !isSuccess()) {
        fail();
        return;
      }
      // Without an announced length progress stays unreported until the end; a length of 0 would
      // divide by zero.
      if (parser.HasLength() && parser.GetLength() > 0)
        SetProgress(static_cast<float>(static_cast<double>(parser.GetBodyReceived()) / parser.GetLength()));
    } else if (error == wz::net::kErrorClosed) {
      // A close can be the proper end of a body sent without a length, so the parser decides
      // whether the answer is complete.
      result = parser.FinishAtClose();
    } else if (error != 0) {
      // A time-out ends the transfer as well. With no bytes and no error the loop simply asks
      // again.
      fail();
      return;
    }
  }
  if (result != CHTTPResponseParser::Complete || !isSuccess() || writeFailed) {
    fail();
    return;
  }
  // An empty body still replaces the target with an empty file.
  if ((!writer && !OpenTarget(writer)) || !writer->Commit()) {
    fail();
    return;
  }
  // Covers answers that gave no length and so had no progress reported so far.
  SetProgress(1.0f);
  Finish(StateTransferringSuccessful);
}

}  // namespace wz::gui
