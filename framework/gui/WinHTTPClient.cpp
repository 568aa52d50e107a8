/*
 * Performs one HTTP transfer for the client and turns its outcome into a final state. HTTPSend
 * logs the proxy settings, builds the request from the fields the base class holds, and streams
 * the answer through a sink into an atomic file writer. The writer is opened at the first piece of
 * a 2xx body and committed only once the whole transfer has succeeded. Each path through HTTPSend
 * ends in one Finish call.
 */
#include "framework/gui/WinHTTPClient.h"

#include "framework/base/TextConv.h"
#include "framework/core/Format.h"
#include "framework/core/Log.h"
#include "platform/net/HttpTransfer.h"
#include "platform/os/AtomicFileWriter.h"
#include "platform/os/System.h"

namespace wz::gui {

using wz::core::GetCoreLog;
using wz::core::LogInfo;
using wz::core::LogPrintW;

namespace {

// An unset variable and an empty one look the same to the caller.
std::wstring Environment(const char* name) {
  std::string value;
  if (!wz::os::GetEnvironmentValue(name, value)) return L"";
  return wz::misc::Utf8ToWide(value);
}

// Receives the body into the target's temporary file and reports progress.
class CBodyWriter : public wz::net::IHttpSink {
 public:
  CBodyWriter(std::function<bool(std::unique_ptr<wz::os::CAtomicFileWriter>&)> open,
              std::function<void(int)> setState, std::function<void(float)> setProgress)
      : m_Open(std::move(open)), m_SetState(std::move(setState)), m_SetProgress(std::move(setProgress)) {}

  void OnConnected() override {
    m_Connected = true;
    m_SetState(CBaseHTTPClient::StateConnectingSuccessful);
    m_SetState(CBaseHTTPClient::StateTransferring);
  }
  bool OnBody(long status, const char* data, std::size_t size) override {
    // The body of an error answer, such as a 404 page, is refused before the target is opened.
    if (status < 200 || status > 299) return false;
    if (!m_Writer && !m_Open(m_Writer)) {
      m_Failed = true;
      return false;
    }
    // The failure is remembered, so HTTPSend ends in a failed transfer whatever outcome the
    // request reports.
    if (!m_Writer->Write(data, size)) m_Failed = true;
    return !m_Failed;
  }
  void OnProgress(std::uint64_t received, std::uint64_t total) override {
    // With a total of 0 there is no fraction to form, and the progress stays as it was.
    if (total > 0) m_SetProgress(static_cast<float>(static_cast<double>(received) / static_cast<double>(total)));
  }

  bool m_Connected = false;
  bool m_Failed = false;
  std::unique_ptr<wz::os::CAtomicFileWriter> m_Writer;

