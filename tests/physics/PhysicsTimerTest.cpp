// The engine's step timer: the layer's definitions take the place of the library's.

#include <dlfcn.h>
#include <time.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace {

void* ProgramFunction(const char* name) { return dlsym(RTLD_DEFAULT, name); }

const void* ObjectOf(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

// The engine calls its timer through its linkage table, which binds to the first definition
// found from the program on: the layer's, linked into the program or loaded with it, never the
// engine library's own.
TEST(PhysicsTimer, TheEnginesTimerIsTheLayers) {
  const void* engine = ObjectOf(ProgramFunction("_ZN7b2World4StepEfii"));
  ASSERT_NE(engine, nullptr) << "the engine's b2World::Step is not found";
  for (const char* name : {"_ZN7b2TimerC1Ev", "_ZN7b2Timer5ResetEv", "_ZNK7b2Timer15GetMillisecondsEv"}) {
    void* found = ProgramFunction(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_NE(ObjectOf(found), engine) << name << " is the engine library's, not the layer's";
  }
}

// The coarse monotonic clock the timer reads, in microseconds.
unsigned long long CoarseMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<unsigned long long>(now.tv_sec) * 1000000ull +
         static_cast<unsigned long long>(now.tv_nsec) / 1000ull;
}

// Called as the engine calls it, the timer measures the time since its reset on the coarse clock:
// each reading lies between the clock's readings taken around the reset and around the reading,
// however long the machine took in between.
TEST(PhysicsTimer, MeasuresTheTimeSinceItsReset) {
  using Reset = void (*)(void*);
  using Milliseconds = float (*)(const void*);
  const auto reset = reinterpret_cast<Reset>(ProgramFunction("_ZN7b2Timer5ResetEv"));
  const auto milliseconds = reinterpret_cast<Milliseconds>(ProgramFunction("_ZNK7b2Timer15GetMillisecondsEv"));
  ASSERT_NE(reset, nullptr);
  ASSERT_NE(milliseconds, nullptr);
  timespec tick{};
  ASSERT_EQ(clock_getres(CLOCK_MONOTONIC_COARSE, &tick), 0);
  const double tickMs = static_cast<double>(tick.tv_sec) * 1000.0 + static_cast<double>(tick.tv_nsec) / 1e6;
  alignas(8) std::uint64_t timer[2] = {0, 0};  // the engine's timer: its start's seconds and microseconds
  const unsigned long long beforeReset = CoarseMicroseconds();
  reset(timer);
  const unsigned long long afterReset = CoarseMicroseconds();
  // A float holds these small spans to far better than a microsecond.
  const auto expectBetween = [&](float reading, unsigned long long before, unsigned long long after) {
    EXPECT_GE(reading, static_cast<float>(before - afterReset) / 1000.0f - 0.001f);
    EXPECT_LE(reading, static_cast<float>(after - beforeReset) / 1000.0f + 0.001f);
  };
  unsigned long long before = CoarseMicroseconds();
  const float at = milliseconds(timer);
  unsigned long long after = CoarseMicroseconds();
  expectBetween(at, before, after);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  before = CoarseMicroseconds();
  const float later = milliseconds(timer);
  after = CoarseMicroseconds();
  expectBetween(later, before, after);
  // The sleep is on the precise clock: the coarse one moved by at least the sleep less one tick.
  EXPECT_GE(later, 60.0 - tickMs);
}

}  // namespace
