#pragma once
// Processor affinity and starting programs.

#include <cstdint>
#include <string>

namespace wz::os {

// The lowest set bit of an affinity mask, testing bits 0 to 31; -1 when none is set.
int LowestProcessorOfMask(std::uint64_t mask);

// Reads the processors the calling thread may run on, takes the lowest one numbered below 32 and
// pins the calling thread to it; threads it starts afterwards inherit the pin. Returns that
// processor, or -1 when the set cannot be read or holds none below 32 (nothing changes then).
int PinToLowestProcessor();

// The processors the calling thread may run on, as a mask of processors 0 to 63; 0 when unknown.
std::uint64_t GetThreadAffinityMask();

// Hands a file to the desktop's opener ("xdg-open FILE", found through PATH) without waiting for
// it and without a shell, so the path is never read as a command. False when there is no opener
// or it could not be started.
bool OpenWithDesktop(const std::string& path);

}  // namespace wz::os
