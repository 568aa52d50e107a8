#pragma once
// One campaign: an ordered list of levels kept in a single simple archive whose entries are
// "header" (the campaign-wide values), one level's XML under each decimal number, and
// "<entry>_thumbnail" with that level's JPEG preview. Loading reads only the header; the levels
// read their content and thumbnails from the archive on first use, and the archive is open only
// while something is read. Saving writes a whole new archive that carries the stored entries of
// unchanged levels forward. Levels keep a pointer back to their campaign, so they live in a list
// that never moves them, and a copy of a campaign points its own levels at itself.
//
// A value type: the registry keeps copies. Main thread only, except Load, which the loading
// thread may call (its header parse runs on the main thread).

#include <climits>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/AppHelpers.h"
#include "framework/core/Vector.h"
#include "framework/core/UserXml.h"
#include "framework/core/XmlWriter.h"
#include "framework/graphics/AnimatedTexture.h"
#include "game/data/LevelData.h"

namespace wz::core {
class CSettingsGroup;
}
namespace wz::misc {
class CSimpleArchiveFSReader;
}

namespace q5::le {

class CCampaign {
 public:
  enum Flags {
    FlagPlayerRatingAviable = 1,
    FlagEditable = 2,
    FlagCanNotBeDelete = 4,
  };
  static constexpr const wchar_t* kDefaultBoardTemplateId = L"standard";
  static constexpr const wchar_t* kDefaultBallTemplateId = L"standard";
  static constexpr const wchar_t* kDefaultBonusBrickTemplate = L"demo_circle";
  static constexpr const wchar_t* kHeaderEntry = L"header";
  // What an archive whose header does not read whole is reported as (KeepDamagedFile).
  static constexpr const wchar_t* kDamagedFileWhat = L"Campaign";
  // The most an entry of a campaign archive may hold. Archives come from other players: an entry
  // stating more is refused before it is inflated, and a campaign holding one is not listed.
  static constexpr std::uint32_t kMaxHeaderSize = 1u << 20;
  static constexpr std::uint32_t kMaxLevelSize = 16u << 20;
  static constexpr std::uint32_t kMaxThumbnailSize = 4u << 20;
  // The cap of the entry of this name: the header's, a thumbnail's ("<entry>_thumbnail") or,
  // for any other name, a level's.
  static std::uint32_t MaxEntrySize(const std::wstring& name);

  // A new campaign: flags 3, average rating -1, a new GUID, the local time as its last update.
  CCampaign();
  ~CCampaign();
  // A copy holds copies of the levels (their content and new thumbnails as well), each pointing
  // back at the copy; it reads the same archive through a reader of its own.
  CCampaign(const CCampaign& other);
  CCampaign& operator=(const CCampaign& other);

  // Reads the header of the archive at `path` and appends its levels (a second Load appends
  // again); with `loadContents` each level's content is read at once, otherwise on first use.
  // False when the file is missing or no archive (nothing logged), has no "header" entry
  // (logged) or states an entry larger than its cap (MaxEntrySize; logged, nothing inflated).
  bool Load(const std::wstring& path, bool loadContents);
  // Reads the header attributes of the root element "campaign"; numbers that do not read are
  // taken as absent (logged). Attributes of other names are kept, and written back by Save, and
  // so is the root's name when it is another (a newer version's, or a hand's).
  void LoadHeader(const wz::core::CSettingsGroup& root);
  // Writes the archive when forced, or when the campaign is editable and modified: levels
  // without an entry name get the next one; stored entries of the other levels are carried
  // over byte for byte (also ones that do not inflate), levels whose content or thumbnail is in
  // memory write theirs; the entries the header did not list when it was read (a level whose line
  // was commented out) are carried over as stored, those of levels removed since are not. What it writes of the header and the levels goes through
  // UserXmlToWrite: the comments they held go back, or the archive is kept aside before a write
  // without them, and nothing that does not read whole is written. The file is replaced atomically. A path outside the game and user data
  // folders is refused, so is an existing file that no longer opens as an archive while levels
  // need their stored entries from it, and a failed write keeps the old file and the modified
  // mark (all logged). False when a write was due and did not happen.
  bool Save(bool force);

  // Reads one entry of the archive at the file path; when the archive was not open, it is opened
  // for this read and closed again. False (the bytes cleared) when the file or the entry cannot
  // be read (an entry stating more than its cap counts as damaged); `unreadable`, when given,
  // then tells an archive that does not open or an entry that is there but damaged (true) from
  // an entry the archive does not hold (false).
  bool ReadEntry(const std::wstring& name, std::vector<char>& bytes, bool* unreadable = nullptr) const;

