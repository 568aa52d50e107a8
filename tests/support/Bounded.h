#pragma once
// Waits of a test on another thread or process, each with one generous bound and a message naming
// what did not happen. A bound is never a pace: a wait that is met returns at once, and one that
// runs out is a failure, on an idle and on a loaded machine alike (the bounds are minutes, where
// the thing waited for takes milliseconds).
//
//   wz::test::BoundedThread loader("the loader's surface creation", [&] { ... });
//   ...
//   loader.Join();  // a loader that never ends ends the process, saying what it waited for
//
//   int status = 0;
//   ASSERT_TRUE(wz::test::WaitForExit(pid, status, "the service to end after SIGTERM"));
//
// Header-only; no GoogleTest here, so that the windowed checks' programs use it too.

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace wz::test {

// The bound of a wait on another thread or process unless one is named: far more than any wait of
// the tests needs on a machine loaded four times over.
inline constexpr std::chrono::seconds kGenerousWait{120};

// Says on standard error that a wait ran out, naming what it waited for.
inline void SayWaitRanOut(const std::string& what, std::chrono::seconds bound) {
  std::fflush(stdout);
  std::fprintf(stderr, "waited %lld s for %s; it did not happen\n", static_cast<long long>(bound.count()),
               what.c_str());
  std::fflush(stderr);
}

// Ends the process after a wait that ran out, where going on is not possible: the thread waited
// for still uses what the test owns.
[[noreturn]] inline void GiveUp(const std::string& what, std::chrono::seconds bound) {
  SayWaitRanOut(what, bound);
  std::_Exit(1);
}

// Waits for the process `pid` (a child of this one) to end, at most `bound`, and reaps it; its
// status in `status`. False, said on standard error naming `what`, when it did not end: it is then
// killed and reaped, so that nothing of it outlives the test.
inline bool WaitForExit(pid_t pid, int& status, const std::string& what,
                        std::chrono::seconds bound = kGenerousWait) {
  status = 0;
  if (pid <= 0) return false;
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool ended = false;
  if (fd >= 0) {
    // Readable once the process has ended.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd, POLLIN, 0};
      const int rc = poll(&p, 1, static_cast<int>(left.count()));
      if (rc > 0) {
        ended = true;
        break;
      }
      if (rc < 0 && errno != EINTR) break;
    }
    close(fd);
  } else {
    // No process descriptors (an old kernel): looked at every few milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      const pid_t got = waitpid(pid, &status, WNOHANG);
      if (got == pid) return true;
      if (got < 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (ended) {
    pid_t got;
    do {
      got = waitpid(pid, &status, 0);  // it has ended: this returns at once
    } while (got < 0 && errno == EINTR);
    return got == pid;
  }
  SayWaitRanOut(what, bound);
  kill(pid, SIGKILL);
  pid_t got;
  do {
    got = waitpid(pid, &status, 0);  // a killed process ends: the kernel does not wait for it
  } while (got < 0 && errno == EINTR);
  return false;
}

// Looks at `done` every `every` until it holds (what another thread or process does), at most
// `bound`; false, said on standard error naming `what`, when it never did.
template <class Pred>
bool PollUntil(Pred&& done, const std::string& what, std::chrono::seconds bound = kGenerousWait,
               std::chrono::milliseconds every = std::chrono::milliseconds(2)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      SayWaitRanOut(what, bound);
      return false;
    }
    std::this_thread::sleep_for(every);
  }
  return true;
}

// Spins (yielding the processor) until `done` holds: a step of another thread that takes
// microseconds, looked at without sleeping. One that has not come within `bound` ends the process,
// saying what it waited for: the threads involved hold the test's objects.
template <class Pred>
void SpinUntil(Pred&& done, const std::string& what, std::chrono::seconds bound = kGenerousWait) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (unsigned spin = 1; !done(); ++spin) {
    if (spin % 1024 == 0 && std::chrono::steady_clock::now() >= deadline) GiveUp(what, bound);
    std::this_thread::yield();
  }
}

// Kills a child process and reaps it: a process killed ends at once.
inline void KillAndReap(pid_t pid, const std::string& what) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  WaitForExit(pid, status, what + " to end after SIGKILL");
}

// A thread whose end is waited for with one bound. Join gives up the process when the thread has
// not ended by then: it still uses what the test owns.
class BoundedThread {
 public:
  BoundedThread() = default;
  template <class F>
  BoundedThread(std::string what, F&& body) : m_What(std::move(what)) {
    m_Thread = std::thread([this, body = std::forward<F>(body)]() mutable {
      body();
      std::lock_guard<std::mutex> g(m_Lock);
      m_Ended = true;
      m_Changed.notify_all();
    });
  }
  BoundedThread(const BoundedThread&) = delete;
  BoundedThread& operator=(const BoundedThread&) = delete;
  ~BoundedThread() {
    if (m_Thread.joinable()) Join();
  }
  bool Joinable() const { return m_Thread.joinable(); }

  void Join(std::chrono::seconds bound = kGenerousWait) {
    if (!m_Thread.joinable()) return;
    {
      std::unique_lock<std::mutex> g(m_Lock);
      if (!m_Changed.wait_for(g, bound, [this] { return m_Ended; })) GiveUp(m_What + " (a thread) to end", bound);
    }
    m_Thread.join();
  }

 private:
  std::string m_What;
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  bool m_Ended = false;
  std::thread m_Thread;
};

// Runs `call`, one that itself waits for another thread (an abort that joins a worker, a receive
// that a flag ends), on a thread of its own and waits for it to return, at most `bound`: a call that
// has not returned by then ends the process, saying so. For calls whose own time-outs lie far
// beyond the test's, so that only the behaviour under test can end their wait.
template <class F>
void ReturnsWithin(const std::string& what, F&& call, std::chrono::seconds bound = kGenerousWait) {
  BoundedThread thread(what + " to return", std::forward<F>(call));
  thread.Join(bound);
}

}  // namespace wz::test
