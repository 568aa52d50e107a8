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
// Nothing here waits on the wall clock: a program that ends closes the socket and every call
// returns false; one that hangs is ended by the test's time-out.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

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

  // Waits for the program to stand still ("held <frame> <ms>"); false when it ended or the socket
  // is gone. A program in a modal loop of its own (a message box's) takes no frames of the check
  // clock: a check leaves the clock (ChildProgram::LeaveClock) before it opens one.
  bool AwaitHeld() {
    if (m_Fd < 0) return false;
    m_Pending = true;
    pollfd p{m_Fd, POLLIN, 0};
    while (poll(&p, 1, m_Each ? 20 : -1) == 0) m_Each();
    std::string line;
    for (char c = 0; c != '\n';) {
      const ssize_t n = read(m_Fd, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Release();  // the program is gone
        return false;
      }
      if (c != '\n') line += c;
    }
    long long frame = 0;
    double ms = 0.0;
    if (std::sscanf(line.c_str(), "held %lld %lf", &frame, &ms) != 2) return false;
    m_Frame = frame;
    m_Ms = ms;
    m_Pending = false;
    return true;
  }

  // Runs `frames` more frames and waits until the program stands still after the last one, drawn.
  bool Run(long long frames) {
    if (frames <= 0) return m_Fd >= 0;
    if (m_Pending && !AwaitHeld()) return false;
    return Send("run " + std::to_string(frames) + "\n") && AwaitHeld();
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
  std::function<void()> m_Each;
};

}  // namespace wz::test
