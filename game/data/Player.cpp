/*
 * Changes the player's counters and passes each change to the owner window. Each setter stores its
 * value first and then refreshes the HUD, so the owner reads the new numbers; without an owner
 * only the values change.
 */
#include "game/data/Player.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/LocalString.h"
#include "framework/core/SettingsGroup.h"
#include "game/data/Difficulty.h"

namespace q5 {

int CPlayer::SetGems(int gems, bool award) {
  int lives = 0;
  if (award && gems >= 0 && m_Gems < gems) {
    const int perLife = CDifficulty::Instance().GetValue(L"gems_for_getting_life");
    // A rate of 0 (absent or empty) buys nothing; a negative one is no rate either.
    if (perLife > 0) {
      // Whole multiples are counted on both sides: at 50 per life, going from 45 to 120 gems gives
      // 0 and 2, so two lives, while 51 to 99 gives none.
      const int before = m_Gems / perLife;
      const int after = gems / perLife;
      if (after > before) lives = after - before;
    }
  }
  // With an owner, m_Lives stays as it is here, because the owner gives the lives; adding them
  // here too would count them twice. Both calls run before m_Gems is stored, so GetGems still
  // returns the old count inside them.
  if (lives > 0 && m_Owner) {
    m_Owner->ShowInfoText(GetGemLifeMessage());
    m_Owner->StartGemToLifeEffect(lives);
  } else {
    m_Lives += lives;
  }
  m_Gems = gems;
  RefreshHud();
  return lives;
}

void CPlayer::SetLevelIndex(int index) {
  m_LevelIndex = index;
  RefreshHud();
}

void CPlayer::SetLives(int lives) {
  m_Lives = lives;
  RefreshHud();
}

void CPlayer::SetScore(int score) {
  m_Score = score;
  RefreshHud();
}

void CPlayer::RefreshHud() const {
  if (m_Owner) m_Owner->UpdateHud();
}

std::wstring GetGemLifeMessage() {
  std::wstring text = wz::core::GetConstants().GetChild(L"live").GetChild(L"gem").GetValue(L"text");
  const wz::misc::CLocalString value(CDifficulty::Instance().GetText(L"gems_for_getting_life"));
  const std::size_t at = text.find(L"%i");
  if (at != std::wstring::npos) text.replace(at, 2, value.GetResolved());
  return text;
}

}  // namespace q5
