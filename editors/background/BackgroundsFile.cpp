#include "editors/background/BackgroundsFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "editors/background/BackgroundWidget.h"
#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "platform/os/AtomicFileWriter.h"
#include "platform/os/File.h"

namespace q5::bge {

namespace {

std::wstring Wide(const std::string& path) { return wz::misc::Utf8ToWide(path); }

}  // namespace

CBackgroundsFile::CBackgroundsFile(std::string path) : m_Path(std::move(path)) {}
CBackgroundsFile::~CBackgroundsFile() = default;

std::vector<const wz::core::CSettingsGroup*> CBackgroundsFile::Read() {
  std::vector<const wz::core::CSettingsGroup*> elements;
  m_Tree = std::make_unique<wz::core::CSettings>();
  m_Damaged = false;
  m_Damage.clear();
  m_KeptAs.clear();
  std::error_code error;
  if (!std::filesystem::exists(m_Path, error)) {
    wz::core::ForgetDamagedFile(Wide(m_Path));
    wz::core::LogPrintW(wz::core::GetCoreLog(), wz::core::LogError, L"CSettings::LoadXml failed on file %s",
                        Wide(m_Path).c_str());
    return elements;
  }
  std::string bytes;
  if (!wz::os::ReadWholeFile(m_Path, bytes, kMaxFileSize))
    m_Damage = L"cannot be read or is larger than " + std::to_wstring(kMaxFileSize >> 20) + L" MB";
  else
    m_Damage = wz::core::ParseUserXml(*m_Tree, bytes.data(), bytes.size(), wz::core::XmlDeclaration::Required);
  const wz::core::CSettingsGroup* root = m_Tree->GetFirstChildRef();
  if (m_Damage.empty() && root->GetId() != L"Backgrounds") m_Damage = L"has no \"Backgrounds\" root";
  if (!m_Damage.empty()) {
    // Anything short of a whole document with the editor's root is kept for the user to mend.
    m_Damaged = true;
    m_Tree = std::make_unique<wz::core::CSettings>();
    m_KeptAs = wz::core::KeepDamagedFile(Wide(m_Path), m_Damage, L"CBackgroundsFile", wz::core::KeepBy::Copying).keptAs;
    return elements;
  }
  wz::core::ForgetDamagedFile(Wide(m_Path));
  for (const wz::core::CSettingsGroup* element = m_Tree->GetChildRef(L"background", true); element;
       element = element->GetNextSiblingRef())
    elements.push_back(element);
  return elements;
}

std::string CBackgroundsFile::ElementText(const CBackgroundWidget& canvas) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&data, &size);
  if (!memory) return std::string();
  canvas.WriteBackgroundXml(memory, 1);
  std::fclose(memory);
  std::string text(data ? data : "", size);
  std::free(data);
  return text;
}

std::string CBackgroundsFile::FileText(const std::vector<std::string>& elements) {
  std::string text = "<?xml version=\"1.0\"?>\r\n<Backgrounds>\r\n";
  for (const std::string& element : elements) text += element;
  text += "</Backgrounds>\r\n";
  return text;
}

bool CBackgroundsFile::Write(const std::vector<std::string>& elements) {
  if (!wz::core::MayWriteUserFile(Wide(m_Path))) return false;
  const std::string text = FileText(elements);
  wz::os::CAtomicFileWriter writer;
  if (!writer.Open(m_Path) || !writer.Write(text.data(), text.size()) || !writer.Commit()) {
    wz::core::LogPrintW(wz::core::GetCoreLog(), wz::core::LogError, L"CBackgroundsFile: %s cannot be written",
                        Wide(m_Path).c_str());
    return false;
  }
  // The file holds what the editor wrote; a damaged one read before stays in its kept copy.
  m_Damaged = false;
  wz::core::ForgetDamagedFile(Wide(m_Path));
  return true;
}

}  // namespace q5::bge
