/*
 * Reads and sets the calling thread's processor affinity, and starts the desktop's opener. Pinning
 * reads the allowed set as a mask, picks its lowest bit and sets that processor alone. Opening a
 * file looks up the program through PATH and then forks twice.
 */
#include "platform/os/Process.h"

#include <cstdlib>

#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace wz::os {

// For mask 0x0C (bits 2 and 3) the result is 2; a mask with only bit 40 set gives -1, as the loop
// ends at bit 31.
int LowestProcessorOfMask(std::uint64_t mask) {
  for (int bit = 0; bit < 32; ++bit) {
    if (mask & (std::uint64_t{1} << bit)) return bit;
  }
  return -1;
}

std::uint64_t GetThreadAffinityMask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
  std::uint64_t mask = 0;
  // The mask has 64 bits, so processors from 64 on are left out.
  for (int cpu = 0; cpu < 64; ++cpu) {
    if (CPU_ISSET(cpu, &set)) mask |= std::uint64_t{1} << cpu;
  }
  return mask;
}

int PinToLowestProcessor() {
  int cpu = LowestProcessorOfMask(GetThreadAffinityMask());
  if (cpu < 0) return -1;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof(set), &set) != 0) return -1;
  return cpu;
}

namespace {

// The full path of an executable found through PATH; empty when there is none.
std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    // An empty entry in PATH stands for the current folder. "/bin:" ends in one: the loop still
    // runs when start equals the length.
    if (folder.empty()) folder = ".";
    std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

}  // namespace

bool OpenWithDesktop(const std::string& path) {
  // Looked up before the fork, since in a child of a threaded program allocating memory may
  // deadlock.
  std::string opener = FindInPath("xdg-open");
  if (opener.empty()) return false;
  std::string argument = path;
  char* argv[] = {opener.data(), argument.data(), nullptr};
  // Started from a child that ends at once, so the opener is nobody's child to wait for.
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (fork() == 0) {
      execve(argv[0], argv, environ);
      // _exit leaves without running exit handlers or flushing stdio buffers copied from the
      // parent.
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace wz::os
