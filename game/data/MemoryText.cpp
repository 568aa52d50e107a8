/*
 * Puts a finished text on disk through a temporary file: a path check first, then write and
 * commit, then the access rights, leaving at the first step that fails.
 */
#include "game/data/MemoryText.h"

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Log.h"
#include "framework/core/OsUtils.h"
#include "platform/os/AtomicFileWriter.h"

namespace q5 {

bool SaveTextFile(const std::wstring& path, const std::string& text) {
  if (!wz::core::MayWriteUserFile(path)) return false;
  wz::os::CAtomicFileWriter writer;
  if (text.empty() || !writer.Open(wz::misc::WideToAnsi(path))) {
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogError, L"Cannot open file %s", path.c_str());
    return false;
  }
  // Commit's answer decides success, so the access change below is reached only once the file was
  // replaced.
  writer.Write(text.data(), text.size());
  if (!writer.Commit()) {
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogError, L"Cannot write file %s", path.c_str());
    return false;
  }
  wz::misc::SetNamedFullAccess(path, false);
  return true;
}

}  // namespace q5
