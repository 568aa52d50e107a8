#pragma once
// One level of a campaign: its header (id, name, background, entry name) and its content, read
// from the level's XML entry of the campaign archive on first use: light and shadow, script,
// bonus tables, creation-effect choice, layers of object records, paths and saved selections;
// and its 128 x 128 thumbnail, stored beside it as a JPEG entry.
//
// The reader never fails outright: values that do not read fall back as the records describe.
// An entry that does not parse, or holds what the reading passes over, leaves the level unloaded
// (and its content empty), so a campaign save copies the stored entry instead of replacing it by
// less. What the header element of a level holds besides its four attributes is written back as
// it stood. Main thread only.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/ObjectLife.h"
#include "framework/core/UserXml.h"
#include "framework/core/XmlWriter.h"
#include "game/data/LevelRecords.h"
#include "game/level/Light.h"
#include "game/level/Path.h"

namespace wz::core {
class CSettingsGroup;
}
namespace wz::graphics {
class CAnimatedTexture;
}
namespace wz::misc {
class CSimpleArchiveFS;
class CXmlElement;
}  // namespace wz::misc

namespace q5::le {

class CCampaign;

// The objects of a layer or a group, each kind in document order.
struct ObjectSet {
  std::vector<Brick> bricks;
  std::vector<Image> images;
  std::vector<CSpecialObject> specialObjects;
  std::vector<Light> lights;

  // Every "brick", "image", "special_object" and "point_light" child of `element`.
  void LoadObjects(const wz::core::CSettingsGroup& element);
  // All bricks, then all images, special objects and point lights, as children of `parent`.
  void SaveObjects(wz::misc::CXmlElement& parent) const;
};

struct ObjectGroup : ObjectSet, LevelObject<CControlState> {};

struct LayerKeyPoint {
  int frame = 0;
  int time = 0;
  bool mt = false;
};

struct Layer : ObjectSet {
  std::wstring id;
  int layer = 0;
  std::vector<ObjectGroup> groups;
  int animation = 0;
  std::vector<LayerKeyPoint> keyPoints;

  void Load(const wz::core::CSettingsGroup& element);
  // The child "layer" of `parent`: key points, groups, then its own objects.
  void Save(wz::misc::CXmlElement& parent) const;
};

struct Selection {
  std::wstring id;
  std::vector<std::wstring> objectIds;

  // "id", then the "id" of every child element whatever its name, in order.
  void Load(const wz::core::CSettingsGroup& element);
  // The child "selection" of `parent` with "id", holding one "o" element with "id" per object.
  void Save(wz::misc::CXmlElement& parent) const;
};

class CLevelContent : public q5::CDirectionalLight {
 public:
  CLevelContent() = default;
  CLevelContent(const CLevelContent&) = delete;
  CLevelContent& operator=(const CLevelContent&) = delete;

  // Reads the root "level" element of a level document into this (fresh) content.
  void LoadDocument(const wz::core::CSettingsGroup& root);
  // The whole level document: the XML declaration, then the root "level" (or the root's name as
  // it was read), with what stood around the root when it was read (the document type, comments,
  // instructions) and the comments and instructions that stood inside it (`texts`), put back
  // where they stood (PrepareUserXml; without them should they not read whole).
  std::string SaveDocument() const;
  // The same without `texts`: what the program writes of the level.
  std::string WriteDocument() const;

  // The name of the root read: a document under another name (a newer version's, or a hand's) is
  // read the same way and written back under its own name.
  std::wstring rootName = L"level";

