#include "framework/core/Random.h"

#include <atomic>

namespace wz::misc {

namespace {

// Seed 1 until SRand is called, as the C runtime's generator starts.
std::atomic<std::uint32_t> g_State{1};
std::atomic<std::uint64_t> g_Draws{0};

constexpr std::uint32_t Next(std::uint32_t state) { return state * 214013u + 2531011u; }

}  // namespace

void SRand(std::uint32_t seed) { g_State.store(seed, std::memory_order_relaxed); }

std::uint64_t RandDraws() { return g_Draws.load(std::memory_order_relaxed); }

int Rand() {
  g_Draws.fetch_add(1, std::memory_order_relaxed);
  std::uint32_t state = g_State.load(std::memory_order_relaxed);
  while (!g_State.compare_exchange_weak(state, Next(state), std::memory_order_relaxed)) {
  }
  return static_cast<int>((Next(state) >> 16) & 0x7FFF);
}

}  // namespace wz::misc
