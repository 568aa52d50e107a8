#pragma once

// What a writer to a C stream (the editors' file writers) put out, as one string.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace wz::test {

template <typename F>
std::string CaptureWritten(F&& write) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* file = open_memstream(&data, &size);
  if (!file) return std::string();
  write(file);
  std::fclose(file);
  std::string text(data, size);
  std::free(data);
  return text;
}

}  // namespace wz::test
