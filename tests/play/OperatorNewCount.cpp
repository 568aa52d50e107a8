/*
 * Replaces the program's global operator new and delete with versions on malloc and free. The
 * throwing forms of new go through Allocate, the nothrow ones through AllocateOrNull; both raise
 * one thread-local counter, which OperatorNewCalls reads, so a test sees its own thread's calls
 * alone.
 */
#include "tests/play/OperatorNewCount.h"

#include <cstdlib>
#include <new>

namespace q5::test {
namespace {

thread_local long long t_Calls = 0;

void* Allocate(std::size_t size) {
  ++t_Calls;
  // malloc(0) may return null, which would pass for a failure here, so a request for 0 bytes asks
  // for 1.
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  return block;
}

void* AllocateOrNull(std::size_t size) noexcept {
  ++t_Calls;
  return std::malloc(size ? size : 1);
}

}  // namespace

long long OperatorNewCalls() { return t_Calls; }

}  // namespace q5::test

// Every form pairs with the matching delete below, so that each block goes back to malloc's free.
void* operator new(std::size_t size) { return q5::test::Allocate(size); }
void* operator new[](std::size_t size) { return q5::test::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return q5::test::AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return q5::test::AllocateOrNull(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
