#pragma once
// Guards against a cost that grows too fast, in tests: the processor time of the same work at two
// sizes, in the same process, compared with a wide factor. Processor time, not the wall clock: a
// loaded machine stretches the wall clock of both runs unevenly, but barely their processor time,
// and the ratio of two runs does not depend on how fast the machine is.
//
//   const double small = wz::test::CpuSeconds([&] { Load(10000); });
//   const double large = wz::test::CpuSeconds([&] { Load(100000); });
//   EXPECT_TRUE(wz::test::GrowsAtMost(small, large, 40.0));  // linear: 10x; quadratic: 100x

#include <time.h>

#include <gtest/gtest.h>

#include <sstream>

namespace wz::test {

// The processor time the calling thread has used, in seconds.
inline double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The processor time the calling thread spends in `work`, in seconds.
template <class Work>
double CpuSeconds(Work&& work) {
  const double start = ThreadCpuSeconds();
  work();
  return ThreadCpuSeconds() - start;
}

// Whether `large` (the larger run's processor time) is at most `factor` times `small`; a failure
// says both. A small run too short to measure (under a millisecond) counts as one millisecond.
inline ::testing::AssertionResult GrowsAtMost(double small, double large, double factor) {
  const double base = small < 1e-3 ? 1e-3 : small;
  std::ostringstream text;
  text << "the larger run took " << large << " s of processor time, the smaller " << small << " s (" << large / base
       << " times; at most " << factor << " allowed)";
  if (large <= factor * base) return ::testing::AssertionSuccess() << text.str();
  return ::testing::AssertionFailure() << text.str();
}

}  // namespace wz::test
