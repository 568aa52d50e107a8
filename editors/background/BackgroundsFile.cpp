#include "editors/background/BackgroundsFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "editors/background/BackgroundWidget.h"
#include "editors/background/BackgroundXml.h"
#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/UserXml.h"
#include "framework/core/XmlWriter.h"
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
  m_RootAttributes.clear();
  m_RootCarried = wz::misc::XmlCarriedContent();
  m_Texts = wz::core::XmlUserTexts();
  std::error_code error;
  if (!std::filesystem::exists(m_Path, error)) {
    wz::core::ForgetDamagedFile(Wide(m_Path));
    wz::core::LogPrintW(wz::core::GetCoreLog(), wz::core::LogError, L"CSettings::LoadXml failed on file %s",
                        Wide(m_Path).c_str());
    return elements;
  }
  std::string bytes;
  // A named pipe or a device is never opened (it would hold the editor, or feed it without end).
  m_Damage = wz::core::NotARegularFile(Wide(m_Path));
  if (m_Damage.empty() && !wz::os::ReadWholeFile(m_Path, bytes, kMaxFileSize))
    m_Damage = L"cannot be read or is larger than " + std::to_wstring(kMaxFileSize >> 20) + L" MB";
  else if (m_Damage.empty())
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
  // The backgrounds are the root's "background" elements; the rest of the root (a newer
  // version's, or a hand's) is kept to be written back where it stood.
  for (const wz::core::CSettingsGroup::Attribute& attribute : root->GetAttributes())
    m_RootAttributes.emplace_back(attribute.name.Get(), attribute.value.Get());
  for (const wz::core::SettingsGroupPtrT& element : root->GetChildren())
    if (element->GetId() == L"background") elements.push_back(element.get());
  // So are the root's other texts; what stands around the root and the comments inside it (also
  // inside the backgrounds, which the canvases write anew) go back by the element they stood by.
  m_RootCarried = wz::misc::XmlCarriedContent::Of(*root, L"background");
  m_Texts = wz::core::XmlUserTexts::Of(*m_Tree, *root);
  return elements;
}

bool CBackgroundsFile::KeepWhatWasPassedOver(const wz::core::CSettingsReadRecord& record) {
  const wz::core::CSettingsGroup* root = m_Tree ? m_Tree->GetFirstChildRef() : nullptr;
  if (m_Damaged || !root) return false;
  // Each background element by a canvas, if at all; the rest of the root is kept as it stands.
  std::wstring passed;
  for (const wz::core::SettingsGroupPtrT& element : root->GetChildren()) {
    if (!passed.empty()) break;
    if (element->GetId() == L"background") passed = record.FirstNotTakenIn(*element);
    // A text in what the canvases write anew has no place there.
    if (passed.empty() && element->GetId() == L"background") passed = record.FirstTextNotTakenIn(*element);
  }
  if (passed.empty()) return false;
  m_Damage = L"holds " + passed + L", which the background editor does not take in";
  m_KeptAs = wz::core::KeepDamagedFile(Wide(m_Path), m_Damage, L"CBackgroundsFile", wz::core::KeepBy::Copying).keptAs;
  return true;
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

std::string CBackgroundsFile::Text(const std::vector<std::string>& elements) const {
  const std::string written = WrittenText(elements);
  const std::string text = wz::core::PrepareUserXml(written, m_Texts).text;
  return text.empty() ? written : text;
}

std::string CBackgroundsFile::WrittenText(const std::vector<std::string>& elements) const {
  std::string text = "<?xml version=\"1.0\"?>\r\n<Backgrounds";
  for (const auto& [name, value] : m_RootAttributes)
    text += " " + wz::misc::WideToUtf8(name) + "=\"" + wz::misc::EscapeXmlWide(value) + "\"";
  text += ">\r\n";
  std::size_t next = 0;
  const auto keptUpTo = [&](std::size_t backgrounds) {
    m_RootCarried.WriteUpTo(
        backgrounds, next,
        [&](const wz::misc::XmlElementCopy& element) { text += "\t" + XmlElementCopyText(element, 1) + "\r\n"; },
        [&](const wz::core::XmlText& carried) { text += "\t" + ToCrLf(wz::core::XmlTextMarkup(carried)) + "\r\n"; });
  };
  for (std::size_t i = 0; i < elements.size(); ++i) {
    keptUpTo(i);
    text += elements[i];
  }
  keptUpTo(static_cast<std::size_t>(-1));
  text += "</Backgrounds>\r\n";
  return text;
}

bool CBackgroundsFile::Write(const std::vector<std::string>& elements,
                             const std::vector<wz::misc::XmlElementMove>& renamed) {
  wz::core::XmlUserTexts texts = m_Texts;
  if (!renamed.empty()) wz::misc::MoveXmlComments(texts.inside, renamed);
  const std::string text = wz::core::UserXmlToWrite(Wide(m_Path), WrittenText(elements), texts, L"Backgrounds");
  if (text.empty() || !wz::core::MayWriteUserFile(Wide(m_Path))) return false;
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
