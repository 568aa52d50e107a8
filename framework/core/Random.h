#pragma once
// The framework's random generator: a linear congruential generator with the range 0..32767,
// which the game's formulas (rand() / 32767, rand() % 10000 ...) are written for. One sequence for
// the whole process, seeded once at start-up; safe to call from any thread.

#include <cstdint>

namespace wz::misc {

constexpr int kRandMax = 32767;

// Starts the sequence again from the seed.
void SRand(std::uint32_t seed);
// The next number of the sequence, 0 to kRandMax.
int Rand();
// For tests: how many numbers Rand has given to the calling thread since it began, so that a
// test counts the steps of work that draws one a step.
std::uint64_t RandDraws();

}  // namespace wz::misc
