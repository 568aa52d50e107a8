#include "game/data/CampaignRegistry.h"

#include <climits>
#include <filesystem>
#include <functional>
#include <string>

#include "framework/base/TextConv.h"
#include "framework/core/ApplicationServices.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/UserXml.h"
#include "framework/core/Format.h"
#include "framework/core/Log.h"
#include "framework/core/OsUtils.h"
#include "framework/core/Settings.h"
#include "framework/core/XmlWriter.h"
#include "platform/os/AtomicFileWriter.h"
#include "platform/os/FileSystem.h"
#include "platform/os/MappedFile.h"

namespace q5::le {

namespace {

std::filesystem::path ResolvedFolder(const std::wstring& folder) {
  std::error_code error;
  const std::filesystem::path native = wz::os::NativePath(wz::misc::WideToAnsi(folder));
  std::filesystem::path absolute = std::filesystem::absolute(native, error);
  if (error) return std::filesystem::path();
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute.lexically_normal() : resolved).lexically_normal();
}

// A counter of "misc.xml": a whole number from 1 up; anything else leaves the counter, and the
// damage it makes of the index is given (a save would write the counter over it).
std::wstring ReadCounter(const wz::core::CSettingsGroup& info, const wchar_t* name, int& counter) {
  if (!info.IsValue(name)) return std::wstring();
  int value = 0;
  if (wz::core::TryReadInt(info, name, value) && value >= 1) {
    counter = value;
    return std::wstring();
  }
  wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogWarning,
                      L"misc.xml: \"%s\" is not a positive number (\"%s\") and is ignored", name,
                      info.GetValue(name).c_str());
  return std::wstring(L"holds \"") + name + L"=\"" + info.GetValue(name) + L"\"\", which is not a whole number from 1 up";
}

}  // namespace

CCampaigns& CCampaigns::Instance() {
  static CCampaigns* instance = new CCampaigns();
  return *instance;
}

const std::wstring& CCampaigns::GetProgramFolder() {
  static const std::wstring folder = L"properties/campaigns";
  return folder;
}

void CCampaigns::SetFolder(const std::wstring& folder) {
  m_UserFolder = folder;
  if (folder.empty() || wz::misc::CheckExistPath(folder)) return;
  wz::os::CreateFolders(wz::misc::WideToAnsi(folder));
  wz::misc::SetNamedFullAccess(folder, false);
}

void CCampaigns::Load() {
  if (m_Loaded) return;
  m_Campaigns.clear();
  // A shutdown that withdrew the index's parse leaves the registry unloaded: its counters are not
  // the index's, and the exit must not write them over it.
  if (!ReadInfo()) return;
  LoadFolder(GetProgramFolder());
  if (!m_UserFolder.empty()) LoadFolder(m_UserFolder);
  m_Loaded = true;
}

