// The table "wz.misc" with the globals _T and T_: the utilities and their adapters, then the
// registration in the table's declaration order.
#include "bindings/framework/MiscBindings.h"

#include "bindings/framework/MiscDeclarations.h"
#include "bindings/framework/StdBindings.h"
#include "framework/base/TextConv.h"
#include "framework/core/Geometry.h"
#include "framework/core/OsUtils.h"
#include "framework/gui/ColorDialog.h"
#include "platform/window/Window.h"
#include "script/sbind/Declare.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace wz::bindings {

// The text and path helpers copy and convert their texts, which a script can make millions of
// characters long: each pays for the characters it works on before it starts (kCharsPerStep a
// step), and what it holds while it works (kScratchPerChar bytes a character, its copies and
// conversions at their widest) counts against a sandboxed host's memory until it returns.
constexpr std::size_t kCharsPerStep = 16;
constexpr std::size_t kScratchPerChar = 16;
void PayForText(std::size_t characters) { sbind::ChargeWork(characters / kCharsPerStep + 1); }

std::wstring NarrowToWide(const std::string& text) {
  PayForText(text.size());
  const sbind::ScratchMemory scratch(text.size() * kScratchPerChar);
  return wz::misc::AnsiToWide(text);
}

std::wstring NarrowTextToWide(const char* text) {
  if (!text) return std::wstring();
  const std::size_t size = std::strlen(text);
  PayForText(size);
  const sbind::ScratchMemory scratch(size * kScratchPerChar);
  return wz::misc::AnsiToWide(text);
}

std::string NarrowCopy(const std::string& text) {
  PayForText(text.size());
  return text;
}

std::string WideToNarrow(const std::wstring& text) {
  PayForText(text.size());
  const sbind::ScratchMemory scratch(text.size() * kScratchPerChar);
  return wz::misc::WideToAnsi(text);
}

bool StringCompare(const std::wstring& a, const std::wstring& b) {
  PayForText(a.size() + b.size());
  const sbind::ScratchMemory scratch((a.size() + b.size()) * kScratchPerChar);
  return wz::misc::WideToUtf16(a) <= wz::misc::WideToUtf16(b);
}

// AppendPath splits the joined path into its parts: a list entry of two texts for every part,
// each as short as one character and a separator, and the list grown by doubling, on top of the
// copies: about kPathScratchPerChar bytes a character at the worst. Its work is linear: a step
// a character covers the parts made and dropped.
constexpr std::size_t kPathScratchPerChar = 112;
std::wstring AppendPathCounted(const std::wstring& first, const std::wstring& second) {
  const std::size_t characters = first.size() + second.size();
  sbind::ChargeWork(characters + 1);
  const sbind::ScratchMemory scratch(characters * kPathScratchPerChar);
  return wz::misc::AppendPath(first, second);
}

int BitwiseOr(int a, int b) { return a | b; }
int BitwiseAnd(int a, int b) { return a & b; }
int BitwiseXor(int a, int b) { return a ^ b; }

bool WriteFileBytes(const std::wstring& path, const char* data, unsigned int size, bool append) {
  const std::size_t present = data ? std::strlen(data) : 0;
  const unsigned int count = size < present ? size : static_cast<unsigned int>(present);
  return wz::misc::WriteFile(path, data ? data : "", count, append);
}

void MessageBox(const char* text, const char* caption, unsigned long type) {
  using wz::window::MessageBoxKind;
  MessageBoxKind kind = MessageBoxKind::Information;
  switch (type & 0xF0u) {
    case 0x10u: kind = MessageBoxKind::Error; break;
    case 0x30u: kind = MessageBoxKind::Warning; break;
    default: break;
  }
  wz::window::ShowMessageBox(nullptr, kind, NarrowTextToWide(caption), NarrowTextToWide(text));
}

void SetCurrentDirectory(const wchar_t* path) {
  if (!path) return;
  // On failure the working directory stays put, silently for the script.
  if (chdir(wz::misc::WideToUtf8(path).c_str()) != 0) return;
}

std::wstring GetCurrentDirectory() {
  std::vector<char> buffer(260);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return std::wstring();
    buffer.resize(buffer.size() * 2);
  }
  return wz::misc::Utf8ToWide(buffer.data());
}

namespace {

int CalcFileCRC(const std::wstring& path) { return wz::misc::CalcFileCRC(path); }

bool WriteFileText(const std::wstring& path, const std::wstring& text, bool append, bool unicode) {
  return wz::misc::WriteFile(path, text, append, unicode);
}

wz::graphics::Color ShowColorDialog(const wz::graphics::Color& color) { return wz::gui::ShowColorDialog(color); }

}  // namespace

