#include "game/data/BrickTemplateRegistry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/ApplicationServices.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/UserXml.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/XmlWriter.h"
#include "platform/os/FileSystem.h"
#include "platform/os/MappedFile.h"

namespace q5 {

namespace {

// The UTF-16 code units of one character: one, or a surrogate pair above U+FFFF.
int Utf16Units(wchar_t c, unsigned (&units)[2]) {
  const auto cp = static_cast<std::uint32_t>(c);
  if (cp < 0x10000u || cp > 0x10FFFFu) {
    units[0] = cp;
    return 1;
  }
  units[0] = 0xD800u + ((cp - 0x10000u) >> 10);
  units[1] = 0xDC00u + ((cp - 0x10000u) & 0x3FFu);
  return 2;
}

// Appends the file's top-level elements to the application's settings root (the copy the
// property files keep there), after removing the first child of the root name.
void ReplaceInSettingsRoot(const std::wstring& rootName, wz::core::CSettings* parsed) {
  wz::core::IApplicationServices* app = wz::core::GetApplicationServices();
  if (!app) return;
  wz::core::CSettings& root = app->GetSettings();
  root.RemoveChild(root.GetChildRef(rootName));
  if (!parsed) return;
  const std::vector<wz::core::SettingsGroupPtrT> children = parsed->GetChildren();
  for (const wz::core::SettingsGroupPtrT& child : children) {
    parsed->RemoveChild(child.get());
    root.AddChild(child);
  }
}

// Whether the writer writes elements of that name somewhere in the files.
bool IsWrittenName(const std::wstring& name) {
  return name == CBrickTemplateRegistry::kSettingsRoot || name == CBrickTemplateRegistry::kUserSettingsRoot ||
         name == L"setting" || name == L"BrickTemplates" || name == L"brick_template" ||
         CBrickTemplate::ReadsChild(name);
}

// An element the reading below passes over, and where it was found.
struct PassedOver {
  wz::core::CSettingsGroup* element = nullptr;
  wz::core::CSettingsGroup* parent = nullptr;
  std::wstring name;
  std::wstring where;  // the parent's name, or "(top level)"
  // Found where what is not read goes back to the file as it stood (rather than read under
  // another name, or at the top level, which nothing writes back).
  bool carried = false;
};

// The elements of the file's tree that the reading below passes over, in file order; a file
// holding one is damaged. Read are: the first element of the root name at the top; under it every
// "setting" from the first on; in each of those its first "BrickTemplates"; every "brick_template"
// in that. An element of another name among the settings or the templates is not read (taken as
// a setting or a template, a save would write it as one): it counts as passed over. The elements
// before the first setting, a setting's children other than its "BrickTemplates", a template's
// children of other names than it reads and its children's children are carried back to the file
// as they stood: of those, only an element of a name the writer writes (a template or image
// swallowed by a lost "/", a second "BrickTemplates") is passed over.
std::vector<PassedOver> ElementsNotTakenIn(wz::core::CSettings& file, wz::core::CSettingsGroup& root) {
  std::vector<PassedOver> found;
  const auto note = [&found](const wz::core::SettingsGroupPtrT& element, wz::core::CSettingsGroup* parent,
                             bool carried) {
    found.push_back({element.get(), parent, element->GetId(), parent ? parent->GetId() : L"(top level)", carried});
  };
  for (const wz::core::SettingsGroupPtrT& top : file.GetChildren())
    if (top.get() != &root) note(top, nullptr, false);
  bool settings = false;
  for (const wz::core::SettingsGroupPtrT& setting : root.GetChildren()) {
    if (setting->GetId() != L"setting") {
      if (!settings) {
        if (IsWrittenName(setting->GetId())) note(setting, &root, true);
        continue;
      }
      note(setting, &root, false);
      continue;
    }
    settings = true;
    wz::core::CSettingsGroup* templates = setting->GetChildRef(L"BrickTemplates");
    for (const wz::core::SettingsGroupPtrT& child : setting->GetChildren())
      if (child.get() != templates && IsWrittenName(child->GetId())) note(child, setting.get(), true);
    if (!templates) continue;
    for (const wz::core::SettingsGroupPtrT& brick : templates->GetChildren()) {
      if (brick->GetId() != L"brick_template") {
        note(brick, templates, false);
        continue;
      }
      for (const wz::core::SettingsGroupPtrT& part : brick->GetChildren()) {
        if (!CBrickTemplate::ReadsChild(part->GetId())) {
          if (IsWrittenName(part->GetId())) note(part, brick.get(), true);
          continue;
        }
        for (const wz::core::SettingsGroupPtrT& inner : part->GetChildren())
          if (IsWrittenName(inner->GetId())) note(inner, part.get(), true);
      }
    }
  }
  return found;
}

}  // namespace

bool Utf16Less::operator()(const std::wstring& a, const std::wstring& b) const {
  std::size_t i = 0;
  const std::size_t n = std::min(a.size(), b.size());
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return a.size() < b.size();
  // The first different characters decide; their first differing code units compare.
  unsigned ua[2] = {0, 0}, ub[2] = {0, 0};
  Utf16Units(a[i], ua);
  Utf16Units(b[i], ub);
  return ua[0] != ub[0] ? ua[0] < ub[0] : ua[1] < ub[1];
}

void CBrickTemplateRegistry::LoadSettingsFiles() {
  const auto load = [this] {
    m_Settings.clear();
    LoadSettingsFile(kSettingsFile, kSettingsRoot, false);
    LoadSettingsFile(kUserSettingsFile, kUserSettingsRoot, true);
  };
  if (wz::core::IApplicationServices* app = wz::core::GetApplicationServices())
    app->RunOnMainThread(load);
  else
    load();
}

namespace {

// Why the file is damaged when a setting holds one template id twice; empty when none does. The
// elements read as settings are those LoadSettingsFile reads.
std::wstring RepeatedTemplateId(const wz::core::CSettingsGroup& fileRoot) {
  const std::vector<wz::core::SettingsGroupPtrT>& elements = fileRoot.GetChildren();
  std::size_t first = 0;
  while (first < elements.size() && elements[first]->GetId() != L"setting") ++first;
  for (std::size_t i = first; i < elements.size(); ++i) {
    if (elements[i]->GetId() != L"setting") continue;
    const wz::core::CSettingsGroup* templates = elements[i]->GetChildRef(L"BrickTemplates");
    if (!templates) continue;
    std::set<std::wstring> ids;
    for (const wz::core::SettingsGroupPtrT& child : templates->GetChildren()) {
      if (child->GetId() != L"brick_template") continue;
      if (!ids.insert(child->GetValue(L"id")).second)
        return L"holds the template id \"" + child->GetValue(L"id") + L"\" twice in the setting \"" +
               elements[i]->GetValue(L"id") + L"\"";
    }
  }
  return std::wstring();
}

// The attributes of the element other than `read` (all of them when null), in file order.
std::vector<std::pair<std::wstring, std::wstring>> UnreadAttributes(const wz::core::CSettingsGroup& element,
                                                                    const wchar_t* read) {
  std::vector<std::pair<std::wstring, std::wstring>> kept;
  for (const wz::core::CSettingsGroup::Attribute& attribute : element.GetAttributes())
    if (!read || attribute.name.Get() != read) kept.emplace_back(attribute.name.Get(), attribute.value.Get());
  return kept;
}

// The settings of the file's root: its "setting" elements, each with the "brick_template" elements
// of its first "BrickTemplates". An element of another name where those stand is passed over (it
// makes the file damaged, ElementsNotTakenIn): read as a setting or template, it would come back
// as one it never was. `lost` tells of the first template that keeps fewer images than its
// element holds (two at one hit-point step), which a save would lose; empty when none does.
std::vector<CBrickTemplateSetting> ReadSettings(const wz::core::CSettingsGroup& fileRoot, bool user,
                                                std::wstring& lost) {
  std::vector<CBrickTemplateSetting> settings;
  const std::vector<wz::core::SettingsGroupPtrT>& elements = fileRoot.GetChildren();
  std::size_t first = 0;
  while (first < elements.size() && elements[first]->GetId() != L"setting") ++first;
  for (std::size_t i = first; i < elements.size(); ++i) {
    const wz::core::CSettingsGroup& element = *elements[i];
    if (element.GetId() != L"setting") continue;
    CBrickTemplateSetting setting;
    setting.user = user;
    if (element.IsValue(L"id")) setting.name = element.GetValue(L"id");
    setting.unreadAttributes = UnreadAttributes(element, L"id");
    const wz::core::CSettingsGroup* templates = element.GetChildRef(L"BrickTemplates");
    for (const wz::core::SettingsGroupPtrT& child : element.GetChildren())
      if (child.get() != templates) setting.unreadChildren.push_back(wz::misc::XmlElementCopy::Of(*child));
    if (templates) {
      setting.unreadTemplatesAttributes = UnreadAttributes(*templates, nullptr);
      for (const wz::core::SettingsGroupPtrT& child : templates->GetChildren()) {
        if (child->GetId() != L"brick_template") continue;
        CBrickTemplatePtrT made(new CBrickTemplate(*child));
        if (lost.empty() && made->GetImages().size() < static_cast<std::size_t>(child->EnumChildren(L"image")))
          lost = L"holds two images at one hit-point step in the template \"" + made->GetId() +
                 L"\" of the setting \"" + setting.name + L"\"";
        const std::wstring& id = child->GetValue(L"id");
        // A repeated id made the file damaged: the first template is the one taken.
        const auto [at, taken] = setting.templates.emplace(id, made);
        at->second->SetSetting(setting.name);
        if (taken) at->second->SetReadPlace({setting.name, id, user});
      }
    }
    settings.push_back(std::move(setting));
  }
  return settings;
}

// The first character data of the file that its writer does not put back, described, with where
// it stands: among the settings, or inside a setting, its "BrickTemplates" or a template (the
// images, effects and other elements carry their own back; comments and instructions go back
// where they stood, m_RootTexts). Empty when there is none.
std::wstring TextNotCarried(const wz::core::CSettingsGroup& fileRoot) {
  const std::vector<wz::core::SettingsGroupPtrT>& elements = fileRoot.GetChildren();
  std::size_t first = 0;
  while (first < elements.size() && elements[first]->GetId() != L"setting") ++first;
  const auto named = [](const wz::core::CSettingsGroup& element) {
    std::wstring where = element.GetId();
    if (element.IsValue(L"id")) where += L" id=\"" + element.GetValue(L"id") + L"\"";
    return where;
  };
  const auto character = [](const wz::core::CSettingsGroup& element) -> const wz::core::XmlText* {
    for (const wz::core::XmlText& text : element.GetTexts())
      if (text.kind == wz::core::XmlText::Kind::Characters || text.kind == wz::core::XmlText::Kind::CData)
        return &text;
    return nullptr;
  };
  for (const wz::core::XmlText& text : fileRoot.GetTexts())
    if (text.before > first && (text.kind == wz::core::XmlText::Kind::Characters ||
                                text.kind == wz::core::XmlText::Kind::CData))
      return wz::core::DescribeXmlText(text) + L" among the settings";
  for (std::size_t i = first; i < elements.size(); ++i) {
    const wz::core::CSettingsGroup& setting = *elements[i];
    if (const wz::core::XmlText* text = character(setting))
      return wz::core::DescribeXmlText(*text) + L" in \"" + named(setting) + L"\"";
    const wz::core::CSettingsGroup* templates = setting.GetChildRef(L"BrickTemplates");
    if (!templates) continue;
    if (const wz::core::XmlText* text = character(*templates))
      return wz::core::DescribeXmlText(*text) + L" in the templates of \"" + named(setting) + L"\"";
    for (const wz::core::SettingsGroupPtrT& brick : templates->GetChildren())
      if (const wz::core::XmlText* text = character(*brick))
        return wz::core::DescribeXmlText(*text) + L" in \"" + named(*brick) + L"\"";
  }
  return std::wstring();
}

}  // namespace

void CBrickTemplateRegistry::LoadSettingsFile(const std::wstring& path, const std::wstring& rootName, bool user) {
  // The file is parsed into a tree of its own first: what fails to parse never reaches the
  // settings root, and a whole file without the root element the registry reads is marked so
  // that no save replaces it.
  wz::core::CSettings parsed;
  bool read = false;
  bool hasContent = false;
  std::wstring damage;
  {
    wz::os::CMappedFile file;
    const std::string native = wz::misc::WideToAnsi(path);
    if (file.Open(native)) {
      hasContent = file.GetSize() > 0;
      // The files need no XML declaration.
      if (hasContent)
        damage = wz::core::ParseUserXml(parsed, reinterpret_cast<const char*>(file.GetData()), file.GetSize(),
                                        wz::core::XmlDeclaration::Optional, &read);
    } else {
      hasContent = wz::os::PathExists(native);
      // A named pipe or a device is not opened: damage, told, which no save replaces.
      damage = wz::core::NotARegularFile(path);
    }
  }
  wz::core::CSettingsGroup* fileRoot = read ? parsed.GetChildRef(rootName) : nullptr;
  std::wstring passedOver;
  if (fileRoot) {
    const std::vector<PassedOver> elements = ElementsNotTakenIn(parsed, *fileRoot);
    if (!elements.empty())
      passedOver = L"holds an element \"" + elements.front().name + L"\" in \"" + elements.front().where +
                   L"\" that cannot be read";
    // The file is kept aside whole before the first save: what would be carried back of those
    // elements is left out, so that the saved file holds what was read and reads whole.
    for (const PassedOver& element : elements)
      if (element.carried) element.parent->RemoveChild(element.element);
  }
  // A template id repeated within a setting: only the first is taken in, so a save would lose the
  // others.
  if (hasContent && damage.empty() && fileRoot) damage = RepeatedTemplateId(*fileRoot);
  std::wstring lostImage;
  std::vector<CBrickTemplateSetting> settings;
  if (fileRoot) settings = ReadSettings(*fileRoot, user, lostImage);
  if (hasContent && damage.empty()) damage = lostImage;
  if (hasContent && damage.empty()) damage = passedOver;
  // A text the writer has no place for would be lost by the first save.
  if (hasContent && damage.empty() && fileRoot)
    if (const std::wstring text = TextNotCarried(*fileRoot); !text.empty())
      damage = L"holds " + text + L", which the editors do not write back";
  if (hasContent && !damage.empty()) {
    // Damaged: the game plays with what could be read, and the first save, which writes that,
    // copies the file aside before it (the editors tell of both).
    wz::core::KeepDamagedFile(path, damage, kDamagedFileWhat, wz::core::KeepBy::BeforeWriting);
    m_UnreadFiles.erase(path);
  } else if (!fileRoot && hasContent) {
    wz::core::ForgetDamagedFile(path);
    m_UnreadFiles.insert(path);
    wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogError,
                        L"Brick templates: \"%s\" cannot be read as \"%s\"; it will not be saved over", path.c_str(),
                        rootName.c_str());
  } else {
    m_UnreadFiles.erase(path);
    wz::core::ForgetDamagedFile(path);
  }
  // Attributes this version does not read (a newer one's, or a hand's) go back as they stood.
  m_RootAttributes.erase(path);
  m_RootChildren.erase(path);
  m_RootTexts.erase(path);
  if (fileRoot) {
    m_RootTexts[path] = wz::core::XmlUserTexts::Of(parsed, *fileRoot);
    m_RootAttributes[path] = UnreadAttributes(*fileRoot, nullptr);
    wz::misc::XmlElementCopy& before = m_RootChildren[path];
    for (const wz::core::SettingsGroupPtrT& child : fileRoot->GetChildren()) {
      if (child->GetId() == L"setting") break;
      before.children.push_back(wz::misc::XmlElementCopy::Of(*child));
    }
    for (const wz::core::XmlText& text : fileRoot->GetTexts())
      if (text.before <= before.children.size()) before.texts.push_back(text);
  }
  ReplaceInSettingsRoot(rootName, read ? &parsed : nullptr);
  for (CBrickTemplateSetting& setting : settings) m_Settings.push_back(std::move(setting));
}

