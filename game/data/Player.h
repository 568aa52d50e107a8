#pragma once
// The player's record as the running level uses it: lives, score, the index of the level being
// played and the campaign it belongs to (not owned; none until a game starts).
//
// Main thread only.

namespace q5 {

namespace le {
class CCampaign;
}

class CPlayer {
 public:
  le::CCampaign* GetCampaign() const { return m_Campaign; }
  void SetCampaign(le::CCampaign* campaign) { m_Campaign = campaign; }
  int GetLevelIndex() const { return m_LevelIndex; }
  void SetLevelIndex(int index) { m_LevelIndex = index; }
  int GetLives() const { return m_Lives; }
  void SetLives(int lives) { m_Lives = lives; }
  int GetScore() const { return m_Score; }
  void SetScore(int score) { m_Score = score; }

 private:
  le::CCampaign* m_Campaign = nullptr;
  int m_LevelIndex = 0;
  int m_Lives = 0;
  int m_Score = 0;
};

}  // namespace q5
