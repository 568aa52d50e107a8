/*
 * Reads the monotonic, per-thread processor and wall clocks and converts them to the units callers
 * use. Only GetLocalTime depends on the wall clock and the time zone, so the other readings do not
 * jump when the date is set.
 */
#include "platform/os/Clock.h"

#include <chrono>
#include <ctime>

namespace wz::os {

const wchar_t* SteadyClockName() { return L"steady clock"; }

double SteadyMilliseconds() {
  using Ms = std::chrono::duration<double, std::milli>;
  return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::uint32_t GetTickCount() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // Keeps the low 32 bits: 4294967301 ms becomes 5, and TicksBetween(4294967295, 5) still gives 6.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms.count()));
}

namespace {
std::int64_t Nanoseconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
}  // namespace

std::int64_t MonotonicNanoseconds() { return Nanoseconds(CLOCK_MONOTONIC); }

std::int64_t ThreadCpuNanoseconds() { return Nanoseconds(CLOCK_THREAD_CPUTIME_ID); }

LocalTime GetLocalTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  LocalTime t;
  // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.dayOfWeek = tm.tm_wday;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  t.milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
  return t;
}

}  // namespace wz::os
