#pragma once
// The time a piece of work takes, for the tests that compare how work grows with its size.

#include <time.h>

#include <algorithm>

namespace wz::test {

// The processor seconds the calling thread spends in `run`, the best of three runs: other work
// on the machine stretches the wall clock, much less the thread's own time.
template <class Run>
double BestSeconds(Run run) {
  const auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  double best = 1e9;
  for (int k = 0; k < 3; ++k) {
    const double start = now();
    run();
    best = std::min(best, now() - start);
  }
  return best;
}

}  // namespace wz::test
