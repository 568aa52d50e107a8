#pragma once
// The one store of clip elements: every "clips/*.xml" file whose root is "Clip" (in name order),
// arranged as "clips/groups.xml" groups them under one "Clips" group of its information, the
// clips that file does not place (in its "group" elements or at its top) after them at the top
// level. Clips are found by their "id". The
// files read are watched (polled at most once a second, by the clips' own updates); when one
// changes, the store is read again and every live clip reloads from it, keeping its placement.
//
// Created on first use and never destroyed, so that clips living to the end of the process can
// still leave it. A file that is missing or does not read whole (ParseUserXml) is left out,
// reported and left as it is (the program never writes these files); the store goes on with the
// rest. Clips are found through an index by id, made at each load. Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "framework/core/FileWatcher.h"
#include "framework/core/SettingsGroup.h"

namespace wz::misc::anim {

class CClip;

class CClipLibrary {
 public:
  static CClipLibrary& Instance();

  // Loads the clips on first use; the group holding "Clips".
  const wz::core::CSettingsGroup& GetClipsInfo();
  // The first "Clip" entry with that "id" anywhere in the information (each element before its
  // children); the shared empty group when there is none.
  const wz::core::CSettingsGroup& FindClipInfo(const std::string& name);
  void LoadClips();
  // The files read again, then every live clip loaded again by its name (placement kept).
  void ReloadClips();
  // ReloadClips when a watched file changed (the watcher polls at most once per second).
  void CheckFiles();

  // Clips enter with an empty name, take the id of the element they load, and leave when they go.
  void AddClip(CClip* clip);
  void SetClipId(CClip* clip, const std::string& name);
  void RemoveClip(CClip* clip);
  // The name a clip is known by; empty for one not entered.
  std::string GetClipId(const CClip* clip) const;

 private:
  CClipLibrary();

  struct Entry {
    std::string name;
    std::uint64_t serial = 0;  // tells a clip from a later one at the same address
  };

  // The first "Clip" entry of each id, in the order the search meets them.
  void IndexClips();
  // Whether the indexed entry is still a "Clip" of that id inside the information.
  bool IsInInformation(const wz::core::CSettingsGroup& entry, const std::wstring& id) const;

  std::map<CClip*, Entry> m_Registry;
  std::unordered_map<std::wstring, wz::core::SettingsGroupPtrT> m_Index;
  std::uint64_t m_NextSerial = 1;
  wz::core::SettingsGroupPtrT m_Info;
  bool m_Loaded = false;
  wz::misc::CFileWatcher m_Watcher;
  bool m_Watching = true;
};

}  // namespace wz::misc::anim
