#pragma once
// The player's record as the running level uses it: lives, score, the index of the level being
// played and the campaign it belongs to; and the campaign's facts the level reads.
//
// Main thread only.

#include <string>

namespace q5 {

namespace le {

class CCampaign {
 public:
  int EnumLevels() const { return m_LevelCount; }
  void SetLevelCount(int count) { m_LevelCount = count; }
  // Names the board template of every level of the campaign.
  const std::wstring& GetBoardTemplateId() const { return m_BoardTemplateId; }
  void SetBoardTemplateId(const std::wstring& id) { m_BoardTemplateId = id; }

 private:
  int m_LevelCount = 0;
  std::wstring m_BoardTemplateId = L"standard";
};

}  // namespace le

class CPlayer {
 public:
  le::CCampaign& GetCampaign() { return m_Campaign; }
  const le::CCampaign& GetCampaign() const { return m_Campaign; }
  int GetLevelIndex() const { return m_LevelIndex; }
  void SetLevelIndex(int index) { m_LevelIndex = index; }
  int GetLives() const { return m_Lives; }
  void SetLives(int lives) { m_Lives = lives; }
  int GetScore() const { return m_Score; }
  void SetScore(int score) { m_Score = score; }

 private:
  le::CCampaign m_Campaign;
  int m_LevelIndex = 0;
  int m_Lives = 0;
  int m_Score = 0;
};

}  // namespace q5
