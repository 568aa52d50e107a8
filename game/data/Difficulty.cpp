/*
 * Uses the current level as an index into two parallel tables, one of display names and one of
 * attribute names, and reads the chosen attribute from a constant's element. No looked-up value is
 * kept, so a changed level takes effect at the next query.
 */
#include "game/data/Difficulty.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "game/level/AnimationXml.h"

namespace q5 {

namespace {

// The order must match CDifficulty::Level: level 2 gives "hard" here and "Hard" in kNames.
const wchar_t* const kAttributes[] = {L"easy", L"normal", L"hard", L"expert"};
const wchar_t* const kNames[] = {L"Easy", L"Normal", L"Hard", L"Expert"};

// The upper bound is the last index of both tables and must move with their length.
bool InRange(int level) { return level >= 0 && level <= 3; }

const wz::core::CSettingsGroup& Constant(const std::wstring& name) {
  return wz::core::GetConstants().GetChild(L"difficulty_levels").GetChild(name);
}

}  // namespace

CDifficulty& CDifficulty::Instance() {
  static CDifficulty instance;
  return instance;
}

std::wstring CDifficulty::GetName() const { return InRange(m_Level) ? kNames[m_Level] : std::wstring(); }

std::wstring CDifficulty::GetAttributeName() const {
  return InRange(m_Level) ? kAttributes[m_Level] : std::wstring();
}

int CDifficulty::GetValue(const std::wstring& name) const {
  if (!InRange(m_Level)) return 0;
  return ReadIntAttribute(Constant(name), kAttributes[m_Level]);
}

std::wstring CDifficulty::GetText(const std::wstring& name) const {
  if (!InRange(m_Level)) return std::wstring();
  return Constant(name).GetValue(kAttributes[m_Level]);
}

float GetDifficultyConstant(const std::wstring& name) {
  const CDifficulty& difficulty = CDifficulty::Instance();
  const int level = difficulty.GetDifficultyLevel();
  // Must come before the lookup: level 4 would index past the end of kAttributes.
  if (!InRange(level)) return 0.0f;
  return ReadFloatAttribute(Constant(name), kAttributes[level]);
}

}  // namespace q5
