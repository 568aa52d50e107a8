#pragma once
// The player's record as the running level uses it: lives, gems, score, the index of the level
// being played and the campaign it belongs to (not owned; none until a game starts). Collected
// gems buy lives: one each time the count passes a multiple of the difficulty's
// "gems_for_getting_life" (none while that constant is 0 or absent).
//
// Main thread only.

#include <string>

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
  int GetGems() const { return m_Gems; }
  // Stores the count (also a negative one). With award, a rise past multiples of
  // "gems_for_getting_life" adds one life per multiple passed; returns the lives added.
  int SetGems(int gems, bool award);

 private:
  le::CCampaign* m_Campaign = nullptr;
  int m_LevelIndex = 0;
  int m_Lives = 0;
  int m_Score = 0;
  int m_Gems = 0;
};

// The message of lives bought with gems: Constants > "live" > "gem" "text" with its first "%i"
// replaced by the difficulty's "gems_for_getting_life" text (string-table references resolved).
std::wstring GetGemLifeMessage();

}  // namespace q5
