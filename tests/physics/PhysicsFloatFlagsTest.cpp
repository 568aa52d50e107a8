// The layer's unit conversions compute with the caller's numbers only. An optimised build may
// convert a pair of floats in a four-lane vector register; the two unused lanes must not hold
// whatever the stack held before, or a denormal or a signalling NaN there turns every call into a
// slow microcode assist (and raises status flags nobody's numbers raised). The stack below the
// caller is filled with such values before each call; the call must leave the flags clear.
// Only an optimised build can show the fault; at -O1 the conversions are scalar anyway.

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "platform/physics/Physics.h"

namespace {

using wz::physics::CActor;
using wz::physics::CWorld;
using wz::physics::Vec2;

constexpr std::uint32_t kDenormalBits = 0x00005555u;   // the upper half of a user-space address
constexpr std::uint32_t kSignallingNanBits = 0x7fa00000u;

// Leaves the stack below the caller's frame filled with the pattern.
__attribute__((noinline)) void SoilStack(std::uint32_t bits) {
  volatile std::uint32_t words[2048];
  for (volatile std::uint32_t& word : words) word = bits;
  asm volatile("" : : "r"(words) : "memory");
}

// The floating-point status raised by the call: the invalid flag, and on x86 the denormal
// operand flag (not part of <cfenv>).
struct Raised {
  bool invalid = false;
  bool denormal = false;
};

void ClearFlags() {
  std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__SSE__)
  _mm_setcsr(_mm_getcsr() & ~0x3Fu);
#endif
}

Raised ReadFlags() {
  Raised raised;
  raised.invalid = std::fetestexcept(FE_INVALID) != 0;
#if defined(__SSE__)
  raised.denormal = (_mm_getcsr() & 0x2u) != 0;
#endif
  return raised;
}

__attribute__((noinline)) Raised CallOverSoiledStack(std::uint32_t bits, const std::function<void()>& call) {
  SoilStack(bits);
  ClearFlags();
  call();
  return ReadFlags();
}

TEST(PhysicsFloatFlags, ConversionsTouchNoStaleStackLanes) {
  CWorld world;
  CActor* box = world.CreateActor(nullptr, 1.0f, 0.0f);
  world.SetBox(box, 30.0f, 16.0f);
  world.SetPosition(box, Vec2{525.0f, 265.0f});
  CActor* mover = world.CreateActor(nullptr, 1.0f, 0.0f);
  world.SetBox(mover, 30.0f, 16.0f);
  world.SetPosition(mover, Vec2{125.0f, 65.0f});
  world.SetKinematic(mover, true);
  world.Step(0.01);
  const Vec2 force{25.5473614f, 143.065216f};
  const Vec2 place{525.0f, 265.0f};
  Vec2 read;
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"ApplyForce", [&] { world.ApplyForce(box, force, place); }},
      {"ApplyImpulse", [&] { world.ApplyImpulse(box, force, place); }},
      {"SetPosition", [&] { world.SetPosition(box, place); }},
      {"SetVelocity", [&] { world.SetVelocity(box, force); }},
      {"MoveKinematic", [&] { world.MoveKinematic(mover, place); }},
      {"GetPosition", [&] { read = world.GetPosition(box); }},
      {"GetVelocity", [&] { read = world.GetVelocity(box); }},
  };
  for (const Case& c : cases) {
    for (const std::uint32_t bits : {kDenormalBits, kSignallingNanBits}) {
      const Raised raised = CallOverSoiledStack(bits, c.call);
      EXPECT_FALSE(raised.invalid) << c.name << " over a stack of " << std::hex << bits;
      EXPECT_FALSE(raised.denormal) << c.name << " over a stack of " << std::hex << bits;
    }
  }
  // The calls did their work (the velocity set last, the place read last).
  EXPECT_FLOAT_EQ(world.GetVelocity(box).x, force.x);
  EXPECT_FLOAT_EQ(world.GetVelocity(box).y, force.y);
  EXPECT_FLOAT_EQ(read.x, force.x);
  EXPECT_FLOAT_EQ(world.GetPosition(box).x, place.x);
}

}  // namespace
