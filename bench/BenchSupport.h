#pragma once
// What the benchmark programs share whatever they draw: their main(), the settings and time
// manager served on a hand-set clock, and the equality check of two frames that must hold before
// anything is timed.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"

namespace wz::bench {

// Takes "--frames=<n>" out of the arguments and gives n (0 without it): the count of frames each
// benchmark times, for instruction counts of exactly that many frames.
inline long TakeFramesArgument(int& argc, char** argv) {
  long frames = 0;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--frames=", 9) == 0) {
      frames = std::strtol(argv[i] + 9, nullptr, 10);
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      --i;
    }
  return frames;
}

// Runs the benchmarks the command line names; 1 when it holds an argument the library does not
// know.
inline int RunBenchmarksStrictly(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The main() of a benchmark whose scenes are checked first: 1, said on stderr under the
// program's name, when they do not run as described.
inline int RunCheckedScenes(bool scenesRunAsDescribed, const char* program, int argc, char** argv) {
  if (!scenesRunAsDescribed) {
    std::fprintf(stderr, "%s: the scenes do not run as described\n", program);
    return 1;
  }
  return RunBenchmarksStrictly(argc, argv);
}

// Whether the benchmark may run: true when `mismatch` is empty; otherwise it is skipped with the
// mismatch as the reason.
inline bool RunsOrSkips(benchmark::State& state, const std::string& mismatch) {
  if (mismatch.empty()) return true;
  state.SkipWithError(mismatch.c_str());
  return false;
}

// Why two frames of one scene are not the same picture: nothing drawn in the first, or pixels
// that differ; empty when they are the same.
inline std::string FrameMismatch(const std::vector<std::uint32_t>& project, const std::vector<std::uint32_t>& baseline) {
  std::size_t lit = 0, differ = 0;
  for (std::size_t i = 0; i < project.size(); ++i) {
    lit += (project[i] & 0xFFFFFFu) != 0;
    differ += project[i] != baseline[i];
  }
  if (lit == 0) return std::string("nothing was drawn");
  if (differ != 0) return std::to_string(differ) + " pixels differ";
  return std::string();
}

// The settings root and the time manager a scene reaches through the application's services, on
// a hand-set clock; registered while it lives.
class ClockServices : public wz::core::IApplicationServices {
 public:
  ClockServices() { wz::core::SetApplicationServices(this); }
  ~ClockServices() { wz::core::SetApplicationServices(nullptr); }
  ClockServices(const ClockServices&) = delete;
  ClockServices& operator=(const ClockServices&) = delete;
  wz::core::CSettings& GetSettings() override { return settings; }
  wz::core::CTimeManager& GetTimeManager() override { return time; }

  double clock = 0.0;
  wz::core::CSettings settings;
  wz::core::CTimeManager time{[this] { return clock; }};
};

}  // namespace wz::bench
