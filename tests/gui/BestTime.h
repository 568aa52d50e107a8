#pragma once
// The time a piece of work takes, for the tests that compare how work grows with its size.

#include <algorithm>
#include <chrono>

namespace wz::test {

// The seconds `run` takes, the best of three runs.
template <class Run>
double BestSeconds(Run run) {
  double best = 1e9;
  for (int k = 0; k < 3; ++k) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace wz::test
