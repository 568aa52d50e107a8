#include "framework/anim/ClipLibrary.h"

#include <set>
#include <utility>
#include <vector>

#include "framework/anim/Clip.h"
#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "platform/os/File.h"

namespace wz::misc::anim {

namespace {

const wchar_t kClipsMask[] = L"clips\\*.xml";
const wchar_t kGroupsFile[] = L"clips\\groups.xml";

// The file name without its folder and its last four characters.
std::wstring ClipFileName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"/\\");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  name.resize(name.size() >= 4 ? name.size() - 4 : 0);
  return name;
}

wz::core::SettingsGroupPtrT CopyOf(const wz::core::CSettingsGroup& element) {
  wz::core::SettingsGroupPtrT copy(new wz::core::CSettingsGroup());
  element.CopyTo(*copy);
  return copy;
}

using ClipMap = std::map<std::wstring, wz::core::SettingsGroupPtrT>;

// Reads a clip file or the grouping file into `file` by the rule for files the user made: a file
// that does not read whole is refused (left empty) and reported, and left as it is.
void ReadClipFile(const std::wstring& path, wz::core::CSettings& file) {
  std::string bytes;
  if (!wz::os::ReadWholeFile(wz::misc::WideToAnsi(wz::core::MakeAbsolutePath(path)), bytes)) {
    wz::core::LogPrintW(wz::core::GetCoreLog(), 30, L"CSettings::LoadXml failed on file %s", path.c_str());
    if (const std::wstring irregular = wz::core::NotARegularFile(path); !irregular.empty())
      wz::core::KeepDamagedFile(path, irregular, L"Clip library", wz::core::KeepBy::Leaving);
    return;
  }
  const std::wstring damage =
      wz::core::ParseUserXml(file, bytes.data(), bytes.size(), wz::core::XmlDeclaration::Required);
  if (damage.empty()) {
    wz::core::ForgetDamagedFile(path);
    return;
  }
  while (const wz::core::CSettingsGroup* child = file.GetFirstChildRef()) file.RemoveChild(child);
  wz::core::KeepDamagedFile(path, damage, L"Clip library", wz::core::KeepBy::Leaving);
}

// The grouping file's "group" and "Clip" elements below `source`, into `target`; the names of the
// clips placed go into `placed`.
void WalkGroups(const wz::core::CSettingsGroup& source, wz::core::CSettingsGroup& target, const ClipMap& clips,
                std::set<std::wstring>& placed) {
  for (const wz::core::SettingsGroupPtrT& child : source.GetChildren()) {
    if (child->GetId() == L"group") {
      wz::core::SettingsGroupPtrT group(new wz::core::CSettingsGroup(L"group"));
      for (const wz::core::CSettingsGroup::Attribute& attribute : child->GetAttributes())
        group->AddAttribute(attribute.name.Get(), attribute.value.Get());
      target.AddChild(group);
      WalkGroups(*child, *group, clips, placed);
    } else if (child->GetId() == L"Clip") {
      const auto clip = clips.find(child->GetValue(L"guid"));
      if (clip == clips.end()) continue;
      target.AddChild(CopyOf(*clip->second));
      placed.insert(clip->first);
    }
  }
}

}  // namespace

CClipLibrary& CClipLibrary::Instance() {
  static CClipLibrary* library = new CClipLibrary();
  return *library;
}

CClipLibrary::CClipLibrary() : m_Info(new wz::core::CSettingsGroup()), m_Watcher(false, 1000) {}

const wz::core::CSettingsGroup& CClipLibrary::GetClipsInfo() {
  if (!m_Loaded) LoadClips();
  return *m_Info;
}

const wz::core::CSettingsGroup& CClipLibrary::FindClipInfo(const std::string& name) {
  const wz::core::CSettingsGroup& info = GetClipsInfo();
  const std::wstring id = wz::misc::AnsiToWide(name);
  // The index answers while its entry still stands in the information as it was indexed; scripts
  // may change the information, so anything else is searched for and the index made again.
  const auto found = m_Index.find(id);
  if (found != m_Index.end() && IsInInformation(*found->second, id)) return *found->second;
  const wz::core::CSettingsGroup& searched = info.GetChildByAttribute(L"Clip", L"id", id, true);
  if (&searched != &wz::core::CSettingsGroup::GetEmptyGroup() || found != m_Index.end()) IndexClips();
  return searched;
}

