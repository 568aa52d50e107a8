#pragma once
// Test helper: collects what the program logs, through a logging service run inside the test
// process.
//
//   #include "tests/support/LogCapture.h"
//
//   TEST(Settings, ReportsAFileThatDoesNotParse) {
//     wz::test::LogCapture log;  // construct before the code under test logs
//     ... code that logs ...
//     EXPECT_TRUE(log.Contains(L"core", 30, L"CSettings::LoadXml failed on file bad.xml"));
//     EXPECT_FALSE(log.ContainsText(L"something that must not be logged"));
//   }
//
// CMake: target_link_libraries(<test program> PRIVATE wz_log_capture)
//
// The first LogCapture of a process starts the service on a socket in a private temporary
// folder, which stays until the process exits. Every LogCapture connects the process's log
// client (wz::core::GetLogClient()) to it (pointing XDG_RUNTIME_DIR there just for the
// connection), whatever the program logged before: a client that found no service, that a stall
// disconnected, or that went to a developer's own service (q5-logsvc) is moved over to the
// capture's service. Every LogCapture sees the records logged while it exists. Records(),
// Contains(), ContainsText() and Clear() first wait (at most a minute) until everything logged
// before the call has arrived, so a test can assert both presence and absence without sleeping;
// the capture's service keeps every record (its queue has no limit: it only stores them), so the
// mark it waits for is never dropped. A capture that cannot hear the program (no service, a
// client that is not connected, or a wait that ran out) fails the current test at each of those
// calls: an absence it reads then proves nothing.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/Log.h"
#include "platform/logsvc/LogChannel.h"
#include "platform/logsvc/LogService.h"

namespace wz::test {

struct CapturedRecord {
  std::wstring channel;
  int level = 0;
  std::wstring text;
};

namespace detail {

// Records on this channel mark how far the service has read; they are not kept.
inline const wchar_t* SyncChannel() { return L"logcapture.sync"; }

class CaptureHub {
 public:
  static CaptureHub& Instance() {
    static CaptureHub* const hub = new CaptureHub();  // lives until the process ends
    return *hub;
  }

  bool IsRunning() const { return m_Service.IsRunning(); }

  void Attach(std::vector<CapturedRecord>* sink) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Sinks.push_back(sink);
  }
  void Detach(std::vector<CapturedRecord>* sink) {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (auto it = m_Sinks.begin(); it != m_Sinks.end(); ++it)
      if (*it == sink) {
        m_Sinks.erase(it);
        break;
      }
  }

