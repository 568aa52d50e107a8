#pragma once
// Current difficulty (0 easy .. 3 expert) and lookup of difficulty-dependent constants. Each
// constant is an element under Constants > "difficulty_levels" carrying attributes "easy",
// "normal", "hard" and "expert". Singleton created on demand; the current difficulty is read
// afresh on every query.
//
// Main thread only.

#include <string>

namespace q5 {

class CDifficulty {
 public:
  enum Level : int { DifficultyEasy = 0, DifficultyNormal = 1, DifficultyHard = 2, DifficultyExpert = 3 };

  static CDifficulty& Instance();

  int GetDifficultyLevel() const { return m_Level; }
  // Any integer is stored; a level outside 0..3 names no attribute, so its constants read as 0
  // (or empty text) and its name is empty.
  void SetDifficultyLevel(int level) { m_Level = level; }
  // "Easy", "Normal", "Hard" or "Expert", as profiles store it.
  std::wstring GetName() const;
  // The attribute of the current level: "easy" ... "expert"; empty outside 0..3.
  std::wstring GetAttributeName() const;

  // The constant for the current level as an integer (0 when absent, empty or not a number) and
  // as text (empty when absent).
  int GetValue(const std::wstring& name) const;
  std::wstring GetText(const std::wstring& name) const;

 private:
  CDifficulty() = default;

  int m_Level = DifficultyNormal;
};

// The constant for the current difficulty as a float; 0 when absent, empty or not a number.
float GetDifficultyConstant(const std::wstring& name);

}  // namespace q5
