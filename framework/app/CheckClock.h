#pragma once
// The check clock of the test build: a windowed check runs the program on a clock it advances, so
// that the program shows the same frames however fast or loaded the machine is.
//
// The check starts the program with the environment variable WZ_CHECK_CLOCK="<step ms> <fd>": fd
// is the program's end of a stream socket to the check. Every pass of the message loop is then one
// frame of exactly <step ms> on the time manager's clock (the wall clock never reaches the timers),
// the framework's random generator starts from a fixed seed, and the program stands still between
// the passes the check asks for:
// - the program holds before its first pass and whenever it has run the passes asked for: it
//   writes "held <frame> <ms>" (the passes run so far and the clock's reading) once that frame is
//   on the screen, and reads the next command;
// - "run <n>" runs n more passes, as fast as they go (no frame pace), then holds again;
// - "free", or the check's end of the socket closed, lets the program run on by itself at its own
//   pace, still on the fixed steps.
// Only the Debug build (the test build) reads the variable; elsewhere Get() is always null.

namespace wz::core {

class CCheckClock {
 public:
  // The process's check clock, made on the first call from WZ_CHECK_CLOCK; null without it (and
  // always outside the test build).
  static CCheckClock* Get();

  // The clock's reading in milliseconds: 0 until the message loop's first pass, then one step
  // more each pass. The start-up reads the same clock on every run, however long it takes (a
  // reading that followed the wall clock there put every timer made in the start-up a part of a
  // frame off, and its ends a frame earlier or later from run to run).
  double Now() const { return m_Ms; }
  // Before a pass of the message loop: while held, says so and waits for the next command; then
  // advances the clock by one step.
  void BeforePass();
  // After the pass (its frame drawn): counts it, and holds once the passes asked for have run.
  void AfterPass();
  // Whether the loop should keep its frame pace: false while the check has passes to run.
  bool Paced() const { return m_Free; }

 private:
  CCheckClock(double step, int fd);
  // The clock WZ_CHECK_CLOCK asks for; null without it, or with a value that does not read.
  static CCheckClock* FromEnvironment();
  // Reads one command line; false when the check is gone (the program then runs free).
  bool ReadCommand();

  double m_Step;
  int m_Fd;
  double m_Ms = 0.0;
  long long m_Frame = 0;
  long long m_Target = 0;  // the frame to hold at
  bool m_Free = false;
  bool m_Held = true;
};

}  // namespace wz::core
