// The engine's step timer: the layer's definitions take the place of the library's.

#include <dlfcn.h>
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
// found from the program on: the test program's own, linked in with the layer.
TEST(PhysicsTimer, TheEnginesTimerIsTheLayers) {
  const void* program = ObjectOf(reinterpret_cast<const void*>(&ProgramFunction));
  ASSERT_NE(program, nullptr);
  for (const char* name : {"_ZN7b2TimerC1Ev", "_ZN7b2Timer5ResetEv", "_ZNK7b2Timer15GetMillisecondsEv"}) {
    void* found = ProgramFunction(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(ObjectOf(found), program) << name << " is the library's, not the program's";
  }
}

// Called as the engine calls it, the timer measures the time since its reset, to the coarse
// clock's tick.
TEST(PhysicsTimer, MeasuresTheTimeSinceItsReset) {
  using Reset = void (*)(void*);
  using Milliseconds = float (*)(const void*);
  const auto reset = reinterpret_cast<Reset>(ProgramFunction("_ZN7b2Timer5ResetEv"));
  const auto milliseconds = reinterpret_cast<Milliseconds>(ProgramFunction("_ZNK7b2Timer15GetMillisecondsEv"));
  ASSERT_NE(reset, nullptr);
  ASSERT_NE(milliseconds, nullptr);
  alignas(8) std::uint64_t timer[2] = {0, 0};  // the engine's timer: its start's seconds and microseconds
  reset(timer);
  const float at = milliseconds(timer);
  EXPECT_GE(at, 0.0f);
  EXPECT_LT(at, 20.0f);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const float later = milliseconds(timer);
  EXPECT_GE(later, 40.0f);
  EXPECT_LT(later, 5000.0f);
}

}  // namespace
