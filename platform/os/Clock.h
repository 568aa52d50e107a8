#pragma once
// The process clock: a monotonic clock (std::chrono::steady_clock) read in milliseconds, and
// 32-bit millisecond tick counts for code that measures short intervals with wrap-around.

#include <cstdint>

namespace wz::os {

// The name of the clock behind SteadyMilliseconds, for the time system's start-up log line.
const wchar_t* SteadyClockName();

// Milliseconds of the monotonic clock since an arbitrary fixed point, in double precision.
double SteadyMilliseconds();

// Milliseconds of the monotonic clock as a 32-bit count that wraps around every ~49.7 days.
std::uint32_t GetTickCount();

// Milliseconds from `earlier` to `later`, correct across one wrap-around of the tick count.
constexpr std::uint32_t TicksBetween(std::uint32_t earlier, std::uint32_t later) {
  return static_cast<std::uint32_t>(later - earlier);
}

// Nanoseconds of the monotonic clock since an arbitrary fixed point (cheap to read).
std::int64_t MonotonicNanoseconds();

// Processor time the calling thread has used, in nanoseconds (a system call: read it sparingly).
std::int64_t ThreadCpuNanoseconds();

// The local date and time now.
struct LocalTime {
  int year = 0;
  int month = 0;      // 1..12
  int dayOfWeek = 0;  // 0 = Sunday
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;     // 0..59: a leap second shows as 59
  int milliseconds = 0;
};
LocalTime GetLocalTime();

}  // namespace wz::os