  // Logs a marker and waits up to a minute until the service has handed it over. Why it did not
  // when it returns false.
  bool Sync(std::string& why) {
    std::unique_lock<std::mutex> lock(m_Lock);
    const unsigned long long ticket = ++m_Issued;
    lock.unlock();
    const std::wstring marker = std::to_wstring(ticket);
    if (!IsRunning()) {
      why = "the capture's logging service is not running";
      return false;
    }
    if (!wz::core::GetLogClient()->WriteRecord(SyncChannel(), 0, marker.c_str())) {
      why = "the program's log client is not connected to the capture's service";
      return false;
    }
    lock.lock();
    if (!m_Changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_Seen >= ticket; })) {
      why = "waited a minute for the service to hand over what was logged";
      return false;
    }
    return true;
  }

  template <typename F>
  auto WithLock(F f) {
    std::lock_guard<std::mutex> lock(m_Lock);
    return f();
  }

 private:
  // No limit to the queue: the handler only stores what comes, and a record dropped could be the
  // marker a read waits for.
  CaptureHub()
      : m_Service([this](const wz::logsvc::ServiceRecord& r) { OnRecord(r); }, nullptr,
                  std::numeric_limits<std::size_t>::max()) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/wz_logcapture_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return;
    m_Folder = buf.data();
    if (!m_Service.Start(m_Folder + "/" + wz::logsvc::kSocketName)) return;
    std::atexit([] { CaptureHub::Instance().Shutdown(); });
  }

 public:
  // Connects the process's client to this service (creating the client on first use); true
  // when it is connected. The socket's path stays, so a client that a stall disconnected can
  // connect again. A client connected elsewhere (its first log call found a developer's service)
  // has its channel expired first, which leaves it unconnected at once.
  bool ConnectClient() {
    std::lock_guard<std::mutex> lock(m_ConnectLock);
    if (!IsRunning()) return false;
    const char* old = getenv("XDG_RUNTIME_DIR");
    const bool hadOld = old != nullptr;
    const std::string saved = hadOld ? old : "";
    setenv("XDG_RUNTIME_DIR", m_Folder.c_str(), 1);
    wz::core::CLogClient* client = wz::core::GetLogClient();
    const bool ours = m_ClientConnected && m_ClientGeneration == wz::logsvc::GetClientChannelGeneration();
    if (client->IsConnected() && !ours) {
      wz::logsvc::ExpireClientChannels();
      client->WriteRecord(SyncChannel(), 0, L"");  // refused: the client is unconnected from here
    }
    const bool connected = client->Connect();
    m_ClientConnected = connected;
    m_ClientGeneration = wz::logsvc::GetClientChannelGeneration();
    if (hadOld) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    return connected;
  }

 private:
  void Shutdown() {
    m_Service.Stop();  // removes the socket
    if (!m_Folder.empty()) rmdir(m_Folder.c_str());
  }

  void OnRecord(const wz::logsvc::ServiceRecord& r) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (r.channel == SyncChannel()) {
      const unsigned long long ticket = std::wcstoull(r.text.c_str(), nullptr, 10);
      if (ticket > m_Seen) m_Seen = ticket;
      m_Changed.notify_all();
      return;
    }
    for (auto* sink : m_Sinks) sink->push_back(CapturedRecord{r.channel, r.level, r.text});
  }

  std::mutex m_Lock;
  std::condition_variable m_Changed;
  std::vector<std::vector<CapturedRecord>*> m_Sinks;
  unsigned long long m_Issued = 0;
  unsigned long long m_Seen = 0;
  std::string m_Folder;
  std::mutex m_ConnectLock;
  // The process's client was connected here by ConnectClient, with channels of this generation
  // (while it stays connected and the generation stays, it is still connected here).
  bool m_ClientConnected = false;
  unsigned m_ClientGeneration = 0;
  wz::logsvc::CLogService m_Service;
};

}  // namespace detail

class LogCapture {
 public:
  LogCapture() {
    auto& hub = detail::CaptureHub::Instance();
    // Connects the process's client; one that found no service earlier, or that a stall
    // disconnected, is connected now.
    hub.ConnectClient();
    // Records logged before this capture (by an earlier test of the same process) may still be
    // on their way to the service: they are let through first, so they never land here.
    std::string why;
    if (IsActive()) hub.Sync(why);
    hub.Attach(&m_Records);
  }
  ~LogCapture() { detail::CaptureHub::Instance().Detach(&m_Records); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // True while records can be captured (service running, client connected).
  bool IsActive() const {
    return detail::CaptureHub::Instance().IsRunning() && wz::core::GetLogClient()->IsConnected();
  }

  // Every record logged since this capture was made (or last cleared), in order.
  std::vector<CapturedRecord> Records() {
    auto& hub = detail::CaptureHub::Instance();
    HeardAll(hub);
    return hub.WithLock([this] { return m_Records; });
  }

  bool Contains(const std::wstring& channel, int level, const std::wstring& text) {
    for (const auto& r : Records())
      if (r.channel == channel && r.level == level && r.text == text) return true;
    return false;
  }

  // True when a record on any channel and level contains `part`.
  bool ContainsText(const std::wstring& part) {
    for (const auto& r : Records())
      if (r.text.find(part) != std::wstring::npos) return true;
    return false;
  }

  void Clear() {
    auto& hub = detail::CaptureHub::Instance();
    HeardAll(hub);
    hub.WithLock([this] { m_Records.clear(); });
  }

 private:
  // Waits for what was logged so far; fails the current test when the capture cannot hear it.
  static void HeardAll(detail::CaptureHub& hub) {
    std::string why;
    if (!hub.Sync(why)) ADD_FAILURE() << "the log capture hears nothing: " << why;
  }

  std::vector<CapturedRecord> m_Records;
};

}  // namespace wz::test