bool CCampaigns::ReadInfo() {
  const std::wstring path = wz::misc::AppendPath(GetProgramFolder(), kInfoFile);
  m_InfoTexts = wz::core::XmlUserTexts();
  wz::os::CMappedFile file;
  if (!file.Open(wz::misc::WideToAnsi(path)) || !file.GetData()) {
    if (!wz::os::PathExists(wz::misc::WideToAnsi(path))) wz::core::ForgetDamagedFile(path);
    // A named pipe or a device in its place is not opened, and told; it cannot be copied aside, so
    // the exit writes nothing there.
    if (const std::wstring irregular = wz::core::NotARegularFile(path); !irregular.empty())
      wz::core::KeepDamagedFile(path, irregular, kDamagedFileWhat, wz::core::KeepBy::Copying);
    return true;
  }
  std::wstring damage;
  const auto read = [&] {
    wz::core::CSettings parsed;
    damage = wz::core::ParseUserXml(parsed, reinterpret_cast<const char*>(file.GetData()), file.GetSize(),
                                    wz::core::XmlDeclaration::Required);
    // The counters of a damaged index are still taken as far as they read: they only move on.
    const wz::core::CSettingsGroup* info = parsed.GetChildRef(L"CampaignsInfo");
    if (damage.empty() && !info) damage = L"has no \"CampaignsInfo\" element";
    if (!info) return;
    wz::core::CSettingsReadRecord record;
    const std::wstring campaignId = ReadCounter(*info, L"ucampaignid", m_CampaignId);
    const std::wstring fileNumber = ReadCounter(*info, L"uidfilename", m_FileNumber);
    if (damage.empty()) damage = !campaignId.empty() ? campaignId : fileNumber;
    // Attributes of a newer version (or of a hand) are written back after the counters.
    m_InfoAttributes.clear();
    for (const wz::core::CSettingsGroup::Attribute& attribute : info->GetAttributes())
      if (attribute.name.Get() != L"ucampaignid" && attribute.name.Get() != L"uidfilename")
        m_InfoAttributes.emplace_back(attribute.name.Get(), attribute.value.Get());
    // Comments and instructions around the root go back too, and those inside it, where they stood.
    m_InfoTexts = damage.empty() ? wz::core::XmlUserTexts::Of(parsed, *info) : wz::core::XmlUserTexts();
    // Elements inside the index are not: it is kept aside rather than written without them.
    std::wstring passed = record.FirstNotTakenIn(*info);
    if (passed.empty()) passed = record.FirstTextNotTakenIn(*info);
    if (damage.empty() && !passed.empty()) damage = L"holds " + passed + L", which the game does not take in";
  };
  // The parser fills the settings-string pools, which belong to the main thread.
  wz::core::IApplicationServices* app = wz::core::GetApplicationServices();
  if (app && !app->RunOnMainThread(read)) return false;
  if (!app) read();
  file.Close();
  // The index is the game's own: a damaged one is copied aside and the counters read of it
  // replace it at once, so a program killed before its exit leaves a whole index in place.
  if (!damage.empty()) {
    if (!wz::core::KeepDamagedFile(path, damage, kDamagedFileWhat, wz::core::KeepBy::Copying).keptAs.empty())
      SaveInfo();
  } else
    wz::core::ForgetDamagedFile(path);
  return true;
}

void CCampaigns::LoadFolder(const std::wstring& folder) {
  for (const std::wstring& path : wz::core::FindFilesByMask(wz::misc::AppendPath(folder, L"*.zcp"))) {
    if (wz::os::IsFolder(wz::misc::WideToAnsi(path))) continue;
    // A named pipe or a device under an archive's name is not opened, and told.
    if (const std::wstring irregular = wz::core::NotARegularFile(path); !irregular.empty()) {
      wz::core::KeepDamagedFile(path, irregular, CCampaign::kDamagedFileWhat, wz::core::KeepBy::Leaving);
      continue;
    }
    CCampaign& campaign = m_Campaigns.emplace_back();
    if (!campaign.Load(path, false)) m_Campaigns.pop_back();
  }
}

bool CCampaigns::Save() {
  bool written = SaveInfo();
  for (CCampaign& campaign : m_Campaigns) written = campaign.Save(false) && written;
  return written;
}

bool CCampaigns::SaveInfo() const {
  const std::wstring path = wz::misc::AppendPath(GetProgramFolder(), kInfoFile);
  std::string carried;
  for (const auto& [name, value] : m_InfoAttributes)
    carried += " " + wz::misc::WideToUtf8(name) + "=\"" + wz::misc::EscapeXmlWide(value) + "\"";
  const std::string root = wz::misc::WideToAnsi(wz::misc::FormatW(
                               L"<CampaignsInfo ucampaignid=\"%i\" uidfilename=\"%i\"", m_CampaignId, m_FileNumber)) +
                           carried + ">\r\n</CampaignsInfo>\r\n";
  if (!IsInsideDataFolders(path)) {
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogError,
                        L"Campaign index \"%s\" lies outside the game and user data folders and is not written!",
                        path.c_str());
    return false;
  }
  const std::string bytes =
      wz::core::UserXmlToWrite(path, "<?xml version=\"1.0\"?>\r\n" + root, m_InfoTexts, kDamagedFileWhat);
  if (bytes.empty() || !wz::core::MayWriteUserFile(path)) return false;
  wz::os::CAtomicFileWriter writer;
  if (!writer.Open(wz::misc::WideToAnsi(path)) || !writer.Write(bytes.data(), bytes.size()) || !writer.Commit()) {
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogError, L"Cannot open file %s", path.c_str());
    return false;
  }
  wz::misc::SetNamedFullAccess(path, false);
  return true;
}

