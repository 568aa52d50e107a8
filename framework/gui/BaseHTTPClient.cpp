/*
 * Prepares HTTP requests and starts their transfer, which derived classes supply by overriding
 * HTTPSend. Start claims the client through the busy flag, splits the url into the request fields
 * and runs HTTPSend on a worker or on the calling thread. The fields are filled before the worker
 * starts, and a second request is refused until busy is cleared, so they stay unchanged while a
 * transfer reads them. The outcome travels back as state and progress in m_Core, which DoUpdate
 * reports to the parent widget.
 */
#include "framework/gui/BaseHTTPClient.h"

#include <cwctype>

#include "framework/base/TextConv.h"
#include "framework/core/OsUtils.h"
#include "platform/os/AtomicFileWriter.h"

namespace wz::gui {

namespace {

bool IsHostChar(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
}

// Changes ASCII letters only, so the result does not depend on the locale.
wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

}  // namespace

CBaseHTTPClient::CBaseHTTPClient(const std::wstring& id, bool useProxy)
    : CWidget(id, 0, 0), m_UseProxy(useProxy) {}

CBaseHTTPClient::~CBaseHTTPClient() { m_Core.StopWorker(); }

bool CBaseHTTPClient::Get(const std::wstring& url, const std::wstring& file, bool threaded) {
  return Start(url, L"", file, threaded);
}

bool CBaseHTTPClient::Post(const std::wstring& url, const std::wstring& data, const std::wstring& file,
                           bool threaded) {
  return Start(url, data, file, threaded);
}

bool CBaseHTTPClient::Start(const std::wstring& url, const std::wstring& data, const std::wstring& file,
                            bool threaded) {
  if (!PrepareRequest(url, data, file)) return false;
  if (!threaded) {
    // True here says that the request was run, not that it succeeded; the outcome is in the state.
    HTTPSend();
    return true;
  }
  // The worker holds no reference: the client's destructor aborts and joins it.
  if (!m_Core.StartWorker([this] { HTTPSend(); })) {
    // No worker exists that could clear busy, and without this each later request would be
    // refused.
    Finish(StateConnectingFailed);
    return false;
  }
  return true;
}

bool CBaseHTTPClient::PrepareRequest(const std::wstring& url, const std::wstring& data, const std::wstring& file) {
  // The claim comes first: until it succeeds, the fields below belong to the running transfer.
  if (!m_Core.TryBeginBusy()) return false;
  m_TargetFile = file;
  m_PostData = data;
  m_Core.ClearAbort();
  m_Core.SetPaused(false);
  SetProgress(0.0f);
  m_Started = std::chrono::steady_clock::now();

  m_Host.clear();
  m_Path.clear();
  m_Port = 80;
  m_Secure = false;
  std::size_t at = 0;
  const std::size_t scheme = url.find(L"://");
  // Without "://" the text is read from its start as host, port and path, with port 80.
  if (scheme != std::wstring::npos) {
    at = scheme + 3;
    std::wstring name = url.substr(0, scheme);
    for (wchar_t& c : name) c = Upper(c);
    if (name == L"HTTPS") {
      m_Secure = true;
      m_Port = 443;
    }
  }
  while (at < url.size() && IsHostChar(url[at])) m_Host.push_back(Upper(url[at++]));
  if (at < url.size() && url[at] == L':') {
    ++at;
    std::wstring digits;
    while (at < url.size() && url[at] >= L'0' && url[at] <= L'9') digits.push_back(url[at++]);
    // A colon without digits keeps the scheme's port. The length test also keeps std::stoi within
    // the range of int.
    if (!digits.empty()) {
      // Out-of-range ports stay as a value no connection accepts.
      m_Port = digits.size() > 6 ? 999999 : std::stoi(digits);
    }
  }
  // The rest becomes the path: "/a b\c" turns into "/a%20b/c" and a tab into "%09". Other
  // characters, '%' included, pass unchanged, so text that is already encoded is not encoded
  // twice.
  for (; at < url.size(); ++at) {
    const wchar_t c = url[at];
    if (c == L' ') {
      m_Path += L"%20";
    } else if (c == L'\\') {
      m_Path += L'/';
    } else if (c < 0x20 || c == 0x7F) {
      // Control characters would break the request line: they travel percent-encoded.
      static const wchar_t kHex[] = L"0123456789ABCDEF";
      m_Path += L'%';
      m_Path += kHex[(c >> 4) & 0xF];
      m_Path += kHex[c & 0xF];
    } else {
      m_Path += c;
    }
  }
  if (m_Path.empty()) m_Path = L"/";
  return true;
}

void CBaseHTTPClient::Abort() { m_Core.Abort(10); }

void CBaseHTTPClient::DoUpdate() {
  CWidget::DoUpdate();
  CBaseWidget* owner = GetParent();
  if (!owner) return;
  m_Core.Deliver([this, owner] { owner->OnChildAction(L"changed", this); });
}

void CBaseHTTPClient::HTTPSend() { m_Core.EndBusy(); }

void CBaseHTTPClient::Finish(int state) {
  // The state goes first: once busy is cleared a new request may begin, and a late state would
  // overwrite the new one's.
  SetState(state);
  m_Core.EndBusy();
}

std::chrono::steady_clock::time_point CBaseHTTPClient::TransferDeadline() const {
  // Counted from PrepareRequest, so the time a worker needs to start is part of the limit.
  return m_Started + std::chrono::milliseconds(m_TransferLimitMs);
}

bool CBaseHTTPClient::OpenTarget(std::unique_ptr<wz::os::CAtomicFileWriter>& writer) const {
  // The folder has to exist before the writer can create a file in it.
  wz::misc::CreateFolderForFile(m_TargetFile);
  writer = std::make_unique<wz::os::CAtomicFileWriter>();
  return writer->Open(wz::misc::WideToAnsi(m_TargetFile));
}

}  // namespace wz::gui
