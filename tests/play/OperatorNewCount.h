#pragma once
// The calls of the global operator new made on the calling thread since it started, for tests that
// count what a piece of work allocates on the heap (every form but the aligned ones, which keep
// the library's own).

namespace q5::test {

long long OperatorNewCalls();

}  // namespace q5::test