bool CBrickTemplateRegistry::SaveSettingsFiles() const {
  const bool settings = SaveSettingsFile(kSettingsFile, kSettingsRoot, false);
  const bool user = SaveSettingsFile(kUserSettingsFile, kUserSettingsRoot, true);
  return settings && user;
}

bool CBrickTemplateRegistry::SaveSettingsFile(const std::wstring& path, const std::wstring& rootName,
                                              bool user) const {
  if (m_UnreadFiles.count(path)) {
    wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogError,
                        L"Brick templates: \"%s\" was not readable when loaded; not saved over", path.c_str());
    return false;
  }
  wz::misc::CXmlWriter writer(true);
  {
    wz::misc::CXmlElement root(&writer, wz::misc::WideToAnsi(rootName).c_str());
    const auto attributes = [](wz::misc::CXmlElement& element,
                               const std::vector<std::pair<std::wstring, std::wstring>>& list) {
      for (const auto& [name, value] : list) element.Attr(wz::misc::WideToAnsi(name).c_str(), value);
    };
    if (const auto found = m_RootAttributes.find(path); found != m_RootAttributes.end())
      attributes(root, found->second);
    if (const auto found = m_RootChildren.find(path); found != m_RootChildren.end()) found->second.WriteInto(root);
    for (const CBrickTemplateSetting& setting : m_Settings) {
      if (setting.user != user) continue;
      wz::misc::CXmlElement element(&root, "setting");
      element.Attr("id", setting.name);
      attributes(element, setting.unreadAttributes);
      wz::misc::CXmlElement templates(&element, "BrickTemplates");
      attributes(templates, setting.unreadTemplatesAttributes);
      for (const auto& entry : setting.templates) {
        if (entry.second) entry.second->Save(&templates);
      }
      templates.Flush();
      for (const wz::misc::XmlElementCopy& child : setting.unreadChildren) child.Write(element);
    }
  }
  // What stood around the root and the comments inside it go back; those inside a template whose
  // id or setting an editor changed go with it.
  wz::core::XmlUserTexts texts;
  if (const auto found = m_RootTexts.find(path); found != m_RootTexts.end()) texts = found->second;
  std::vector<wz::misc::XmlElementMove> moved;
  for (const CBrickTemplateSetting& setting : m_Settings) {
    if (setting.user != user) continue;
    for (const auto& [id, brick] : setting.templates) {
      if (!brick) continue;
      const CBrickTemplate::ReadPlace& place = brick->GetReadPlace();
      if (place.id.empty() || place.user != user || (place.setting == setting.name && place.id == id)) continue;
      moved.push_back({{{L"setting", place.setting}, {L"BrickTemplates", L""}, {L"brick_template", place.id}},
                       {{L"setting", setting.name}, {L"BrickTemplates", L""}, {L"brick_template", id}}});
    }
  }
  if (!moved.empty()) wz::misc::MoveXmlComments(texts.inside, moved);
  const std::string text = wz::core::UserXmlToWrite(path, writer.GetText(true), texts, kDamagedFileWhat);
  return !text.empty() && wz::core::WriteUserFile(path, text);
}

CBrickTemplateRegistry::SettingsT::iterator CBrickTemplateRegistry::FindSetting(const std::wstring& name) {
  for (auto it = m_Settings.begin(); it != m_Settings.end(); ++it) {
    if (it->name == name) return it;
  }
  return m_Settings.end();
}

CBrickTemplatePtrT CBrickTemplateRegistry::FindBrickTemplate(const std::wstring& id) const {
  for (const CBrickTemplateSetting& setting : m_Settings) {
    auto found = setting.templates.find(id);
    if (found != setting.templates.end()) return found->second;
  }
  return nullptr;
}

CBrickTemplateRegistry& GetBrickTemplateRegistry() {
  static CBrickTemplateRegistry* const registry = new CBrickTemplateRegistry();  // never destroyed
  return *registry;
}

}  // namespace q5
