#include "framework/core/Random.h"

#include <atomic>

namespace wz::misc {

namespace {

// Seed 1 until SRand is called, as the C runtime's generator starts.
std::atomic<std::uint32_t> g_State{1};
// Counted per thread: a plain add beside the generator's own atomic step.
thread_local std::uint64_t t_Draws = 0;

constexpr std::uint32_t Next(std::uint32_t state) { return state * 214013u + 2531011u; }

}  // namespace

void SRand(std::uint32_t seed) { g_State.store(seed, std::memory_order_relaxed); }

std::uint64_t RandDraws() { return t_Draws; }

int Rand() {
  ++t_Draws;
  std::uint32_t state = g_State.load(std::memory_order_relaxed);
  while (!g_State.compare_exchange_weak(state, Next(state), std::memory_order_relaxed)) {
  }
  return static_cast<int>((Next(state) >> 16) & 0x7FFF);
}

}  // namespace wz::misc
