#pragma once
// All brick templates, grouped in named settings loaded from "properties/settings.xml" (shipped)
// and "properties/usersettings.xml" (the user's). The game and editors look templates up by id;
// the editors modify them in place and save each setting back to its source file. A lazily
// created singleton that is never destroyed.
//
// Threads: LoadSettingsFiles may be called from the loading thread; it hands its work to the
// main thread (the settings root, the timer tree of the templates' images and the settings texts
// belong to it) and waits for it. Everything else runs on the main thread.

#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/UserXml.h"
#include "game/data/BrickTemplate.h"

namespace q5 {

// Orders template ids by their UTF-16 code units, as the settings files always have.
struct Utf16Less {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};

struct CBrickTemplateSetting {
  using TemplatesT = std::map<std::wstring, CBrickTemplatePtrT, Utf16Less>;

  // The "id" of the setting's element; empty when it has none.
  std::wstring name;
  TemplatesT templates;
  // Read from (and written to) the user's file.
  bool user = false;
  // The attributes of the setting's element other than "id", and of its "BrickTemplates", in
  // file order: written back as they stood.
  std::vector<std::pair<std::wstring, std::wstring>> unreadAttributes;
  std::vector<std::pair<std::wstring, std::wstring>> unreadTemplatesAttributes;
  // Its children of other names than "BrickTemplates", in file order: written back after it.
  std::vector<wz::misc::XmlElementCopy> unreadChildren;
};

class CBrickTemplateRegistry {
 public:
  using SettingsT = std::list<CBrickTemplateSetting>;

  static constexpr const wchar_t* kSettingsFile = L"properties/settings.xml";
  // What a damaged settings file is reported as (KeepDamagedFile).
  static constexpr const wchar_t* kDamagedFileWhat = L"Brick templates";
  static constexpr const wchar_t* kSettingsRoot = L"Q5Settings";
  static constexpr const wchar_t* kUserSettingsFile = L"properties/usersettings.xml";
  static constexpr const wchar_t* kUserSettingsRoot = L"UserQ5Settings";

  // Empties the list, then reads the program's file and the user's file, in that order. Run on
  // the main thread (handed to it from another thread; nothing happens when the application
  // shuts down first).
  void LoadSettingsFiles();
  // Appends the settings of one file. The file's copy in the application's settings root is
  // replaced by the new one. A damaged file (one that does not read whole, ParseUserXml) adds what
  // could be read; the first save copies it aside before writing over it (KeepDamagedFile,
  // BeforeWriting); a template holding two images at one hit-point step makes the file damaged.
  // So does an element the reading passes over: one of another name among the settings or the
  // templates (not read: the save writes no setting or template it never was), or one of a name
  // the writer writes where it is not read (a save leaves it out). A whole file that cannot be opened or holds no element of the root name adds
  // nothing, is logged and is not saved over until it has been read. Content of names the writer
  // does not write (a newer file's) is kept and written back where it stood.
  void LoadSettingsFile(const std::wstring& path, const std::wstring& rootName, bool user);
  // Writes both files; false when either could not be written.
  bool SaveSettingsFiles() const;
  // Writes every setting whose user flag is `user`, replacing the file only once it is written
  // whole. False (logged) when writing failed or the file was not readable at the last load.
  bool SaveSettingsFile(const std::wstring& path, const std::wstring& rootName, bool user) const;

  // The first setting of that name, or the end of the list.
  SettingsT::iterator FindSetting(const std::wstring& name);
  // The template of that id in the first setting that holds it; null when none does.
  CBrickTemplatePtrT FindBrickTemplate(const std::wstring& id) const;

  // The list itself, for the editors to walk and change.
  SettingsT& GetSettings() { return m_Settings; }
  const SettingsT& GetSettings() const { return m_Settings; }

 private:
  SettingsT m_Settings;
  // Files that exist but held no element of their root name at their last load: never saved
  // over.
  std::set<std::wstring> m_UnreadFiles;
  // The attributes of each file's root at its last load, written back as they stood.
  std::map<std::wstring, std::vector<std::pair<std::wstring, std::wstring>>> m_RootAttributes;
  // What stood before each file's first setting at its last load (elements of names the writer
  // does not write, and the texts among them), written back before the settings. Character data
  // elsewhere makes the file damaged: the settings and templates are written from what was read,
  // with no place kept for it.
  std::map<std::wstring, wz::misc::XmlElementCopy> m_RootChildren;
  // Per file, what stood around its root and the comments inside it, put back where they stood by
  // the save (UserXmlToWrite; those an element carried as it stood writes itself are not written
  // twice).
  std::map<std::wstring, wz::core::XmlUserTexts> m_RootTexts;
};

CBrickTemplateRegistry& GetBrickTemplateRegistry();

}  // namespace q5