  const std::wstring& GetFilePath() const { return m_FilePath; }
  std::wstring& GetFilePath() { return m_FilePath; }
  void SetFilePath(const std::wstring& path) { m_FilePath = path; }
  const std::wstring& GetId() const { return m_Id; }
  void SetId(const std::wstring& id) { m_Id = id; }
  float GetAverageRating() const { return m_AverageRating; }
  void SetAverageRating(float rating) { m_AverageRating = rating; }
  int GetFlags() const { return m_Flags; }
  // FlagEditable: the campaign may be changed and saved without force.
  bool IsEditable() const { return (m_Flags & FlagEditable) != 0; }
  void AddFlags(int flags) { m_Flags |= flags; }
  void RemFlags(int flags) { m_Flags &= ~flags; }
  const std::wstring& GetGUIDStr() const { return m_Guid; }
  void SetGUIDStr(const std::wstring& guid) { m_Guid = guid; }
  const wz::core::SystemTime& GetLastUpdate() const { return m_LastUpdate; }
  void SetLastUpdate(const wz::core::SystemTime& time) { m_LastUpdate = time; }
  const wz::misc::Vector<int>& GetMinVersion() const { return m_MinVersion; }
  void SetMinVersion(int x, int y) { m_MinVersion = wz::misc::Vector<int>(x, y); }
  const std::wstring& GetBonusBrickTemplate() const { return m_BonusBrickTemplate; }
  void SetBonusBrickTemplate(const std::wstring& id) { m_BonusBrickTemplate = id; }
  // Names the board template of every level of the campaign (kept in memory only).
  const std::wstring& GetBoardTemplateId() const { return m_BoardTemplateId; }
  void SetBoardTemplateId(const std::wstring& id) { m_BoardTemplateId = id; }
  // The "ball_template" the level start makes the first ball from.
  const std::wstring& GetBallTemplateId() const { return m_BallTemplateId; }
  void SetBallTemplateId(const std::wstring& id) { m_BallTemplateId = id; }
  // What a CCampaignRef watches: this object's own life (a copy has a life of its own).
  std::weak_ptr<const char> GetLifeToken() const { return m_Life.Watch(); }
  bool IsModified() const { return m_Modified; }
  void SetModified() { m_Modified = true; }
  // The level number counter (the editor's new level ids), then counts it on.
  int NextLevelNumber() { return m_LevelNumber < INT_MAX ? m_LevelNumber++ : m_LevelNumber; }

  unsigned EnumLevels() const { return static_cast<unsigned>(m_Levels.size()); }
  // Null for an out-of-range index.
  CLevelData* GetLevel(int index);
  const CLevelData* GetLevel(int index) const;
  // Appends a new, empty level whose campaign is this one.
  CLevelData& AddLevel();
  // Appends a copy of the level (header, content, thumbnail set since its last save) whose
  // campaign is this one.
  CLevelData* AddLevel(const CLevelData& level);
  int IndexOfLevel(const CLevelData* level) const;
  bool RemoveLevel(const CLevelData* level);
  // Swaps the level with the previous or next one; moving past either end is a no-op.
  void MoveLevel(const CLevelData* level, bool towardsFront);

  // Reads every level's thumbnail from the archive, once (until ClearCache).
  void LoadLevelsThumbnails();
  // Loaded thumbnail of the level. Indices with no thumbnail get a shared blank single-frame
  // texture, which is cleared again on every such call.
  wz::graphics::CAnimatedTexture* GetLevelThumbnail(unsigned index);
  // Drops the thumbnails and unloads every level, both read from the archive again on use; a
  // modified campaign keeps its levels, whose changes the archive does not hold yet.
  void ClearCache();

 private:
  void CopyFrom(const CCampaign& other);
  // Writes the archive file; false (logged) when the path is refused or the write fails.
  bool WriteArchive();

  std::wstring m_FilePath;
  std::shared_ptr<wz::misc::CSimpleArchiveFSReader> m_Archive;
  std::wstring m_Id;
  int m_Flags = FlagPlayerRatingAviable | FlagEditable;
  float m_AverageRating = -1.0f;
  std::wstring m_Guid;
  wz::core::SystemTime m_LastUpdate;
  int m_LevelNumber = 1;
  wz::misc::Vector<int> m_MinVersion{0, 0};
  std::list<CLevelData> m_Levels;
  int m_LevelEntryCounter = 1;
  std::vector<wz::graphics::CAnimatedTexture> m_Thumbnails;
  std::wstring m_BonusBrickTemplate = kDefaultBonusBrickTemplate;
  std::wstring m_BoardTemplateId = kDefaultBoardTemplateId;
  std::wstring m_BallTemplateId = kDefaultBallTemplateId;
  bool m_Modified = false;
  // What the header holds that this version does not read, written back as it stood: the root's
  // other attributes, in file order, after its own; its elements other than levels and its texts,
  // each after the levels that stood before it; what stood around the root.
  std::vector<std::pair<std::wstring, std::wstring>> m_HeaderAttributes;
  wz::misc::XmlCarriedContent m_HeaderCarried;
  wz::core::XmlUserTexts m_HeaderTexts;  // what stood around the root, the comments inside it
  // The archive's entries the header did not list when it was read (a level whose line was
  // commented out by hand): carried over by every save.
  std::vector<std::wstring> m_UnlistedEntries;
  std::wstring m_RootName = L"campaign";
  wz::base::ObjectLife m_Life;
};

// A campaign held by someone the registry does not know of (an editor window, a dialog): null
// once the campaign object is gone.
using CCampaignRef = wz::base::CheckedRef<CCampaign>;

// True when the path lies inside the game folder (the working folder) or the user's data folder,
// the only places the game writes to: as it is named (made absolute against the working folder,
// links kept, so a write goes through a link the user made there, wherever it leads), or where it
// leads (links resolved as far as they exist). A path that climbs with ".." is judged only by where
// it leads.
bool IsInsideDataFolders(const std::wstring& path);

}  // namespace q5::le
