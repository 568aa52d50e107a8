#pragma once
// The clock of the file watchers' polled mode (framework/core/FileWatcher.h) while the object
// lives: it stands where the test put it and moves only when the test moves it, so that a test
// passes a watcher's period by moving the clock, not by sleeping, and a period that has not passed
// has not, however slow the machine. Made before the files are watched; one at a time.
//
//   wz::test::WatchClock clock;
//   watcher.WatchFile(file, false);  // polled, a period of 1000 ms
//   clock.Advance(1000);             // the period, not more: the file is not looked at yet
//   clock.Advance(1);                // now it is

#include <atomic>
#include <cstdint>

#include "framework/core/FileWatcher.h"

namespace wz::test {

class WatchClock {
 public:
  WatchClock() {
    Ticks() = 4000000000u;  // near the wrap-around: periods are counted across it
    wz::misc::CFileWatcher::SetTickSource([] { return Ticks().load(); });
  }
  ~WatchClock() { wz::misc::CFileWatcher::SetTickSource(nullptr); }
  WatchClock(const WatchClock&) = delete;
  WatchClock& operator=(const WatchClock&) = delete;

  void Advance(std::uint32_t ms) { Ticks() += ms; }

 private:
  static std::atomic<std::uint32_t>& Ticks() {
    static std::atomic<std::uint32_t> ticks{0};
    return ticks;
  }
};

}  // namespace wz::test
