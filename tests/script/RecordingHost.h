#pragma once
// A binding host whose Error records the report and returns, as the program's hosts do.

#include "script/sbind/Sbind.h"

#include <cstdarg>
#include <string>
#include <vector>

namespace wz::test {

class RecordingHost : public sbind::CHost {
 public:
  using sbind::CHost::CHost;
  void Error(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    errors.push_back(FormatV(format, args));
    va_end(args);
  }
  std::vector<std::string> errors;
};

}  // namespace wz::test
