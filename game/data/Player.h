#pragma once
// The player's record as the running level uses it: lives, gems, score, the index of the level
// being played and the campaign it belongs to (not owned, one of the registry's; none until a game
// starts). Collected gems buy lives: one each time the count passes a multiple of the difficulty's
// "gems_for_getting_life" (none while that constant is 0, absent or negative). The owner (the game
// window) shows the counters and flies bought lives in; without one they are added at once.
//
// Main thread only.

#include <string>

namespace q5 {

namespace le {
class CCampaign;
}

// What the player reports to the window that shows it.
class IPlayerOwner {
 public:
  virtual ~IPlayerOwner() = default;
  // The counters changed.
  virtual void UpdateHud() = 0;
  // Gems bought this many lives: the owner gives them.
  virtual void StartGemToLifeEffect(int lives) = 0;
  // A text for the information panel.
  virtual void ShowInfoText(const std::wstring& text) = 0;
};

class CPlayer {
 public:
  explicit CPlayer(IPlayerOwner* owner = nullptr) : m_Owner(owner) {}

  IPlayerOwner* GetOwner() const { return m_Owner; }
  le::CCampaign* GetCampaign() const { return m_Campaign; }
  void SetCampaign(le::CCampaign* campaign) { m_Campaign = campaign; }
  int GetLevelIndex() const { return m_LevelIndex; }
  // These store the value, then refresh the owner's HUD.
  void SetLevelIndex(int index);
  int GetLives() const { return m_Lives; }
  void SetLives(int lives);
  int GetScore() const { return m_Score; }
  void SetScore(int score);
  int GetGems() const { return m_Gems; }
  // Stores the count (also a negative one) and refreshes the HUD. With award, a rise past
  // multiples of "gems_for_getting_life" buys one life per multiple passed: the owner shows the
  // message and gives them, or, without an owner, they are added at once. Returns the lives bought.
  int SetGems(int gems, bool award);

 private:
  void RefreshHud() const;

  le::CCampaign* m_Campaign = nullptr;
  int m_LevelIndex = 0;
  int m_Lives = 0;
  int m_Score = 0;
  int m_Gems = 0;
  IPlayerOwner* m_Owner;
};

// The message of lives bought with gems: Constants > "live" > "gem" "text" with its first "%i"
// replaced by the difficulty's "gems_for_getting_life" text (string-table references resolved).
std::wstring GetGemLifeMessage();

}  // namespace q5
