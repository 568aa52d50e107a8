#pragma once
// One campaign: an ordered list of levels stored in one simple archive file (entry "header", one
// XML entry per level named by a decimal number, and "<entry>_thumbnail" for each level's JPEG
// thumbnail). The levels read their content and thumbnails from the archive on first use; the
// archive is open only while an entry is read. Levels keep a pointer back to their campaign, so
// they live in a list that never moves them.
//
// Main thread only.

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "game/data/LevelData.h"

namespace wz::misc {
class CSimpleArchiveFSReader;
}

namespace q5::le {

class CCampaign {
 public:
  static constexpr const wchar_t* kDefaultBoardTemplateId = L"standard";

  CCampaign();
  ~CCampaign();
  CCampaign(const CCampaign&) = delete;
  CCampaign& operator=(const CCampaign&) = delete;

  const std::wstring& GetFilePath() const { return m_FilePath; }
  void SetFilePath(const std::wstring& path) { m_FilePath = path; }

  // Reads one entry of the archive at the file path; when the archive was not open, it is opened
  // for this read and closed again. False (the bytes cleared) when the file or the entry cannot
  // be read; `unreadable`, when given, then tells an archive that does not open or an entry that
  // is there but damaged (true) from an entry the archive does not hold (false).
  bool ReadEntry(const std::wstring& name, std::vector<char>& bytes, bool* unreadable = nullptr) const;

  unsigned EnumLevels() const { return static_cast<unsigned>(m_Levels.size()); }
  // Null when the index is below 0 or not below the level count.
  CLevelData* GetLevel(int index);
  const CLevelData* GetLevel(int index) const;
  // Appends a new, empty level whose campaign is this one.
  CLevelData& AddLevel();

  // Names the board template of every level of the campaign.
  const std::wstring& GetBoardTemplateId() const { return m_BoardTemplateId; }
  void SetBoardTemplateId(const std::wstring& id) { m_BoardTemplateId = id; }
  // Names the brick template of the bricks that bonus-brick balls drop.
  const std::wstring& GetBonusBrickTemplate() const { return m_BonusBrickTemplate; }
  void SetBonusBrickTemplate(const std::wstring& name) { m_BonusBrickTemplate = name; }

 private:
  std::wstring m_FilePath;
  std::shared_ptr<wz::misc::CSimpleArchiveFSReader> m_Archive;
  std::list<CLevelData> m_Levels;
  std::wstring m_BoardTemplateId = kDefaultBoardTemplateId;
  std::wstring m_BonusBrickTemplate = L"bonus01_ancient_bricks_common_circ_nm412_412";
};

}  // namespace q5::le