void CCampaigns::Clear() {
  m_Campaigns.clear();
  m_Loaded = false;
  m_CampaignId = 1;
  m_FileNumber = 1;
  m_InfoAttributes.clear();
}

std::wstring CCampaigns::MakeFilePath() {
  const std::wstring& folder = m_UserFolder.empty() ? GetProgramFolder() : m_UserFolder;
  while (m_FileNumber < INT_MAX) {
    const std::wstring path = wz::misc::AppendPath(folder, wz::misc::FormatW(L"%06i.zcp", m_FileNumber++));
    if (!wz::misc::CheckExistPath(path)) return path;
  }
  wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogError, L"No campaign file number is left in %s",
                      folder.c_str());
  return std::wstring();
}

void CCampaigns::AddCampaign(const CCampaign& campaign, bool save) {
  if (IndexOf(&campaign) >= 0) return;
  CCampaign& copy = m_Campaigns.emplace_back(campaign);
  if (copy.GetFilePath().empty()) copy.SetFilePath(MakeFilePath());
  if (save) copy.Save(true);
}

void CCampaigns::RemoveCampaign(const CCampaign& campaign) {
  const std::wstring guid = campaign.GetGUIDStr();  // the campaign may be the listed one
  RemoveCampaign(guid);
}

void CCampaigns::RemoveCampaign(const std::wstring& guid) {
  for (auto it = m_Campaigns.begin(); it != m_Campaigns.end(); ++it) {
    if (it->GetGUIDStr() != guid) continue;
    const std::wstring path = it->GetFilePath();
    std::error_code error;
    // A campaign never saved has no file: nothing to delete and nothing to report.
    const bool onDisk = !path.empty() && std::filesystem::exists(
        std::filesystem::symlink_status(wz::os::NativePath(wz::misc::WideToAnsi(path)), error));
    if (IsDeletableFile(path))
      wz::misc::ShDeleteFile(path);
    else if (onDisk)
      wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogWarning,
                          L"Campaign file \"%s\" is no campaign archive of a campaign folder and stays on disk",
                          path.c_str());
    m_Campaigns.erase(it);
    return;
  }
}

bool CCampaigns::IsDeletableFile(const std::wstring& path) const {
  const std::filesystem::path native = wz::os::NativePath(wz::misc::WideToAnsi(path));
  if (native.extension() != ".zcp" || native.filename() == ".zcp") return false;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(native, error);
  if (error || !std::filesystem::is_regular_file(status)) return false;
  const std::filesystem::path parent = ResolvedFolder(wz::misc::AnsiToWide(native.parent_path().string()));
  if (parent.empty()) return false;
  if (parent == ResolvedFolder(GetProgramFolder())) return true;
  return !m_UserFolder.empty() && parent == ResolvedFolder(m_UserFolder);
}

CCampaign* CCampaigns::GetCampaign(unsigned index) {
  if (index >= m_Campaigns.size()) return nullptr;
  return &*std::next(m_Campaigns.begin(), index);
}

CCampaign* CCampaigns::GetCampaignByGUID(const std::wstring& guid) {
  for (CCampaign& campaign : m_Campaigns)
    if (campaign.GetGUIDStr() == guid) return &campaign;
  return nullptr;
}

int CCampaigns::IndexOf(const CCampaign* campaign) const {
  int index = 0;
  for (const CCampaign& candidate : m_Campaigns) {
    if (&candidate == campaign) return index;
    ++index;
  }
  return -1;
}

void CCampaigns::ClearCache() {
  for (CCampaign& campaign : m_Campaigns) campaign.ClearCache();
}

}  // namespace q5::le
