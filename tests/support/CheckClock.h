#pragma once
// The check's side of the program's check clock (framework/app/CheckClock.h): the program under a
// windowed check runs on fixed frame steps and stands still between the passes the check asks for,
// so a screenshot shows the frame the check names, however fast or loaded the machine is.
//
//   CheckClock clock;
//   clock.Open(20.0);            // before the fork: 20 ms a frame
//   ... in the child: clock.InChild() before exec ...
//   clock.InParent();            // after the fork
//   clock.AwaitHeld();           // the program stands before its first pass
//   clock.Run(10);               // ten frames (200 ms of its time), then it stands still
//   ... screenshot ...
//   clock.Release();             // the program runs on by itself (before a close, say)
//
// Nothing here paces on the wall clock: a program that ends closes the socket and every call
// returns false. Each wait for the program to stand still has one generous bound (two minutes and
// a second a frame asked for): one that hangs makes the call return false, saying so on stderr.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "tests/support/Bounded.h"

namespace wz::test {

class CheckClock {
 public:
  CheckClock() = default;
  CheckClock(const CheckClock&) = delete;
  CheckClock& operator=(const CheckClock&) = delete;
  ~CheckClock() { Release(); }

  // Makes the socket pair for a program whose frames are `stepMs` each; false when it cannot.
  bool Open(double stepMs = 20.0) {
    m_Step = stepMs;
    m_Input.clear();
    m_Asked = 0;
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
    m_Fd = pair[0];
    m_ChildFd = pair[1];
    return true;
  }
  bool IsOpen() const { return m_Fd >= 0; }

  // In the child, between fork and exec: hands the program its end and the step.
  void InChild() const {
    if (m_Fd < 0) return;
    close(m_Fd);
    char value[64];
    std::snprintf(value, sizeof value, "%g %d", m_Step, m_ChildFd);
    setenv("WZ_CHECK_CLOCK", value, 1);
  }
  // In the check after the fork: its copy of the program's end goes.
  void InParent() {
    if (m_ChildFd >= 0) close(m_ChildFd);
    m_ChildFd = -1;
  }

  // Waits for the program to stand still ("held <frame> <ms>"); false when it ended, the socket is
  // gone, or it did not stand still within the bound (said on stderr; the program is then left
  // to run on by itself). A program in a modal loop of its own (a message box's) takes no frames of
  // the check clock: a check leaves the clock (ChildProgram::LeaveClock) before it opens one.
  bool AwaitHeld() {
    if (m_Fd < 0) return false;
    m_Pending = true;
    // A frame of a program under the sanitizers on a machine loaded four times over takes well
    // under a second; its start (before the first frame) some seconds.
    const auto bound = std::chrono::seconds(120 + m_Asked);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::size_t end;
    while ((end = m_Input.find('\n')) == std::string::npos) {
      pollfd p{m_Fd, POLLIN, 0};
      const int rc = poll(&p, 1, 20);
      if (rc < 0 && errno != EINTR) {
        Release();
        return false;
      }
      if (rc > 0) {
        char buffer[256];
        const ssize_t n = read(m_Fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          Release();  // the program is gone
          return false;
        }
        m_Input.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (m_Each) m_Each();
      if (std::chrono::steady_clock::now() >= deadline) {
        SayWaitRanOut("the program to stand still after frame " + std::to_string(m_Frame) + " and " +
                          std::to_string(m_Asked) + " more",
                      bound);
        Release();
        return false;
      }
    }
    const std::string line = m_Input.substr(0, end);
    m_Input.erase(0, end + 1);
    long long frame = 0;
    double ms = 0.0;
    if (std::sscanf(line.c_str(), "held %lld %lf", &frame, &ms) != 2) return false;
    m_Frame = frame;
    m_Ms = ms;
    m_Pending = false;
    m_Asked = 0;
    return true;
  }

  // Runs `frames` more frames and waits until the program stands still after the last one, drawn.
  bool Run(long long frames) {
    if (frames <= 0) return m_Fd >= 0;
    if (m_Pending && !AwaitHeld()) return false;
    if (!Send("run " + std::to_string(frames) + "\n")) return false;
    m_Asked = frames;
    return AwaitHeld();
  }
  // Runs on until the program's clock reads at least `ms`.
  bool RunTo(double ms) {
    if (m_Pending && !AwaitHeld()) return false;
    if (ms <= m_Ms) return m_Fd >= 0;
    if (m_Step <= 0.0) return false;
    const long long frames = static_cast<long long>((ms - m_Ms + m_Step - 1e-6) / m_Step);
    return Run(frames > 0 ? frames : 1);
  }
  // Runs a frame at a time (`stepFrames`) until `done` holds, looked at while the program stands
  // still, at most `maxFrames` in all: a bound counted in the program's frames, never in seconds.
  // True when `done` held.
  bool RunUntil(const std::function<bool()>& done, long long maxFrames, long long stepFrames = 1) {
    for (long long ran = 0;; ran += stepFrames) {
      if (done()) return true;
      if (ran >= maxFrames) return false;
      if (!Run(stepFrames)) return done();
    }
  }
  // Called while the check waits for the program, every 20 ms (reading the program's own output,
  // say, so that a full pipe never stops it).
  void WhileWaiting(std::function<void()> each) { m_Each = std::move(each); }

  // The milliseconds of the program's time a frame.
  double StepMs() const { return m_Step; }
  // The frames run so far and the program's clock (ms), as the program last said.
  long long Frame() const { return m_Frame; }
  double Ms() const { return m_Ms; }

  // Lets the program run on by itself at its own pace (it keeps the fixed steps); the socket goes.
  void Release() {
    if (m_Fd >= 0) close(m_Fd);
    m_Fd = -1;
    InParent();
  }

 private:
  bool Send(const std::string& text) {
    if (m_Fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = send(m_Fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  int m_Fd = -1;
  int m_ChildFd = -1;
  long long m_Frame = 0;
  double m_Ms = 0.0;
  double m_Step = 20.0;
  // A "held" is still to come: the program's first (before its first pass), or the end of a run
  // left while its frame went on.
  bool m_Pending = true;
  // The frames asked for by the run awaited, and what the program wrote after its last "held".
  long long m_Asked = 0;
  std::string m_Input;
  std::function<void()> m_Each;
};

}  // namespace wz::test
