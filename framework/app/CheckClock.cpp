#include "framework/app/CheckClock.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/System.h"
#include "platform/window/Window.h"

namespace wz::core {

namespace {

// The whole text to the check's socket; false when the check is gone (never a SIGPIPE).
bool SendAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

CCheckClock* CCheckClock::FromEnvironment() {
#ifdef WZ_CHECK_CLOCK
  std::string value;
  if (!wz::os::GetEnvironmentValue("WZ_CHECK_CLOCK", value)) return nullptr;
  double step = 0.0;
  int fd = -1;
  if (std::sscanf(value.c_str(), "%lf %d", &step, &fd) != 2 || step <= 0.0 || fd < 0) {
    std::fprintf(stderr, "WZ_CHECK_CLOCK=\"%s\" is not \"<step ms> <fd>\": the program runs on the wall clock\n",
                 value.c_str());
    return nullptr;
  }
  // Programs this one starts do not keep the check's socket open after this one is gone.
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  return new CCheckClock(step, fd);
#else
  return nullptr;
#endif
}

CCheckClock::CCheckClock(double step, int fd) : m_Step(step), m_Fd(fd) {}

CCheckClock* CCheckClock::Get() {
  // Made once and kept to the process's end: the clock outlives every application.
  static CCheckClock* const clock = FromEnvironment();
  return clock;
}

void CCheckClock::BeforePass() {
  bool stood = false;
  while (m_Held && !m_Free) {
    char line[64];
    std::snprintf(line, sizeof line, "held %lld %.0f\n", m_Frame, m_Ms);
    if (!SendAll(m_Fd, line) || !ReadCommand()) m_Free = true;
    stood = true;
  }
  // The check synced its faked input with the display server before it asked for more passes; a
  // round trip of the program's own brings every event of that input in before this pass pumps
  // them, however late the server sends them on a busy machine.
  if (stood) wz::window::SyncWithDisplay();
  m_Ms += m_Step;
}

void CCheckClock::AfterPass() {
  ++m_Frame;
  if (!m_Free && m_Frame >= m_Target) m_Held = true;
}

bool CCheckClock::ReadCommand() {
  std::string command;
  for (char c = 0; c != '\n';) {
    const ssize_t n = read(m_Fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c != '\n') command += c;
  }
  long long frames = 0;
  if (std::sscanf(command.c_str(), "run %lld", &frames) == 1 && frames > 0) {
    m_Target = m_Frame + frames;
    m_Held = false;
    return true;
  }
  if (command == "free") return false;
  std::fprintf(stderr, "check clock: unknown command \"%s\"\n", command.c_str());
  return true;
}

}  // namespace wz::core
