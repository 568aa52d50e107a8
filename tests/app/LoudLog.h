#pragma once
// The records a program under a windowed check logs above level 10 (warnings and errors),
// collected by a logging service of the check's own process, whose socket the program finds
// through XDG_RUNTIME_DIR (set by Start for the programs started after it).

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "framework/base/TextConv.h"
#include "platform/logsvc/LogChannel.h"
#include "platform/logsvc/LogService.h"
#include "tests/support/Bounded.h"

namespace wz::test {

class LoudLog {
 public:
  LoudLog()
      : m_Service([this](const wz::logsvc::ServiceRecord& r) {
          if (r.level <= 10) return;
          const std::string line = std::to_string(r.level) + " " + wz::misc::WideToAnsi(r.channel) + ": " +
                                   wz::misc::WideToAnsi(r.text) + "\n";
          std::lock_guard<std::mutex> lock(m_Lock);
          m_Loud += line;
        }) {}
  ~LoudLog() {
    m_Service.Stop();
    std::error_code error;
    if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder, error);
  }
  LoudLog(const LoudLog&) = delete;
  LoudLog& operator=(const LoudLog&) = delete;

  // Listens in a new private temporary folder (a socket's path must stay short).
  bool Start() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/q5_check_log_XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    m_Folder = pattern;
    if (!m_Service.Start((m_Folder / wz::logsvc::kSocketName).string())) return false;
    setenv("XDG_RUNTIME_DIR", m_Folder.c_str(), 1);
    return true;
  }

  // Every record above level 10 so far, one line each: "<level> <channel>: <text>".
  std::string Loud() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Loud;
  }

  // The same, once the service has handed over all that the ended programs wrote: it is done
  // with a client when the client's process has gone and no record of it is left. False when
  // that did not happen within the generous bound (`loud` then holds what came).
  bool LoudOnceDrained(std::string& loud) {
    const bool drained = wz::test::PollUntil(
        [&] { return m_Service.GetClientCount() == 0 && m_Service.GetPendingCount() == 0; },
        "the log service to hand over what the ended programs wrote", wz::test::kGenerousWait,
        std::chrono::milliseconds(20));
    loud = Loud();
    return drained;
  }

 private:
  std::mutex m_Lock;
  std::string m_Loud;
  std::filesystem::path m_Folder;
  wz::logsvc::CLogService m_Service;
};

}  // namespace wz::test
