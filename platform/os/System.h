#pragma once
// Process environment and randomness.

#include <cstddef>
#include <string>

namespace wz::os {

// The value of an environment variable; false (and `value` cleared) when it is not set.
bool GetEnvironmentValue(const char* name, std::string& value);

// Fills `size` bytes with cryptographically random bytes from the kernel; false on failure.
bool FillRandomBytes(void* buffer, std::size_t size);

}  // namespace wz::os