void RegisterMiscBindings(sbind::CHost& host) {
  using wz::misc::Vector;
  using FM = wz::misc::Matrix<float>;

  RegisterStdBindings(host);

  auto* globals = sbind::CreateNamespace("");
  globals->AddFunction(sbind::NewFunctionClass("_T", &NarrowToWide))
      ->AddFunction(sbind::NewFunctionClass("_T", &NarrowTextToWide))
      ->AddFunction(sbind::NewFunctionClass("T_", &NarrowCopy))
      ->AddFunction(sbind::NewFunctionClass("T_", &WideToNarrow));
  host.Register(globals);

  auto* misc = sbind::CreateNamespace("misc");
  // The clip tables join here, in front of everything else.
  misc->Merge(DeclareAnim());

  misc->AddFunction(sbind::NewFunctionClass("StringCompare", &StringCompare))
      ->AddFunction(sbind::NewFunctionClass("BitwiseOr", &BitwiseOr))
      ->AddFunction(sbind::NewFunctionClass("BitwiseAnd", &BitwiseAnd))
      ->AddFunction(sbind::NewFunctionClass("BitwiseXor", &BitwiseXor))
      ->AddFunction(sbind::NewFunctionClass("WriteFile", &WriteFileText))
      ->AddFunction(sbind::NewFunctionClass("WriteFile", &WriteFileBytes))
      ->AddFunction(sbind::NewFunctionClass("ShDeleteFile", &wz::misc::ShDeleteFile))
      ->AddFunction(sbind::NewFunctionClass("AppendPath", &AppendPathCounted))
      ->AddFunction(sbind::NewFunctionClass("CheckExistPath", &wz::misc::CheckExistPath))
      ->AddFunction(sbind::NewFunctionClass("CalcFileCRC", &CalcFileCRC))
      ->AddFunction(sbind::NewFunctionClass("SetNamedFullAccess", &wz::misc::SetNamedFullAccess))
      ->AddFunction(sbind::NewFunctionClass("Compress", &wz::misc::Compress))
      ->AddFunction(sbind::NewFunctionClass("Uncompress", &wz::misc::Uncompress))
      ->AddFunction(sbind::NewFunctionClass("SetCurrentDirectory", &SetCurrentDirectory))
      ->AddFunction(sbind::NewFunctionClass("GetCurrentDirectory", &GetCurrentDirectory))
      ->AddFunction(sbind::NewFunctionClass("ShowColorDialog", &ShowColorDialog));

  misc->AddClass(DeclareProxySettings())
      ->AddFunction(sbind::NewFunctionClass("GetProxySettings", &wz::misc::GetProxySettings));

  misc->AddClass(DeclareFloatVector())
      ->AddClass(DeclareIntVector())
      ->AddClass(DeclareFloatRect())
      ->AddClass(DeclareIntRect())
      ->AddFunction(sbind::NewFunctionClass("CalculateFloatVectorModule", &wz::misc::CalculateFloatVectorModule))
      ->AddClass(DeclarePoly4())
      ->AddFunction(sbind::NewFunctionClass("Poly4FromRect", &wz::misc::Poly4FromRect))
      ->AddFunction(sbind::NewFunctionClass("Poly4FromPoints", &wz::misc::Poly4FromPoints))
      ->AddClass(DeclareFloatMatrix())
      ->AddFunction(sbind::NewFunctionClass("MatrixIdentity", &wz::misc::MatrixIdentity))
      ->AddFunction(sbind::NewFunctionClass("MatrixRotation", static_cast<FM (*)(float)>(&wz::misc::MatrixRotation)))
      ->AddFunction(sbind::NewFunctionClass("MatrixRotation",
                                            static_cast<FM (*)(float, float, float)>(&wz::misc::MatrixRotation)))
      ->AddFunction(sbind::NewFunctionClass("MatrixTranslation", &wz::misc::MatrixTranslation))
      ->AddFunction(sbind::NewFunctionClass("MatrixScale", &wz::misc::MatrixScale))
      ->AddFunction(sbind::NewFunctionClass("MatrixInvert", &wz::misc::MatrixInvert))
      ->AddClass(DeclareLocation());

  misc->AddClass(DeclareFileWatcher())
      ->Merge(DeclareFileWatcherLists())
      ->AddClass(DeclareStringTable())
      ->Merge(DeclareStringTableInstance())
      ->AddClass(DeclareLocalString())
      ->AddClass(DeclareRefCountedObj())
      ->AddClass(DeclareXmlWriter())
      ->AddClass(DeclareXmlElement());

  misc->AddFunction(sbind::NewFunctionClass("MessageBox", &MessageBox));

  misc->AddFunction(sbind::NewFunctionClass("GetOrthogonalPos", &wz::misc::GetOrthogonalPos))
      ->AddFunction(sbind::NewFunctionClass("GetLinesIntersect", &wz::misc::GetLinesIntersect))
      ->AddFunction(sbind::NewFunctionClass("GetBezierPos", &wz::misc::GetBezierPos))
      ->AddClass(DeclareBoolFloatPair())
      ->AddFunction(sbind::NewFunctionClass("GetAngle", &wz::misc::GetAngle));

  host.Register(sbind::CreateNamespace("wz")->Merge(misc));
}

}  // namespace wz::bindings