  bool onlyBoardShadow = false;
  std::string script;
  std::map<std::wstring, float> brickBonus;
  std::map<std::wstring, float> randomBonus;
  std::wstring changeEffect;
  bool changeEffectRandom = false;
  int minBricksForWarp = 3;
  std::vector<Layer> layers;
  std::list<q5::CPath> paths;  // paths are not copyable; a list keeps them in place
  std::vector<Selection> selections;
  int objectNumbers[7] = {1, 1, 1, 1, 1, 1, 1};
  wz::core::XmlUserTexts texts;  // what stood around the root read, and the comments inside it
  // The first character data the document held inside its root, which SaveDocument has no place
  // for ("the text \"a\" in \"level > layer id=\"l\"\""); empty when none. The save that would drop it keeps
  // the campaign's archive aside first (CCampaign).
  std::wstring uncarriedText;
};

class CLevelData {
 public:
  static constexpr int kThumbnailSide = 128;
  static constexpr int kThumbnailQuality = 70;
  static constexpr int kObjectKinds = 7;

  // Loaded, with an empty content and no campaign.
  CLevelData() = default;
  CLevelData(const CLevelData&) = delete;
  CLevelData& operator=(const CLevelData&) = delete;

  // Replaces the content by the one the XML bytes hold. Bytes that do not parse (or hold no
  // element) leave it empty; false then. A document cut short is read as far as it goes (the
  // lazy read from the archive refuses it instead).
  bool LoadContent(const char* data, std::size_t size);

  // The child "level" of the campaign header: "id", "name", "background", "file", then what its
  // element held that LoadHeader does not read (elements, and the texts among them), as it stood.
  void WriteHeader(wz::misc::CXmlElement& parent) const;
  // Marks the level unloaded and reads its header element; with `loadNow`, reads the content at
  // once (EnsureLoaded). Its other attributes and its elements are kept for WriteHeader.
  void LoadHeader(const wz::core::CSettingsGroup& element, bool loadNow);
  // Takes what the other level's header element held that LoadHeader does not read.
  void CopyUnreadHeaderFrom(const CLevelData& other) {
    m_HeaderExtras = other.m_HeaderExtras;
  }
  // Reads the content from the campaign's archive when it is not in memory. Tried once: an entry
  // the archive does not hold is logged and leaves the level loaded with its content as it was;
  // an entry that cannot be read, is not one complete element tree, does not parse or holds an
  // element or attribute the reading passes over (ReadLevelDocument) is logged and leaves the
  // level unloaded with an empty content, until Unload.
  void EnsureLoaded() const;
  // Writes the level document into the archive as the entry `file`, when the content is in
  // memory (through UserXmlToWrite for its campaign's archive: should the level's comments not go
  // back, the archive is kept aside before its write); otherwise the campaign has copied the
  // stored entry. False, with nothing set, when the document does not read whole.
  bool SaveContent(wz::misc::CSimpleArchiveFS& archive) const;
  // Drops the content and the thumbnail pixels; the next GetContent reads the archive again.
  void Unload();
  // The kind's next free object number (the content is loaded first), then counts it on.
  int NextObjectNumber(int kind);
  bool IsLoaded() const { return m_Loaded; }
  // Whether the stored entry cannot be read or does not read whole (EnsureLoaded then leaves the
  // level empty, and saves carry the entry over unchanged). An entry not loaded yet is read and
  // looked at once, without keeping its content.
  bool IsDamaged() const;
  // When the stored entry is damaged because the reading passes over some of it: the first such
  // element or attribute and where it stands ("the element \"brick\" in \"level > layer id=\"l\" >
  // brick\""); else empty.
  const std::wstring& GetPassedOver() const { return m_PassedOver; }

  // Replaces the thumbnail pixels by the 0xAARRGGBB image scaled to 128 x 128. An empty or
  // missing image leaves no thumbnail.
  void SetThumbnail(const std::uint32_t* pixels, int width, int height);
  // Writes the thumbnail set since the last save as the JPEG entry GetThumbnailEntryName
  // (quality 70) and releases the pixels; without pixels nothing. Encoding that fails keeps them.
  void SaveThumbnail(wz::misc::CSimpleArchiveFS& archive);
  // The stored thumbnail as a one-frame texture of the decoded size; an empty texture when the
  // level has no campaign or no thumbnail entry, or the entry does not decode.
  wz::graphics::CAnimatedTexture LoadThumbnail() const;
  // The pixels set since the last save, 128 x 128; null when there are none.
  const std::uint32_t* GetThumbnailPixels() const { return m_Thumbnail ? m_Thumbnail->data() : nullptr; }
  std::wstring GetThumbnailEntryName() const { return m_File + L"_thumbnail"; }