void CClipLibrary::LoadClips() {
  m_Loaded = true;
  if (const wz::core::CSettingsGroup* old = m_Info->GetChildRef(L"Clips")) m_Info->RemoveChild(old);
  wz::core::SettingsGroupPtrT clips(new wz::core::CSettingsGroup(L"Clips"));

  ClipMap files;
  for (const std::wstring& path : wz::core::FindFilesByMask(kClipsMask)) {
    wz::core::CSettings file;
    ReadClipFile(path, file);
    const wz::core::CSettingsGroup* root = file.GetFirstChildRef();
    if (!root || root->GetId() != L"Clip") continue;
    files[ClipFileName(path)] = CopyOf(*root);
    m_Watcher.WatchFile(wz::core::MakeAbsolutePath(path), false);
  }

  wz::core::CSettings groups;
  ReadClipFile(kGroupsFile, groups);
  const wz::core::CSettingsGroup* root = groups.GetFirstChildRef();
  // A clip the walk did not place (also one named only inside an element the walk passes over)
  // is listed at the top level, so that no clip file is lost to the grouping file.
  std::set<std::wstring> placed;
  if (root) WalkGroups(*root, *clips, files, placed);
  for (const auto& [name, element] : files) {
    if (!placed.count(name)) clips->AddChild(CopyOf(*element));
  }

  m_Watcher.WatchFile(wz::core::MakeAbsolutePath(kGroupsFile), false);
  m_Info->AddChild(clips);
  IndexClips();
}

void CClipLibrary::IndexClips() {
  m_Index.clear();
  // The order FindClipInfo's search meets them: each element before its children, the children in
  // order. The first entry of an id is the one found.
  std::vector<wz::core::SettingsGroupPtrT> pending(m_Info->GetChildren().rbegin(), m_Info->GetChildren().rend());
  while (!pending.empty()) {
    const wz::core::SettingsGroupPtrT group = pending.back();
    pending.pop_back();
    const std::vector<wz::core::SettingsGroupPtrT>& children = group->GetChildren();
    pending.insert(pending.end(), children.rbegin(), children.rend());
    if (group->GetId() != L"Clip") continue;
    if (const wz::core::CSettingsGroup::Attribute* id = group->FindAttribute(L"id"))
      m_Index.emplace(id->value.Get(), group);
  }
}

bool CClipLibrary::IsInInformation(const wz::core::CSettingsGroup& entry, const std::wstring& id) const {
  const wz::core::CSettingsGroup::Attribute* attribute = entry.FindAttribute(L"id");
  if (entry.GetId() != L"Clip" || !attribute || attribute->value.Get() != id) return false;
  const wz::core::CSettingsGroup* group = &entry;
  while (group && group != m_Info.get()) group = group->GetParent();
  return group != nullptr;
}

void CClipLibrary::ReloadClips() {
  m_Watcher.ResetChanges();
  LoadClips();
  // Reloading a clip destroys the clips nested in it and makes new ones, so the walk goes over
  // the clips alive before it and skips those gone since.
  std::vector<std::pair<CClip*, std::uint64_t>> live;
  live.reserve(m_Registry.size());
  for (const auto& [clip, entry] : m_Registry) live.emplace_back(clip, entry.serial);
  for (const auto& [clip, serial] : live) {
    const auto entry = m_Registry.find(clip);
    if (entry == m_Registry.end() || entry->second.serial != serial) continue;
    const std::string name = entry->second.name;
    clip->Load(FindClipInfo(name), false);
  }
}

void CClipLibrary::CheckFiles() {
  if (m_Watching && m_Watcher.IsFilesChanged()) ReloadClips();
}

void CClipLibrary::AddClip(CClip* clip) { m_Registry[clip] = Entry{std::string(), m_NextSerial++}; }

void CClipLibrary::SetClipId(CClip* clip, const std::string& name) {
  const auto entry = m_Registry.find(clip);
  if (entry != m_Registry.end()) entry->second.name = name;
}

void CClipLibrary::RemoveClip(CClip* clip) { m_Registry.erase(clip); }

std::string CClipLibrary::GetClipId(const CClip* clip) const {
  const auto entry = m_Registry.find(const_cast<CClip*>(clip));
  return entry != m_Registry.end() ? entry->second.name : std::string();
}

}  // namespace wz::misc::anim
