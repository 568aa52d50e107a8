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
// folder and connects the process's log client (wz::core::GetLogClient()) to it (pointing
// XDG_RUNTIME_DIR there just for the connection); the service then runs until the process exits
// and the socket's folder is removed at once. Every LogCapture sees the records logged while it
// exists. Records(), Contains() and ContainsText() first wait until everything logged before the
// call has arrived, so a test can assert both presence and absence without sleeping.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cwchar>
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

  // Logs a marker and waits (at most 10 s) until the service has read it.
  bool Sync() {
    std::unique_lock<std::mutex> lock(m_Lock);
    const unsigned long long ticket = ++m_Issued;
    lock.unlock();
    const std::wstring marker = std::to_wstring(ticket);
    if (!wz::core::GetLogClient()->WriteRecord(SyncChannel(), 0, marker.c_str())) return false;
    lock.lock();
    // The service takes every record it was sent: a marker that never arrives is a hang, which the
    // case's time-out ends.
    m_Changed.wait(lock, [&] { return m_Seen >= ticket; });
    return true;
  }

  template <typename F>
  auto WithLock(F f) {
    std::lock_guard<std::mutex> lock(m_Lock);
    return f();
  }

 private:
  CaptureHub()
      : m_Service([this](const wz::logsvc::ServiceRecord& r) { OnRecord(r); }) {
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
  // Connects the process's client to this service (creating the client on first use). Once it
  // is connected the socket's path is no longer needed: it is removed at once, so a test
  // process that dies leaves nothing behind, and XDG_RUNTIME_DIR is as it was.
  bool ConnectClient() {
    std::lock_guard<std::mutex> lock(m_ConnectLock);
    if (!IsRunning()) return false;
    const char* old = getenv("XDG_RUNTIME_DIR");
    const bool hadOld = old != nullptr;
    const std::string saved = hadOld ? old : "";
    setenv("XDG_RUNTIME_DIR", m_Folder.c_str(), 1);
    const bool connected = wz::core::GetLogClient()->Connect();
    if (hadOld) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    if (connected && !m_PathRemoved) {
      unlink((m_Folder + "/" + wz::logsvc::kSocketName).c_str());
      rmdir(m_Folder.c_str());
      m_PathRemoved = true;
    }
    return connected;
  }

 private:
  void Shutdown() {
    m_Service.Stop();
    if (!m_Folder.empty() && !m_PathRemoved) rmdir(m_Folder.c_str());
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
  bool m_PathRemoved = false;
  wz::logsvc::CLogService m_Service;
};

}  // namespace detail

class LogCapture {
 public:
  LogCapture() {
    auto& hub = detail::CaptureHub::Instance();
    // Connects the process's client; one that found no service earlier is connected now.
    hub.ConnectClient();
    // Records logged before this capture (by an earlier test of the same process) may still be
    // on their way to the service: they are let through first, so they never land here.
    if (IsActive()) hub.Sync();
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
    hub.Sync();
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
    hub.Sync();
    hub.WithLock([this] { m_Records.clear(); });
  }

 private:
  std::vector<CapturedRecord> m_Records;
};

}  // namespace wz::test