 private:
  std::function<bool(std::unique_ptr<wz::os::CAtomicFileWriter>&)> m_Open;
  std::function<void(int)> m_SetState;
  std::function<void(float)> m_SetProgress;
};

}  // namespace

// For example "name:word@proxy:80" has no scheme, so hostStart is 0; the @ is found at 9 and
// "proxy:80" is returned.
std::wstring RemoveProxyCredentials(const std::wstring& proxy) {
  const std::size_t scheme = proxy.find(L"://");
  const std::size_t hostStart = scheme == std::wstring::npos ? 0 : scheme + 3;
  const std::size_t hostEnd = proxy.find(L'/', hostStart);
  // The search runs backwards from the first slash after the scheme, so an @ in the path is not
  // considered and a password containing an @ is cut up to the last one.
  const std::size_t at = proxy.rfind(L'@', hostEnd == std::wstring::npos ? std::wstring::npos : hostEnd);
  if (at == std::wstring::npos || at < hostStart) return proxy;
  return proxy.substr(0, hostStart) + proxy.substr(at + 1);
}

CWinHTTPClient::CWinHTTPClient(const std::wstring& id, bool useProxy) : CBaseHTTPClient(id, useProxy) {}

// The worker is stopped while the object is still a CWinHTTPClient; in the base destructor the
// HTTPSend override would already be gone.
CWinHTTPClient::~CWinHTTPClient() { StopWorker(); }

// The port is written even when it is the scheme's default, and the path follows it directly, so
// the path must bring its own leading slash.
std::string CWinHTTPClient::BuildUrl() const {
  return wz::misc::WideToAnsi(
      wz::misc::FormatW(L"%s://%s:%i%s", m_Secure ? L"https" : L"http", m_Host.c_str(), m_Port, m_Path.c_str()));
}

void CWinHTTPClient::HTTPSend() {
  LogPrintW(GetCoreLog(), LogInfo, L"CWinHTTPClient::HTTPSend()...");
  // These three values feed only the log lines below; the transfer learns about the proxy through
  // useEnvironmentProxy.
  long accessType = 1;
  std::wstring proxyName;
  std::wstring proxyBypass;
  if (m_UseProxy) {
    LogPrintW(GetCoreLog(), LogInfo, L"CWinHTTPClient use IE settings...");
    std::wstring proxy = Environment(m_Secure ? "https_proxy" : "http_proxy");
    std::wstring bypass = Environment("no_proxy");
    if (bypass.empty()) bypass = Environment("NO_PROXY");
    proxy = RemoveProxyCredentials(proxy);
    LogPrintW(GetCoreLog(), LogInfo, L"proxy_config.fAutoDetect: %i", 0);
    LogPrintW(GetCoreLog(), LogInfo, L"proxy_config.lpszAutoConfigUrl: %s", L"");
    LogPrintW(GetCoreLog(), LogInfo, L"proxy_config.lpszProxy: %s", proxy.c_str());
    LogPrintW(GetCoreLog(), LogInfo, L"proxy_config.lpszProxyBypass: %s", bypass.c_str());
    if (!proxy.empty()) {
      LogPrintW(GetCoreLog(), LogInfo, L"Manual settings used.");
      accessType = 3;
      proxyName = proxy;
      proxyBypass = bypass;
    }
  }
  LogPrintW(GetCoreLog(), LogInfo, L"proxy_info.dwAccessType: %ld", accessType);
  LogPrintW(GetCoreLog(), LogInfo, L"proxy_info.lpszProxy: %s", proxyName.c_str());
  LogPrintW(GetCoreLog(), LogInfo, L"proxy_info.lpszProxyBypass: %s", proxyBypass.c_str());

  SetState(StateConnecting);
  wz::net::HttpRequest request;
  request.url = BuildUrl();
  request.post = !m_PostData.empty();
  request.body = wz::misc::WideToUtf8(m_PostData);
  request.useEnvironmentProxy = m_UseProxy;
  request.timeoutMs = m_TimeoutMs;
  request.deadline = TransferDeadline();
  // Passed by address, so an abort requested during the transfer is visible to it.
  request.cancel = &AbortFlag();

  CBodyWriter sink(
      [this](std::unique_ptr<wz::os::CAtomicFileWriter>& writer) { return OpenTarget(writer); },
      [this](int state) { SetState(state); }, [this](float fraction) { SetProgress(fraction); });
  const wz::net::HttpResult result = wz::net::PerformHttp(request, sink);

  // Tested first, so a requested abort wins even over a complete body, and the writer is let go
  // without a Commit.
  if (result.outcome == wz::net::HttpOutcome::Cancelled || IsAbortRequested()) {
    Finish(StateCancelled);
    return;
  }
  if (result.outcome == wz::net::HttpOutcome::ConnectFailed && !sink.m_Connected) {
    Finish(StateConnectingFailed);
    return;
  }
  const bool success = result.outcome == wz::net::HttpOutcome::Done && result.status >= 200 &&
                       result.status <= 299 && !sink.m_Failed;
  // The order of the tests matters. A 2xx answer without a body never opened a writer, so the
  // target is opened here and an empty file is committed; after a failure neither step is reached.
  if (!success || (!sink.m_Writer && !OpenTarget(sink.m_Writer)) || !sink.m_Writer->Commit()) {
    Finish(StateTransferringFailed);
    return;
  }
  SetProgress(1.0f);
  Finish(StateTransferringSuccessful);
}

boost::intrusive_ptr<CBaseHTTPClient> CreateHTTPClient(const std::wstring& id, bool useProxy) {
  return boost::intrusive_ptr<CBaseHTTPClient>(new CWinHTTPClient(id, useProxy));
}

}  // namespace wz::gui