  const std::wstring& GetId() const { return m_Id; }
  void SetId(const std::wstring& id) { m_Id = id; }
  // The id its header element bore when its campaign's header was read (empty for a level made
  // since): the comments by that element follow the level when it is renamed.
  const std::wstring& GetIdAsRead() const { return m_IdAsRead; }
  void SetIdAsRead(const std::wstring& id) { m_IdAsRead = id; }
  const std::wstring& GetName() const { return m_Name; }
  void SetName(const std::wstring& name) { m_Name = name; }
  const std::wstring& GetBackground() const { return m_Background; }
  void SetBackground(const std::wstring& background) { m_Background = background; }
  const std::wstring& GetFile() const { return m_File; }
  void SetFile(const std::wstring& file) { m_File = file; }
  CCampaign* GetCampaign() const { return m_Campaign; }
  void SetCampaign(CCampaign* campaign) { m_Campaign = campaign; }
  // What a CLevelRef watches: the record's own life, ended when its campaign lets it go.
  std::weak_ptr<const char> GetLifeToken() const { return m_Life.Watch(); }
  // The content, read from the archive first when it is not in memory.
  const CLevelContent& GetContent() const;
  CLevelContent& GetContent();

 private:
  // Replaces the content by the one the bytes hold; false (the content empty) when they do not
  // parse, or, with `whole`, when they are damaged (ReadLevelDocument; m_PassedOver then names
  // what the reading passed over, if that was why).
  bool ReadDocument(const char* data, std::size_t size, bool whole) const;

  std::wstring m_Id;
  std::wstring m_IdAsRead;
  std::wstring m_Name;
  std::wstring m_Background;
  // Read on first use, also through the read-only GetContent.
  mutable std::unique_ptr<CLevelContent> m_Content = std::make_unique<CLevelContent>();
  CCampaign* m_Campaign = nullptr;
  std::wstring m_File;
  mutable bool m_Loaded = true;
  // The stored entry did not parse: not read again until Unload.
  mutable bool m_Damaged = false;
  mutable std::wstring m_PassedOver;
  // IsDamaged looked at the stored entry and found it whole.
  mutable bool m_FoundWhole = false;
  std::unique_ptr<std::vector<std::uint32_t>> m_Thumbnail;
  // The header element less its four attributes: the others in file order, its elements and the
  // texts among them.
  wz::misc::XmlElementCopy m_HeaderExtras;
  wz::base::ObjectLife m_Life;
};

// What ReadLevelDocument gives for bytes that hold no element tree.
inline constexpr const wchar_t* kNotParsed = L"is not XML";

// Reads the level document of the bytes into `content` (fresh) and tells why they are damaged,
// completing "it ...": kNotParsed when they hold no element tree (nothing is read); with `whole`,
// also when they do not read whole (ParseUserXml; nothing is read) or hold an element or
// attribute the reading passes over, so that a save of the content would lose it (read, then
// reported; `passedOver` names it). Empty when the level is whole; a text inside the root is no
// damage, it is noted in the content (CLevelContent::uncarriedText).
std::wstring ReadLevelDocument(const char* data, std::size_t size, CLevelContent& content, bool whole,
                               std::wstring* passedOver = nullptr);

// A level record held by someone its campaign does not know of (an editor window, a dialog):
// null once the campaign has dropped the record.
using CLevelRef = wz::base::CheckedRef<CLevelData>;

}  // namespace q5::le
